#pragma once

// The system tree: every system of the catalogue under its manufacturer, with its version and
// media image; selecting a system asks for it to be loaded. Systems loaded once show how
// complete the collection is (have / total files, as text and a thin bar).

#include "ui/window/engine_session.h"

#include <QStandardItemModel>
#include <QTreeView>

#include <map>
#include <vector>

class QMenu;

class CSystemView final : public QTreeView
{
    Q_OBJECT

public:
    // Roles of the items: the catalogue number (0 for a manufacturer group), and the have and
    // total file counts (absent until the system has been loaded).
    static constexpr int NumberRole = Qt::UserRole;
    static constexpr int HaveRole = Qt::UserRole + 1;
    static constexpr int TotalRole = Qt::UserRole + 2;

    explicit CSystemView(QWidget* parent = nullptr);

    // Fills the tree from `systems` (catalogue order). Returns the number of systems.
    int Fill(const std::vector<SystemInfo>& systems);
    // Shows the completeness of the systems in `known`.
    void ShowCompleteness(const std::map<int, Completeness>& known);
    // The menu shown on a right click over a system.
    void SetContextMenu(QMenu* menu) { m_menu = menu; }
    // The catalogue number of the selected item (0 for a group or nothing).
    [[nodiscard]] int SelectedNumber() const;
    // Selects the item of system `number`; returns false when there is none.
    bool SelectSystem(int number);
    // The number last asked to load (0 at start); set back by Forget.
    [[nodiscard]] int Remembered() const { return m_remembered; }
    void Forget() { m_remembered = 0; }
    // No item selected and no number remembered (the list shows no system): selecting any
    // system, the one selected before too, asks for it to be loaded.
    void ClearChoice();
    [[nodiscard]] QStandardItemModel* Model() const { return m_model; }

    // The text of a system item: its name, and the version in brackets after two blanks.
    [[nodiscard]] static QString ItemText(const SystemInfo& system);

signals:
    // A system other than the one asked for last was selected.
    void LoadRequested(int number);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnCurrentChanged(const QModelIndex& current);
    QStandardItem* GroupFor(const QString& group);

    QStandardItemModel* m_model;
    QMenu* m_menu = nullptr;
    int m_remembered = 0;
    QIcon m_icons[9];
};
