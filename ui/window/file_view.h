#pragma once

// The entry list: a quick-filter box above the entries of the loaded system, shown in a table
// (the Details view) or in a list view (Large Icons, Small Icons, List). Column widths and order
// come from the settings' "Columns" and "Position" and go back there when the window closes.

#include "ui/window/file_list_model.h"

#include <QWidget>

#include <cstdint>

class QLineEdit;
class QListView;
class QMenu;
class QStackedWidget;
class QTableView;

class CFileView final : public QWidget
{
    Q_OBJECT

public:
    enum class Mode : int
    {
        LargeIcons = 0,
        SmallIcons = 1,
        List = 2,
        Details = 3,
    };

    CFileView(EngineSession& engine, QWidget* parent = nullptr);

    // After a load: the columns for the database's kind (every stored column for a KDB
    // database, the name alone otherwise), the sort directions cleared, a fill sorted by
    // "Name" ascending.
    void ShowLoaded();
    // Refills with the present filters (after a filter change or a run), keeping the sort.
    void Refill();
    // Empties the list.
    void Clear();

    void SetMode(Mode mode);
    [[nodiscard]] Mode CurrentMode() const { return m_mode; }
    // A header click on `column`: its direction bit is toggled; set sorts ascending.
    void ClickColumn(int column);
    // The widths of the reset table for every column.
    void ResetColumns();
    // Writes the present widths and display order of the shown columns into the settings
    // (marking them changed when they differ). Called when the window closes.
    void StoreColumns();
    void SetContextMenu(QMenu* menu) { m_menu = menu; }

    [[nodiscard]] CFileListModel* Model() const { return m_model; }
    [[nodiscard]] QTableView* Table() const { return m_table; }
    [[nodiscard]] QListView* List() const { return m_list; }
    [[nodiscard]] QLineEdit* QuickFilter() const { return m_quick; }
    // The view that shows the entries in the present mode.
    [[nodiscard]] QWidget* ActiveView() const;
    // While a run changes the database the views show the rows in view as they were (Freeze);
    // Thaw shows the database again.
    void FreezeForRun(bool frozen);

signals:
    // The shown entries changed: panes 2 and 3.
    void CountsChanged(unsigned counted, unsigned shown);
    // An entry became the current one (database position), or none (-1).
    void EntryChosen(qint64 position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildColumns(bool fullSet);
    void ApplyOrder();
    void ShowSortIndicator();

    EngineSession& m_engine;
    CFileListModel* m_model;
    QLineEdit* m_quick;
    QStackedWidget* m_stack;
    QTableView* m_table;
    QListView* m_list;
    QMenu* m_menu = nullptr;
    Mode m_mode = Mode::Details;
    std::uint32_t m_sortBits = 0;
    int m_sortColumn = 0;
    bool m_sortAscending = true;
    bool m_fullSet = false;
    double m_scale = 1.0; // shown width of one stored pixel
};
