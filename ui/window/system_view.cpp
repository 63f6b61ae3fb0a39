/*
 * Shows the catalogue as a two-level tree and turns a change of the current item into a request to
 * load a system. Fill builds the items and stores the catalogue number in NumberRole; that number,
 * zero for a group, tells systems from groups in the selection, the context menu and the row
 * height. ShowCompleteness writes the counts into item roles and the delegate reads them back when
 * it paints, so neither calls the other. Fill drops the counts with the old items, so
 * ShowCompleteness has to follow it for them to show again.
 */
#include "ui/window/system_view.h"

#include "ui/window/window_strings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

namespace
{

// Index of the group picture, the last of the nine in m_icons; 0 to 7 are left for a system's
// media value.
constexpr int kGroupImage = 8;

// Paints a system's completeness: the count at the right of the item and a thin bar below it.
class CompletenessDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A system's row gets 3 pixels more than the base class asks for, and paint takes the same 3
    // off the text to fit the bar, so the two numbers must change together. The room is there
    // before a count is known, so a row keeps its height when the count arrives.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.data(CSystemView::NumberRole).toInt() != 0)
        {
            size.rheight() += 3;
        }
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const QVariant total = index.data(CSystemView::TotalRole);
        // An invalid value means that nothing is known, which is not the same as a total of 0: an
        // item without a total is painted plainly, while a total of 0 still gets its count and an
        // empty bar.
        if (!total.isValid())
        {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const qulonglong all = total.toULongLong();
        const qulonglong have = index.data(CSystemView::HaveRole).toULongLong();
        const QString count = QStringLiteral("%1/%2").arg(have).arg(all);
        // The item's own option, drawn twice by the style: once without text and icon for the
        // selection and focus frame across the whole row, then the icon and the text left of the
        // count. (Not through QStyledItemDelegate::paint with an empty index for the first: the
        // style then draws the text of the item painted before it.)
        QStyleOptionViewItem text = option;
        initStyleOption(&text, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        QStyleOptionViewItem background = text;
        background.text.clear();
        background.icon = QIcon();
        background.features &=
            ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        const QFontMetrics metrics(option.font);
        const int countWidth = metrics.horizontalAdvance(count) + 6;
        text.rect.setRight(option.rect.right() - countWidth);
        text.rect.setBottom(option.rect.bottom() - 3);
        // The first pass has drawn the focus frame across the row; with the flag left on, a second
        // one would appear around the narrower text.
        text.state &= ~QStyle::State_HasFocus;
        style->drawControl(QStyle::CE_ItemViewItem, &text, painter, widget);
        painter->save();
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        painter->drawText(QRect(option.rect.right() - countWidth, option.rect.top(), countWidth - 2,
                                option.rect.height() - 3),
                          Qt::AlignRight | Qt::AlignVCenter, count);
        const int left = option.rect.left() + option.decorationSize.width() + 6;
        const QRect bar(left, option.rect.bottom() - 2, option.rect.right() - 2 - left, 2);
        painter->fillRect(bar, option.palette.color(QPalette::Mid));
        // Keeps the division from a zero total. On a bar 100 pixels wide, 30 files of 40 give 100
        // * 30 / 40 = 75 green pixels; multiplying first matters, as 30 / 40 in whole numbers is
        // 0.
        if (all != 0)
        {
            QRect done = bar;
            done.setWidth(static_cast<int>(bar.width() * have / all));
            painter->fillRect(done, QColor(0x2e, 0x9e, 0x4f));
        }
        painter->restore();
    }
};

} // namespace

CSystemView::CSystemView(QWidget* parent) : QTreeView(parent), m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    // Rows differ in height, because sizeHint enlarges systems but not groups.
    setUniformRowHeights(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new CompletenessDelegate(this));
    const QPixmap strip(QStringLiteral(":/karvo/tree_icons.png"));
    for (int i = 0; i < 9; ++i)
    {
        m_icons[i] = QIcon(strip.copy(i * 16, 0, 16, 16));
    }
    // Has to come after setModel, which gives the view a new selection model. Fill clears the
    // model but keeps the object, so the connection outlasts a refill.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { OnCurrentChanged(current); });
}

void CSystemView::ClearChoice()
{
    // Clearing the selection reports an invalid current index to OnCurrentChanged, which counts as
    // number 0 and asks for nothing.
    m_remembered = 0;
    selectionModel()->clear();
}

QString CSystemView::ItemText(const SystemInfo& system)
{
    const QString name = QString::fromStdString(system.name);
    if (system.version.empty())
    {
        return name;
    }
    // Both texts go in with one arg call, so a "%2" inside a system's name is not taken for the
    // version's place.
    return QStringLiteral("%1  [%2]").arg(name, QString::fromStdString(system.version));
}

