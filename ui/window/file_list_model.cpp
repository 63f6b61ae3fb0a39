/*
 * Turns the loaded database into list rows. Fill walks the entries and keeps the database
 * positions that pass the filter in m_rows, and data() maps a row through m_rows to the engine's
 * entry. A row number therefore holds only until the next Fill, Sort or Clear, while a database
 * position survives a sort. Sort remembers its column and direction so that later fills repeat
 * them. Between Freeze and Thaw, data() takes texts and images from a saved copy and leaves the
 * engine alone.
 */
#include "ui/window/file_list_model.h"

#include "ui/settings.h"
#include "ui/window/engine_session.h"
#include "ui/window/entry_sort.h"

#include <QPixmap>

#include <algorithm>
#include <cstring>

namespace
{

constexpr std::uint32_t kHiddenBit = 0x100;

// The image of an entry: 0 every file present, 2 none, 1 some.
int PresenceImage(const DbEntry& e)
{
    // Tested first, so an entry with no files at all (0 of 0) counts as complete and gets image 0,
    // not 2.
    if (e.nHave == e.nFiles)
    {
        return 0;
    }
    return e.nHave == 0 ? 2 : 1;
}

// The strip holds three square images side by side, in the numbering of PresenceImage. With size
// 16 they start at x = 0, 16 and 32.
void CutStrip(const QString& path, int size, QIcon (&icons)[3])
{
    const QPixmap strip(path);
    for (int i = 0; i < 3; ++i)
    {
        icons[i] = QIcon(strip.copy(i * size, 0, size, size));
    }
}

bool IsAscii(const QByteArray& text)
{
    for (char c : text)
    {
        if ((static_cast<unsigned char>(c) & 0x80) != 0)
        {
            return false;
        }
    }
    return true;
}

// `needle` (lower-case ASCII) occurs in `text`, letters compared without regard to case.
bool ContainsAsciiNoCase(const char* text, const QByteArray& needle)
{
    const std::size_t n = static_cast<std::size_t>(needle.size());
    const std::size_t length = std::strlen(text);
    // Written as i + n <= length because length - n would wrap for a needle longer than the text.
    // With n = 3 and length = 5 the starts tried are 0, 1 and 2. An empty needle matches any text
    // at once.
    for (std::size_t i = 0; i + n <= length; ++i)
    {
        std::size_t j = 0;
        while (j < n)
        {
            char c = text[i + j];
            if (c >= 'A' && c <= 'Z')
            {
                c = static_cast<char>(c - 'A' + 'a');
            }
            // Bytes of multi-byte UTF-8 characters are all above 0x7F, so they cannot match an
            // ASCII needle by accident.
            if (c != needle[static_cast<qsizetype>(j)])
            {
                break;
            }
            ++j;
        }
        if (j == n)
        {
            return true;
        }
    }
    return false;
}

} // namespace

CFileListModel::CFileListModel(EngineSession& engine, QObject* parent)
    : QAbstractTableModel(parent), m_engine(engine)
{
    CutStrip(QStringLiteral(":/karvo/presence_small.png"), 16, m_small);
    CutStrip(QStringLiteral(":/karvo/presence_large.png"), 32, m_large);
}

// Fill comes here only for needles with non-ASCII letters, whose case needs Unicode rules and so a
// QString for each name. ASCII needles are searched directly in the engine's bytes, which spares
// that conversion on a large database.
bool CFileListModel::PassesQuick(std::uint32_t position, const QString& quick) const
{
    const char* name = m_engine.Field(position, 0);
    const QByteArray needle = quick.toLower().toUtf8();
    if (IsAscii(needle))
    {
        return ContainsAsciiNoCase(name, needle);
    }
    return QString::fromUtf8(name).contains(quick, Qt::CaseInsensitive);
}

void CFileListModel::Fill(const Filter& filter)
{
    beginResetModel();
    m_rows.clear();
    m_counted = 0;
    // With nothing loaded the count is 0, so the loop asks for no entry and the model ends up
    // empty.
    const std::size_t count = m_engine.IsLoaded() ? m_engine.EntryCount() : 0;
    const QString quick = filter.quick.trimmed();
    const QByteArray needle = quick.toLower().toUtf8();
    const bool asciiNeedle = IsAscii(needle);
    unsigned hidden = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const DbEntry& e = m_engine.Entry(i);
        // Each entry is either complete or missing something, so exactly one of the two option
        // bits decides about it. With both bits clear the list is empty.
        const bool complete = e.nHave == e.nFiles;
        const std::uint32_t bit = complete ? OPT_SHOW_HAVE : OPT_SHOW_MISSING;
        if ((filter.globalOpts & bit) == 0)
        {
            continue;
        }
        if ((e.dwInfo & kHiddenBit) != 0)
        {
            ++hidden;
            continue;
        }
        // One flag outside the mask is enough to drop the entry: bits 0x5 with mask 0x1 leave 0x4,
        // so it is skipped. The default mask of all ones drops nothing.
        if ((e.dwFlags.Bits() & ~filter.flagMask) != 0)
        {
            continue;
        }
        const auto position = static_cast<std::uint32_t>(i);
        if (!quick.isEmpty())
        {
            const bool found = asciiNeedle ? ContainsAsciiNoCase(m_engine.Field(i, 0), needle)
                                           : PassesQuick(position, quick);
            if (!found)
            {
                continue;
            }
        }
        m_rows.push_back(position);
    }
    m_counted = static_cast<unsigned>(count) - hidden;
    // Until the first Sort, and again after Clear, the rows stay in database order as the loop
    // found them.
    if (m_sorted)
    {
        SortRows(m_engine, m_rows, m_sortColumn, m_sortAscending);
    }
    endResetModel();
}

