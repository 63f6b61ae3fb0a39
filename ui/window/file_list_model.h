#pragma once

// The entry list's model: one row per shown entry of the loaded database, twenty columns in
// field order. Texts are asked of the engine when a view paints a row, so a system of any size
// shows at once; the model itself holds only the shown entries' positions.

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class EngineSession;

class CFileListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit CFileListModel(EngineSession& engine, QObject* parent = nullptr);

    // Which entries are shown: the completeness bits (OPT_SHOW_HAVE, OPT_SHOW_MISSING), the
    // flag filter and the quick filter's text (a part of the name, any letter case).
    struct Filter
    {
        std::uint32_t globalOpts = 0;
        std::uint64_t flagMask = ~std::uint64_t{0};
        QString quick;
    };

    // Refills from the loaded database with `filter`; the shown entries keep the present sort.
    void Fill(const Filter& filter);
    // Empties the list (nothing loaded).
    void Clear();
    // Sorts the shown entries by `column`.
    void Sort(int column, bool ascending);
    // Entries of the database minus the hidden ones, and the entries shown (status panes 2, 3).
    [[nodiscard]] unsigned EntriesCounted() const { return m_counted; }
    [[nodiscard]] unsigned EntriesShown() const { return static_cast<unsigned>(m_rows.size()); }
    // The database position of row `row`.
    [[nodiscard]] std::uint32_t EntryAt(int row) const { return m_rows[static_cast<size_t>(row)]; }
    // The row of database position `position`, or -1 when it is not shown.
    [[nodiscard]] int RowOf(std::uint32_t position) const;
    // Column 0 shows the entry's standard name instead of its name field (the icon and list
    // views), and the decoration uses the large images.
    void SetNameMode(bool standardNames, bool largeIcons);
    // Every shown row's texts and images may have changed (presence after a run).
    void Refresh();
    // While a run changes the database on its worker thread the model asks the engine nothing:
    // Freeze keeps the texts and images of `count` rows from `first` on (the rows in view) and
    // answers from them, other rows stay empty; Thaw goes back to the engine.
    void Freeze(int first, int count);
    void Thaw();
    [[nodiscard]] bool Frozen() const { return m_frozen; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    static constexpr int kColumns = 20;

private:
    [[nodiscard]] bool PassesQuick(std::uint32_t position, const QString& quick) const;

    EngineSession& m_engine;
    std::vector<std::uint32_t> m_rows;
    unsigned m_counted = 0;
    int m_sortColumn = 0;
    bool m_sortAscending = true;
    bool m_sorted = false;
    bool m_standardNames = false;
    bool m_largeIcons = false;
    bool m_frozen = false;
    struct FrozenRow
    {
        QString texts[kColumns];
        int image = 0;
    };
    std::map<int, FrozenRow> m_frozenRows;
    QIcon m_small[3];
    QIcon m_large[3];
};
