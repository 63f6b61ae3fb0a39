/*
 * Shows one model through two views, a table for Details and a list for the other modes, stacked
 * so that one is visible at a time. Both share a selection model, so the current entry survives a
 * change of mode. Filter changes run through Refill and header clicks through ClickColumn, and
 * both end in the model. Column widths travel between the settings and the header: BuildColumns
 * multiplies by m_scale, and StoreColumns divides by it. Load, refill and clear report their
 * counts through CountsChanged.
 */
#include "ui/window/file_view.h"

#include "ui/settings.h"
#include "ui/window/engine_session.h"
#include "ui/window/window_strings.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// The widths "Reset columns" gives: "Alt", "Bad", "Genre" and "Comments" hidden.
constexpr std::uint16_t kResetWidths[kColumnSlots] = {
    192, 64, 128, 64, 64, 72, 72, 72, 72, 128, 128, 128, 128, 128, 72, 72, 0, 0, 0, 0, 0};

// In stored pixels like the settings' widths, so it is scaled as well.
constexpr int kSingleColumnWidth = 600;
constexpr int kFrozenRows = 400;

// The stored widths are pixels of the 13-pixel-high font they were made for; on a larger font
// (or a denser screen) the columns grow with it.
constexpr double kStoredFontHeight = 13.0;

CFileListModel::Filter CurrentFilter(const QLineEdit* quick)
{
    const CoreSettings& s = Settings();
    CFileListModel::Filter filter;
    filter.globalOpts = s.dwGlobalOpts;
    // The second word is widened before the shift so that its bits land in 32 to 63; a second word
    // of 1 sets bit 32.
    filter.flagMask = s.dwFlagMask[0] | (static_cast<std::uint64_t>(s.dwFlagMask[1]) << 32);
    filter.quick = quick->text();
    return filter;
}

} // namespace

CFileView::CFileView(EngineSession& engine, QWidget* parent)
    : QWidget(parent), m_engine(engine), m_model(new CFileListModel(engine, this)),
      m_quick(new QLineEdit(this)), m_stack(new QStackedWidget(this)),
      m_table(new QTableView(m_stack)), m_list(new QListView(m_stack))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_quick->setPlaceholderText(WindowString::Text(WindowString::QuickFilter));
    m_quick->setClearButtonEnabled(true);
    m_quick->setObjectName(QStringLiteral("quickFilter"));
    layout->addWidget(m_quick);
    layout->addWidget(m_stack, 1);

    // A font 26 pixels high gives 2.0. Smaller fonts stay at 1.0, so columns are not drawn
    // narrower than stored. BuildColumns below needs this value.
    m_scale = std::max(1.0, m_table->fontMetrics().height() / kStoredFontHeight);
    m_table->setModel(m_model);
    m_table->setObjectName(QStringLiteral("entryTable"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionsMovable(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    // The order every load starts with (the header's own default is descending).
    ShowSortIndicator();
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->setIconSize(QSize(16, 16));
    m_stack->addWidget(m_table);

    m_list->setModel(m_model);
    m_list->setObjectName(QStringLiteral("entryList"));
    m_list->setModelColumn(0);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(500);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setWrapping(true);
    // Both views need their model first: setModel gives a view a new selection model, and a shared
    // one must belong to the same model. For the same reason the currentChanged connection below
    // is made after the table's setModel.
    m_list->setSelectionModel(m_table->selectionModel());
    m_stack->addWidget(m_list);

    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &CFileView::ClickColumn);
    connect(m_quick, &QLineEdit::textChanged, this, [this] { Refill(); });
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&)
            {
                emit EntryChosen(current.isValid()
                                     ? static_cast<qint64>(m_model->EntryAt(current.row()))
                                     : qint64{-1});
            });
    // Context menu events over the entries arrive at the viewports, not at the views themselves,
    // so the filter sits there.
    m_table->viewport()->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    BuildColumns(true);
    SetMode(Mode::Details);
}

// The focus goes to this view after a change of mode.
QWidget* CFileView::ActiveView() const
{
    return m_mode == Mode::Details ? static_cast<QWidget*>(m_table) : m_list;
}

void CFileView::FreezeForRun(bool frozen)
{
    if (!frozen)
    {
        m_model->Thaw();
        return;
    }
    // The rows in view, and a screenful more for a window made larger during the run.
    QAbstractItemView* view =
        m_mode == Mode::Details ? static_cast<QAbstractItemView*>(m_table) : m_list;
    // Finds the entry at the top left corner. An empty list has none there, and saving then starts
    // at row 0.
    const QModelIndex top = view->indexAt(QPoint(1, 1));
    m_model->Freeze(top.isValid() ? top.row() : 0, kFrozenRows);
}