// Also forgets the sort, so a later Fill starts in database order until Sort is called.
void CFileListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_counted = 0;
    m_sorted = false;
    endResetModel();
}

void CFileListModel::Sort(int column, bool ascending)
{
    if (column < 0 || column >= kColumns)
    {
        return;
    }
    // Must come before the persistent indexes are read, since views may create some in answer to
    // this signal. The selection and the current entry are held as such indexes, and without the
    // update below they would stay on their row numbers and point at other entries.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> positions;
    positions.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
    {
        // Saves the database position behind each index while m_rows still has the old order;
        // after the sort the old row number no longer leads to it.
        positions.push_back(m_rows[static_cast<std::size_t>(index.row())]);
    }
    SortRows(m_engine, m_rows, column, ascending);
    m_sortColumn = column;
    m_sortAscending = ascending;
    m_sorted = true;
    if (!before.isEmpty())
    {
        // The inverse of m_rows, indexed by database position. If m_rows becomes {7, 2}, rowOf[7]
        // is 0 and rowOf[2] is 1, so an index that stood on entry 2 moves to row 1. A sort drops
        // no rows, so each saved position is found.
        std::vector<int> rowOf(m_engine.EntryCount(), -1);
        for (std::size_t row = 0; row < m_rows.size(); ++row)
        {
            rowOf[m_rows[row]] = static_cast<int>(row);
        }
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
        {
            after.push_back(
                index(rowOf[positions[static_cast<std::size_t>(i)]], before[i].column()));
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int CFileListModel::RowOf(std::uint32_t position) const
{
    for (std::size_t row = 0; row < m_rows.size(); ++row)
    {
        if (m_rows[row] == position)
        {
            return static_cast<int>(row);
        }
    }
    return -1;
}

void CFileListModel::SetNameMode(bool standardNames, bool largeIcons)
{
    if (standardNames == m_standardNames && largeIcons == m_largeIcons)
    {
        return;
    }
    m_standardNames = standardNames;
    m_largeIcons = largeIcons;
    Refresh();
}

// The signal needs a first and a last row, so an empty list sends nothing.
void CFileListModel::Refresh()
{
    if (!m_rows.empty())
    {
        emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
    }
}

void CFileListModel::Freeze(int first, int count)
{
    m_frozenRows.clear();
    // A negative `first` shortens the range instead of shifting it: -2 with a count of 5 saves
    // rows 0 to 2.
    for (int row = std::max(first, 0); row < rowCount() && row < first + count; ++row)
    {
        FrozenRow& frozen = m_frozenRows[row];
        for (int column = 0; column < kColumns; ++column)
        {
            frozen.texts[column] = data(index(row, column), Qt::DisplayRole).toString();
        }
        frozen.image = PresenceImage(m_engine.Entry(m_rows[static_cast<std::size_t>(row)]));
    }
    // Set only after the loop, because data() stops asking the engine as soon as it is true, and
    // the loop fills the texts through data().
    m_frozen = true;
}

void CFileListModel::Thaw()
{
    m_frozen = false;
    m_frozenRows.clear();
}

int CFileListModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so any valid parent has no rows; columnCount follows the
    // same rule.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CFileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns)
    {
        return QVariant();
    }
    const std::uint32_t position = m_rows[static_cast<std::size_t>(index.row())];
    if (m_frozen)
    {
        // A row outside the saved range gives an empty answer for every role, the database
        // position included.
        const auto found = m_frozenRows.find(index.row());
        if (found == m_frozenRows.end())
        {
            return QVariant();
        }
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        {
            return found->second.texts[index.column()];
        }
        if (role == Qt::DecorationRole && index.column() == 0)
        {
            // Only the image number was saved, so a change of icon size still shows while the
            // model is frozen.
            return m_largeIcons ? m_large[found->second.image] : m_small[found->second.image];
        }
        return role == Qt::UserRole ? QVariant::fromValue(position) : QVariant();
    }
    switch (role)
    {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // Affects the shown text only. Sorting and the quick filter go on using the name field.
        if (m_standardNames && index.column() == 0)
        {
            return QString::fromStdString(m_engine.EntryName(position));
        }
        return QString::fromUtf8(m_engine.Field(position, index.column()));
    case Qt::DecorationRole:
        if (index.column() == 0)
        {
            const int image = PresenceImage(m_engine.Entry(position));
            return m_largeIcons ? m_large[image] : m_small[image];
        }
        return QVariant();
    case Qt::UserRole:
        return QVariant::fromValue(position);
    default:
        return QVariant();
    }
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles go to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kColumns)
    {
        return QString::fromUtf8(EngineSession::ColumnTitle(section));
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}