// Inserts `item` among the rows of `parent` in alphabetical order (any letter case).
static void InsertSorted(QStandardItem* parent, QStandardItem* item)
{
    // Equal texts are passed over too, so of two items with the same text the one inserted first
    // stays first.
    int row = 0;
    while (row < parent->rowCount() &&
           QString::compare(parent->child(row)->text(), item->text(), Qt::CaseInsensitive) <= 0)
    {
        ++row;
    }
    parent->insertRow(row, item);
}

QStandardItem* CSystemView::GroupFor(const QString& group)
{
    QStandardItem* root = m_model->invisibleRootItem();
    for (int row = 0; row < root->rowCount(); ++row)
    {
        QStandardItem* item = root->child(row);
        // The number check keeps a top-level system that has the same text as the group from being
        // taken for it. Letter case is ignored, so the spelling met first names the group.
        if (item->data(NumberRole).toInt() == 0 &&
            QString::compare(item->text(), group, Qt::CaseInsensitive) == 0)
        {
            return item;
        }
    }
    auto* item = new QStandardItem(m_icons[kGroupImage], group);
    item->setData(0, NumberRole);
    item->setEditable(false);
    InsertSorted(root, item);
    return item;
}

int CSystemView::Fill(const std::vector<SystemInfo>& systems)
{
    // m_remembered is left alone, so selecting the system asked for last sends no new request
    // after a refill unless Forget or ClearChoice is called.
    m_model->clear();
    for (const SystemInfo& system : systems)
    {
        // A media value outside 0 to 7 falls back to image 0, so a system can't get the group
        // picture or read past the array.
        const int image = system.media >= 0 && system.media < 8 ? system.media : 0;
        auto* item = new QStandardItem(m_icons[image], ItemText(system));
        // The whole text, also when the tree's width cuts it.
        item->setToolTip(item->text());
        item->setData(system.number, NumberRole);
        item->setEditable(false);
        // A system without a manufacturer stands at the top level.
        QStandardItem* parent = system.group.empty()
                                    ? m_model->invisibleRootItem()
                                    : GroupFor(QString::fromStdString(system.group));
        InsertSorted(parent, item);
    }
    return static_cast<int>(systems.size());
}

void CSystemView::ShowCompleteness(const std::map<int, Completeness>& known)
{
    QStandardItem* root = m_model->invisibleRootItem();
    const auto mark = [&known](QStandardItem* item)
    {
        const auto found = known.find(item->data(NumberRole).toInt());
        if (found == known.end())
        {
            // Not known (any more): no count, no bar.
            item->setData(QVariant(), HaveRole);
            item->setData(QVariant(), TotalRole);
            item->setToolTip(item->text());
        }
        else
        {
            item->setData(QVariant::fromValue<qulonglong>(found->second.have), HaveRole);
            item->setData(QVariant::fromValue<qulonglong>(found->second.total), TotalRole);
            item->setToolTip(item->text() + u'\n' +
                             WindowString::Format(WindowString::Completeness,
                                                  {QString::number(found->second.have),
                                                   QString::number(found->second.total)}));
        }
    };
    // Two levels are enough, as Fill puts a system either at the top or directly under a group.
    // Top rows are marked as well because some of them are systems.
    for (int row = 0; row < root->rowCount(); ++row)
    {
        QStandardItem* top = root->child(row);
        mark(top);
        for (int child = 0; child < top->rowCount(); ++child)
        {
            mark(top->child(child));
        }
    }
}

int CSystemView::SelectedNumber() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.data(NumberRole).toInt() : 0;
}

bool CSystemView::SelectSystem(int number)
{
    const QModelIndexList found = m_model->match(m_model->index(0, 0), NumberRole, number, 1,
                                                 Qt::MatchExactly | Qt::MatchRecursive);
    // Groups carry number 0, so a search for 0 could find one; it is refused here.
    if (found.isEmpty() || number == 0)
    {
        return false;
    }
    // This runs OnCurrentChanged, so LoadRequested may be emitted before the scrolling and before
    // this method returns.
    setCurrentIndex(found.first());
    scrollTo(found.first());
    return true;
}

void CSystemView::OnCurrentChanged(const QModelIndex& current)
{
    const int number = current.isValid() ? current.data(NumberRole).toInt() : 0;
    if (number != 0 && number != m_remembered)
    {
        // Set before the signal, so a slot that calls Forget is not overruled afterwards. Going
        // from system 5 to its group and back to 5 asks once; going by way of system 7 asks for 5
        // again.
        m_remembered = number;
        emit LoadRequested(number);
    }
}

void CSystemView::contextMenuEvent(QContextMenuEvent* event)
{
    // The current item decides, not the position of the click; on a group, or without a menu set,
    // the event goes to the base class.
    if (m_menu != nullptr && SelectedNumber() != 0)
    {
        m_menu->exec(event->globalPos());
        return;
    }
    QTreeView::contextMenuEvent(event);
}