// Sets up the header from the settings, or for the name column alone when `fullSet` is false. It
// starts from field order each time because ApplyOrder moves sections on that assumption.
void CFileView::BuildColumns(bool fullSet)
{
    QHeaderView* header = m_table->horizontalHeader();
    const CoreSettings& s = Settings();
    // Back to field order before the widths are set.
    for (int visual = 0; visual < CFileListModel::kColumns; ++visual)
    {
        const int logical = header->logicalIndex(visual);
        if (logical != visual)
        {
            // Brings field number `visual` to its own place. The places to the left are already
            // settled, so the section comes from further right and leaves them untouched.
            header->moveSection(header->visualIndex(visual), visual);
        }
    }
    m_fullSet = fullSet;
    for (int column = 0; column < CFileListModel::kColumns; ++column)
    {
        // Width 0 means hidden, and such a column is given no width. At a scale of 1.5 a stored
        // 192 is shown as 288.
        const int width = fullSet ? s.wColumns[column] : (column == 0 ? kSingleColumnWidth : 0);
        m_table->setColumnHidden(column, width == 0);
        if (width != 0)
        {
            m_table->setColumnWidth(column, static_cast<int>(std::lround(width * m_scale)));
        }
    }
    if (fullSet)
    {
        ApplyOrder();
    }
}

// The stored order holds, for each display position, the number of a shown column (in field
// order among the shown ones); it is used when its first bytes are exactly such an order.
void CFileView::ApplyOrder()
{
    const CoreSettings& s = Settings();
    std::vector<int> shown;
    for (int column = 0; column < CFileListModel::kColumns; ++column)
    {
        if (s.wColumns[column] != 0)
        {
            shown.push_back(column);
        }
    }
    // Each number must be below the count of shown columns and occur once. With three shown
    // columns 2, 0, 1 passes, while 2, 2, 0 or 3, 0, 1 leaves the header in field order. The check
    // is finished before the first section moves, so an order is applied whole or not at all.
    std::vector<bool> seen(shown.size(), false);
    for (std::size_t position = 0; position < shown.size(); ++position)
    {
        const std::size_t which = s.bPosition[position];
        if (which >= shown.size() || seen[which])
        {
            return;
        }
        seen[which] = true;
    }
    QHeaderView* header = m_table->horizontalHeader();
    // Goes from left to right, so a move does not disturb the positions already filled. With
    // columns 0, 2 and 5 shown, the order 2, 0, 1 displays 5, 0, 2.
    for (std::size_t position = 0; position < shown.size(); ++position)
    {
        const int logical = shown[s.bPosition[position]];
        // Hidden columns keep their places at the end of the order.
        header->moveSection(header->visualIndex(logical), static_cast<int>(position));
    }
}

void CFileView::StoreColumns()
{
    // With the name column alone, the header does not reflect the stored set, and writing it back
    // would overwrite the user's columns.
    if (!m_fullSet)
    {
        return;
    }
    CoreSettings& s = Settings();
    QHeaderView* header = m_table->horizontalHeader();
    std::vector<int> shown;
    for (int column = 0; column < CFileListModel::kColumns && s.wColumns[column] != 0; ++column)
    {
        // Undoes the scaling of BuildColumns, so the settings do not depend on the font: 288 shown
        // at a scale of 1.5 goes back as 192.
        const int width =
            m_table->isColumnHidden(column)
                ? 0
                : static_cast<int>(std::lround(header->sectionSize(column) / m_scale));
        // Limits the width to what the 16-bit setting can hold; a plain cast would wrap a larger
        // one.
        const auto stored = static_cast<std::uint16_t>(std::clamp(width, 0, 0xFFFF));
        if (stored != s.wColumns[column])
        {
            s.wColumns[column] = stored;
            s.bChanged = 1;
        }
    }
    // The display order of the columns shown now, as numbers among the shown columns.
    for (int column = 0; column < CFileListModel::kColumns; ++column)
    {
        if (!m_table->isColumnHidden(column))
        {
            shown.push_back(column);
        }
    }
    // Pairs each shown column's place in the header with its number among the shown ones; sorting
    // by place gives the form ApplyOrder reads. Columns 0, 2 and 5 at places 1, 2 and 0 sort to
    // (0,2), (1,0), (2,1), which stores 2, 0, 1.
    std::vector<std::pair<int, int>> byVisual;
    for (std::size_t i = 0; i < shown.size(); ++i)
    {
        byVisual.emplace_back(header->visualIndex(shown[i]), static_cast<int>(i));
    }
    std::sort(byVisual.begin(), byVisual.end());
    for (std::size_t position = 0; position < byVisual.size() && position < kColumnSlots;
         ++position)
    {
        const auto value = static_cast<std::uint8_t>(byVisual[position].second);
        // Compared first so that bChanged is set only for a real difference.
        if (s.bPosition[position] != value)
        {
            s.bPosition[position] = value;
            s.bChanged = 1;
        }
    }
}

// In the single-column state only the settings change, and the widths show with the next full set.
// The stored order is left alone; ApplyOrder checks whether it still fits the new number of shown
// columns.
void CFileView::ResetColumns()
{
    CoreSettings& s = Settings();
    std::copy(std::begin(kResetWidths), std::end(kResetWidths), s.wColumns);
    s.bChanged = 1;
    if (m_fullSet)
    {
        BuildColumns(true);
    }
}

void CFileView::ShowLoaded()
{
    BuildColumns(m_engine.IsKdb());
    // With all direction bits clear, the first click on any column sorts ascending.
    m_sortBits = 0;
    m_sortColumn = 0;
    m_sortAscending = true;
    // Fill may still use the sort of the previous database. The Sort that follows replaces it, and
    // later refills keep that one.
    m_model->Fill(CurrentFilter(m_quick));
    m_model->Sort(0, true);
    ShowSortIndicator();
    emit CountsChanged(m_model->EntriesCounted(), m_model->EntriesShown());
}

void CFileView::Refill()
{
    // Text typed with nothing loaded is not lost, because ShowLoaded reads the box again.
    if (!m_engine.IsLoaded())
    {
        return;
    }
    m_model->Fill(CurrentFilter(m_quick));
    emit CountsChanged(m_model->EntriesCounted(), m_model->EntriesShown());
}

// Goes back to the full column set, as after construction. The quick filter's text stays.
void CFileView::Clear()
{
    m_model->Clear();
    BuildColumns(true);
    emit CountsChanged(0, 0);
}

void CFileView::ClickColumn(int column)
{
    // Also keeps the shift below within the 32 bits of m_sortBits.
    if (column < 0 || column >= CFileListModel::kColumns)
    {
        return;
    }
    // Each column has its own bit, so clicks on other columns do not affect its direction. For
    // column 3 the bit is 8: the first click sets it and sorts ascending, the second clears it and
    // sorts descending.
    m_sortBits ^= 1u << column;
    m_sortColumn = column;
    m_sortAscending = (m_sortBits & (1u << column)) != 0;
    m_model->Sort(column, m_sortAscending);
    ShowSortIndicator();
}

// A clickable header flips its arrow by itself on a click, by its own rule. Setting it here makes
// it agree with the direction the model was sorted in.
void CFileView::ShowSortIndicator()
{
    m_table->horizontalHeader()->setSortIndicator(
        m_sortColumn, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CFileView::SetMode(Mode mode)
{
    m_mode = mode;
    const bool details = mode == Mode::Details;
    // The list modes show standard names, Details the name field. The model must know before the
    // views switch, as it supplies both text and icon size.
    m_model->SetNameMode(!details, mode == Mode::LargeIcons);
    switch (mode)
    {
    case Mode::LargeIcons:
        m_list->setViewMode(QListView::IconMode);
        // With wrapping on, entries run along rows here and in Small Icons, while List fills a
        // column from top to bottom before starting the next.
        m_list->setFlow(QListView::LeftToRight);
        m_list->setIconSize(QSize(32, 32));
        m_list->setGridSize(QSize(120, 72));
        m_list->setWordWrap(true);
        m_list->setTextElideMode(Qt::ElideRight);
        break;
    case Mode::SmallIcons:
        m_list->setViewMode(QListView::ListMode);
        m_list->setFlow(QListView::LeftToRight);
        m_list->setIconSize(QSize(16, 16));
        m_list->setGridSize(QSize(220, m_list->fontMetrics().height() + 6));
        m_list->setWordWrap(false);
        break;
    case Mode::List:
        m_list->setViewMode(QListView::ListMode);
        m_list->setFlow(QListView::TopToBottom);
        m_list->setIconSize(QSize(16, 16));
        m_list->setGridSize(QSize(260, m_list->fontMetrics().height() + 6));
        m_list->setWordWrap(false);
        break;
    case Mode::Details:
        break;
    }
    if (!details)
    {
        m_list->setWrapping(true);
    }
    // Read before the switch, because the outgoing view loses the focus when it is hidden. Focus
    // elsewhere, such as in the quick filter, is not taken away.
    const bool focused =
        m_stack->currentWidget() != nullptr && m_stack->currentWidget()->hasFocus();
    m_stack->setCurrentWidget(details ? static_cast<QWidget*>(m_table) : m_list);
    if (focused)
    {
        ActiveView()->setFocus();
    }
}

bool CFileView::eventFilter(QObject* watched, QEvent* event)
{
    // Without a menu set, the event goes on to normal handling. Returning true after the menu
    // closes stops the view from handling the same event again.
    if (event->type() == QEvent::ContextMenu && m_menu != nullptr &&
        (watched == m_table->viewport() || watched == m_list->viewport()))
    {
        m_menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
