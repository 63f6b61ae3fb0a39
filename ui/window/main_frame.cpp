/*
 * Builds the main window and routes its menu commands to the engine session, the prompts and the
 * run controller. A system chosen in the tree goes through LoadSystem, which first changes the
 * engine and then brings list, title, completeness and menu items in line with it. Menu actions
 * are kept in a map by id, so BuildMenus has to run before anything that looks one up. The list
 * filters live in the shared settings record, and the check marks are derived from that record. A
 * long run starts in StartRun and comes back through RefreshAfterRun, which thaws the list and
 * emits RunEnded last.
 */
#include "ui/window/main_frame.h"

#include "ui/window/info_commands.h"

#include "ui/settings.h"
#include "ui/window/first_start.h"
#include "ui/window/mail_link.h"
#include "ui/window/options_dialog.h"
#include "ui/window/properties_dialog.h"
#include "ui/window/run_controller.h"
#include "ui/window/system_view.h"
#include "ui/window/window_prompts.h"
#include "ui/window/window_strings.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QShortcut>
#include <QSplashScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace
{

constexpr int kTreeWidth = 192;
constexpr int kPaneWidth = 128;
constexpr int kSplashMilliseconds = 2000;

// The flag groups of the "Show" submenu: item text and the bits of the primary flag set.
struct FlagGroup
{
    const char* text;
    int firstBit;
    int bits;
};
// The row order is tied to the command ids: row i belongs to id IdShowFirst + i, so a new row
// needs an id at the same place in that range. The groups cover bits 0 to 58 without gap or
// overlap, so switching one leaves the bits of the others alone.
constexpr FlagGroup kFlagGroups[] = {
    {QT_TRANSLATE_NOOP("CMainFrame", "&Alt"), 0, 5},
    {QT_TRANSLATE_NOOP("CMainFrame", "&Bad"), 5, 4},
    {QT_TRANSLATE_NOOP("CMainFrame", "&Cracked"), 9, 3},
    {QT_TRANSLATE_NOOP("CMainFrame", "&Fixed"), 12, 4},
    {QT_TRANSLATE_NOOP("CMainFrame", "&Hacks"), 16, 4},
    {QT_TRANSLATE_NOOP("CMainFrame", "&Modified"), 20, 4},
    {QT_TRANSLATE_NOOP("CMainFrame", "&Trained"), 24, 4},
    {QT_TRANSLATE_NOOP("CMainFrame", "T&ranslations"), 28, 4},
    {QT_TRANSLATE_NOOP("CMainFrame", "&Virus"), 32, 2},
    {QT_TRANSLATE_NOOP("CMainFrame", "&Verified"), 34, 1},
    {QT_TRANSLATE_NOOP("CMainFrame", "&Overdump"), 35, 4},
    {QT_TRANSLATE_NOOP("CMainFrame", "Pirates"), 39, 4},
    {QT_TRANSLATE_NOOP("CMainFrame", "&Underdump"), 43, 4},
    {QT_TRANSLATE_NOOP("CMainFrame", "&Copy Protected"), 47, 1},
    {QT_TRANSLATE_NOOP("CMainFrame", "&Slowdown"), 48, 1},
    {QT_TRANSLATE_NOOP("CMainFrame", "&Intro demos"), 49, 10},
};

std::uint64_t GroupMask(const FlagGroup& group)
{
    // A run of `bits` ones moved up to `firstBit`. For "&Bad" (5, 4) this is (16 - 1) << 5 =
    // 0x1E0, bits 5 to 8. The one is 64 bits wide because groups from "&Virus" on lie above bit
    // 31.
    return ((std::uint64_t{1} << group.bits) - 1) << group.firstBit;
}

std::uint64_t FlagMask()
{
    const CoreSettings& s = Settings();
    // Word 0 holds bits 0 to 31 and word 1 bits 32 to 63. The upper word is widened before the
    // shift, since shifting a 32-bit value by 32 is undefined.
    return s.dwFlagMask[0] | (static_cast<std::uint64_t>(s.dwFlagMask[1]) << 32);
}

void SetFlagMask(std::uint64_t mask)
{
    CoreSettings& s = Settings();
    // The reverse of FlagMask: the cast drops everything above bit 31, and the shift brings the
    // rest down. Bit 34 ("&Verified") lands in bit 2 of word 1.
    s.dwFlagMask[0] = static_cast<std::uint32_t>(mask);
    s.dwFlagMask[1] = static_cast<std::uint32_t>(mask >> 32);
}

// A folder text: the path with "/" at its end.
QString FolderText(QString path)
{
    // An empty path stays empty: with a "/" added it would turn from "no folder" into the root
    // folder.
    if (!path.isEmpty() && !path.endsWith(u'/'))
    {
        path += u'/';
    }
    return path;
}

// Shows the wait cursor for the life of the object.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. A copy would
    // restore a second time and take away a cursor that something else had set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QString RunName(RunKind kind)
{
    switch (kind)
    {
    case RunKind::Rename:
        return QStringLiteral("Rename / Scan");
    case RunKind::Rebuild:
        return QStringLiteral("Rebuild sets");
    case RunKind::RenameAll:
        return QStringLiteral("Rename All");
    case RunKind::RebuildAll:
        return QStringLiteral("Rebuild All");
    }
    // Reached only by a value outside the four kinds. Because the switch has no default, a
    // compiler can warn when a new kind has no name here.
    return QString();
}

} // namespace

// The images of the window library (a static library registers its resources by hand).
static void InitWindowResources()
{
    // The macro declares a function of the global namespace and cannot be used inside a namespace,
    // which is why this function stands outside the unnamed one above.
    Q_INIT_RESOURCE(window);
}

// The order of the steps matters. The tree, the list and the information dock must exist before
// BuildMenus, which gives the first two their context menus and takes the dock's toggle action.
// When `prompts` is null, a standard Prompts object is used, so m_prompts is set in either case.
CMainFrame::CMainFrame(std::unique_ptr<Prompts> prompts, QWidget* parent)
    : QMainWindow(parent), m_engine(std::make_unique<EngineSession>()),
      m_prompts(prompts != nullptr ? std::move(prompts) : std::make_unique<Prompts>())
{
    // Has to come before the first ":/karvo/" path is used; until the resources are registered,
    // the icon below would not be found.
    InitWindowResources();
    setObjectName(QStringLiteral("mainFrame"));
    setWindowIcon(QIcon(QStringLiteral(":/karvo/karvo.png")));
    setWindowTitle(WindowString::Text(WindowString::StartTitle));
    // The controller is given references to the engine and the prompts, so it must go before they
    // do; the destructor sees to that.
    m_runs = new RunController(this, *m_engine, *m_prompts);
    m_runs->Install();
    connect(m_runs, &RunController::StatusText, this, &CMainFrame::SetFreeMessage);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_tree = new CSystemView(m_splitter);
    m_tree->setObjectName(QStringLiteral("systemTree"));
    m_list = new CFileView(*m_engine, m_splitter);
    m_list->setObjectName(QStringLiteral("fileView"));
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_list);
    // When the window is resized, the tree (index 0) keeps its width and the list (index 1) takes
    // up the difference.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setSizes({kTreeWidth, 10000});
    setCentralWidget(m_splitter);

    m_info = new QDockWidget(tr("Information"), this);
    m_info->setObjectName(QStringLiteral("infoPane"));
    m_info->setAllowedAreas(Qt::TopDockWidgetArea | Qt::LeftDockWidgetArea);
    // An empty widget to begin with; SetInfoWidget swaps in the real content and disposes of this
    // one.
    m_info->setWidget(new QWidget(m_info));
    addDockWidget(Qt::TopDockWidgetArea, m_info);
    m_info->hide();

    BuildStatusBar();
    BuildMenus();
    // Comes after BuildMenus, which has by now created the Run and version-check items, both
    // disabled.
    m_infoCommands = new InfoCommands(*this);

    connect(m_tree, &CSystemView::LoadRequested, this, &CMainFrame::LoadSystem);
    connect(m_list, &CFileView::CountsChanged, this,
            [this](unsigned counted, unsigned shown)
            {
                // An unsigned count becomes a long long that is not negative, so a count of zero
                // shows as a number. Blanking a pane takes an explicit -1, as LoadSystem passes.
                SetPaneCount(2, counted);
                SetPaneCount(3, shown);
            });
    // Tab moves through the panes in the widgets' order; F6 and Shift+F6 step between panes.
    auto* next = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(next, &QShortcut::activated, this, [this] { FocusPane(1); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
    connect(previous, &QShortcut::activated, this, [this] { FocusPane(-1); });
    // The two calls form a chain and depend on their order: each puts its second widget right
    // after its first, giving tree, quick filter, table.
    setTabOrder(m_tree, m_list->QuickFilter());
    setTabOrder(m_list->QuickFilter(), m_list->Table());
    resize(1000, 640);
}

CMainFrame::~CMainFrame()
{
    // As a child object the controller would otherwise be deleted by the QObject base, after the
    // members of this class are gone. Deleting it here ends it while the engine and the prompts it
    // refers to still exist.
    delete m_runs;
    m_runs = nullptr;
}

// Creates an action, enters it in the map under `id` and, when `menu` is not null, appends it
// there. The window owns the action, not the menu, so one action can stand in several menus. Using
// an id a second time would replace the first action in the map, and Action would no longer find
// it.
QAction* CMainFrame::AddAction(QMenu* menu, int id, const QString& text)
{
    auto* action = new QAction(text, this);
    action->setStatusTip(WindowString::Prompt(id));
    action->setData(id);
    if (menu != nullptr)
    {
        menu->addAction(action);
    }
    m_actions[id] = action;
    return action;
}

QAction* CMainFrame::Action(int id) const
{
    const auto found = m_actions.find(id);
    // Null for an id that was never added. UpdateChecks and UpdateLoadedCommands use the result
    // without a test, so the ids they ask for must have been created in BuildMenus.
    return found != m_actions.end() ? found->second : nullptr;
}

void CMainFrame::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* exit = AddAction(file, IdExit, tr("E&xit"));
    exit->setShortcut(QKeySequence::Quit);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    QAction* bar = AddAction(view, IdStatusBar, tr("&Status Bar"));
    bar->setCheckable(true);
    bar->setChecked(true);
    connect(bar, &QAction::toggled, statusBar(), &QWidget::setVisible);
    // The dock widget supplies this action itself, and its check mark follows the pane even when
    // the user closes it by its own button. It is entered in the map by hand because AddAction
    // would create a new action.
    QAction* info = m_info->toggleViewAction();
    info->setText(tr("&Information Window"));
    info->setStatusTip(WindowString::Prompt(IdInfoPane));
    view->addAction(info);
    m_actions[IdInfoPane] = info;
    view->addSeparator();
    auto* modes = new QActionGroup(this);
    const std::pair<int, const char*> modeItems[] = {
        {IdLargeIcons, QT_TRANSLATE_NOOP("CMainFrame", "Lar&ge Icons")},
        {IdSmallIcons, QT_TRANSLATE_NOOP("CMainFrame", "S&mall Icons")},
        {IdList, QT_TRANSLATE_NOOP("CMainFrame", "&List")},
        {IdDetails, QT_TRANSLATE_NOOP("CMainFrame", "&Details")}};
    const CFileView::Mode modeOf[] = {CFileView::Mode::LargeIcons, CFileView::Mode::SmallIcons,
                                      CFileView::Mode::List, CFileView::Mode::Details};
    // The two arrays are read in parallel, so item i of modeItems must mean mode i of modeOf. The
    // action group is exclusive by default and keeps one of the four checked.
    for (std::size_t i = 0; i < 4; ++i)
    {
        QAction* mode = AddAction(view, modeItems[i].first, tr(modeItems[i].second));
        mode->setCheckable(true);
        mode->setActionGroup(modes);
        const CFileView::Mode which = modeOf[i];
        connect(mode, &QAction::triggered, this, [this, which] { SetMode(which); });
    }
    // setChecked does not emit `triggered`, so this sets the mark without calling SetMode. The
    // mark has to agree with the mode the list starts in.
    Action(IdDetails)->setChecked(true);
    view->addSeparator();

    // The list's filters, also in its context menu.
    auto* show = new QMenu(tr("&Show"), this);
    // The ids from IdShowFirst to IdShowLast must number exactly as many as the rows of
    // kFlagGroups, since the difference is used as an index without a check.
    for (int id = IdShowFirst; id <= IdShowLast; ++id)
    {
        QAction* group = AddAction(show, id, tr(kFlagGroups[id - IdShowFirst].text));
        group->setCheckable(true);
        // Connected to `triggered`, which only a user's choice emits, and not to `toggled`.
        // UpdateChecks calls setChecked on these items, and with `toggled` each such change would
        // call ToggleFlagGroup again.
        connect(group, &QAction::triggered, this, [this, id] { ToggleFlagGroup(id); });
    }
    // Created without a menu, like the Missing item below, because both are placed by hand in the
    // View menu and in the list's context menu. Sharing one action keeps the mark the same in both
    // places.
    QAction* have = AddAction(nullptr, IdHave, tr("&Have"));
    have->setCheckable(true);
    connect(have, &QAction::triggered, this, [this] { ToggleOption(OPT_SHOW_HAVE); });
    QAction* missing = AddAction(nullptr, IdMissing, tr("&Missing"));
    missing->setCheckable(true);
    connect(missing, &QAction::triggered, this, [this] { ToggleOption(OPT_SHOW_MISSING); });
    view->addMenu(show);
    view->addAction(have);
    view->addAction(missing);
    view->addSeparator();
    connect(AddAction(view, IdOptions, tr("Options...")), &QAction::triggered, this,
            &CMainFrame::ShowOptions);
    QAction* reset = AddAction(view, IdResetColumns, tr("&Reset columns"));
    connect(reset, &QAction::triggered, this, [this] { m_list->ResetColumns(); });

    QMenu* tools = menuBar()->addMenu(tr("&Tools"));
    connect(AddAction(tools, IdRename, tr("&Rename / Scan (see Options)")), &QAction::triggered,
            this, [this] { RenameOrRebuild(false); });
    connect(AddAction(tools, IdRebuild, tr("Re&build sets")), &QAction::triggered, this,
            [this] { RenameOrRebuild(true); });
    connect(AddAction(tools, IdRenameAll, tr("Rename &All")), &QAction::triggered, this,
            [this] { RunAll(false); });
    connect(AddAction(tools, IdRebuildAll, tr("R&ebuild All")), &QAction::triggered, this,
            [this] { RunAll(true); });
    tools->addSeparator();
    connect(AddAction(tools, IdUpdateDatabase, tr("&Update Database")), &QAction::triggered, this,
            &CMainFrame::UpdateDatabase);
    tools->addSeparator();
    // The version check comes with the information pane's commands.
    AddAction(tools, IdCheckVersion, tr("&Check for new version"))->setEnabled(false);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    // There is no help file; the items stay, shown disabled.
    AddAction(help, IdHelpContents, tr("&Contents"))->setEnabled(false);
    AddAction(help, IdHelpIndex, tr("&Index"))->setEnabled(false);
    help->addSeparator();
    connect(AddAction(help, IdAbout, tr("&About Karvo...")), &QAction::triggered, this,
            &CMainFrame::ShowAbout);

    // The tree's context menu.
    m_treeMenu = new QMenu(this);
    // Made without AddAction on purpose: IdRename already stands for the item in the Tools menu,
    // and a second entry would displace it in the map.
    QAction* treeRename = new QAction(tr("&Rename / Scan"), this);
    treeRename->setStatusTip(WindowString::Prompt(IdRename));
    connect(treeRename, &QAction::triggered, this, [this] { RenameOrRebuild(false); });
    m_treeMenu->addAction(treeRename);
    QAction* properties = AddAction(m_treeMenu, IdProperties, tr("Properties..."));
    connect(properties, &QAction::triggered, this, &CMainFrame::ShowProperties);
    connect(AddAction(m_treeMenu, IdSaveAsText, tr("&Save as text...")), &QAction::triggered, this,
            &CMainFrame::SaveAsText);
    connect(AddAction(m_treeMenu, IdEmail, tr("&Email Database Maker")), &QAction::triggered, this,
            &CMainFrame::EmailDatabaseMaker);
    m_tree->SetContextMenu(m_treeMenu);

    // The list's context menu.
    m_listMenu = new QMenu(this);
    AddAction(m_listMenu, IdEntryProperties, tr("&Properties"))->setEnabled(false);
    m_listMenu->addMenu(show);
    // The emulator launch comes with the information pane's commands.
    AddAction(m_listMenu, IdRun, tr("&Run"))->setEnabled(false);
    m_listMenu->addAction(missing);
    m_listMenu->addAction(have);
    m_list->SetContextMenu(m_listMenu);

    // The settings can change by other ways than these items, for instance in the Options dialog,
    // so the marks are worked out again each time one of the menus opens.
    connect(view, &QMenu::aboutToShow, this, &CMainFrame::UpdateChecks);
    connect(m_listMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateChecks);
    connect(show, &QMenu::aboutToShow, this, &CMainFrame::UpdateChecks);
    // These two calls look up actions by id and therefore have to follow the creation of all the
    // items they touch.
    UpdateChecks();
    UpdateLoadedCommands();
}

namespace
{

// A status pane: a text too long for it ends in "..." (its tooltip holds it whole), and the
// pane never makes the window wider.
class PaneLabel final : public QLabel
{
public:
    using QLabel::QLabel;

    [[nodiscard]] QSize minimumSizeHint() const override
    {
        QSize size = QLabel::minimumSizeHint();
        // A plain QLabel asks for room for its whole text. Here the width is capped: a pane with
        // minimum width 128 and a frame 1 pixel wide asks for at most 130. Pane 0 has neither a
        // minimum width nor a frame, so its cap is 0 and it can shrink freely.
        size.setWidth(std::min(size.width(), minimumWidth() + 2 * frameWidth()));
        return size;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The room for the text inside the frame. An indent that was never set reads as -1, so
        // with a margin of 0 the left edge moves by 0 + -1 + 1 = 0 pixels.
        const QRect area = contentsRect().adjusted(margin() + indent() + 1, 0, -margin(), 0);
        if (fontMetrics().horizontalAdvance(text()) <= area.width())
        {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        // The base class is not called for a text that is too long, so the frame has to be drawn
        // here or it would vanish from just those panes.
        drawFrame(&painter);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

} // namespace

void CMainFrame::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    // The pane numbers are fixed throughout the window: 0 free messages, 1 systems, 2 entries, 3
    // displayed entries, 4 completeness of the loaded system.
    for (int pane = 0; pane < 5; ++pane)
    {
        m_panes[pane] = new PaneLabel(bar);
        m_panes[pane]->setObjectName(QStringLiteral("pane%1").arg(pane));
        if (pane == 0)
        {
            m_panes[pane]->setText(WindowString::Text(WindowString::Ready));
            // Menu prompts show over pane 0 while an item is highlighted.
            bar->addWidget(m_panes[pane], 1);
        }
        else
        {
            m_panes[pane]->setFrameShape(QFrame::StyledPanel);
            m_panes[pane]->setFrameShadow(QFrame::Sunken);
            m_panes[pane]->setMinimumWidth(kPaneWidth);
            // Qt hides ordinary status bar widgets under a temporary message but leaves permanent
            // ones in view, so the counts stay readable while a menu prompt shows.
            bar->addPermanentWidget(m_panes[pane]);
        }
    }
}

void CMainFrame::SetInfoWidget(QWidget* widget)
{
    QWidget* old = m_info->widget();
    m_info->setWidget(widget);
    // The dock does not delete the widget it held before, so that is done here. deleteLater leaves
    // events in progress for the old widget time to finish, and the comparison keeps a widget that
    // is set twice from being deleted.
    if (old != nullptr && old != widget)
    {
        old->deleteLater();
    }
}

void CMainFrame::SetFreeMessage(const QString& text)
{
    // A blank text brings back the "ready" text, so callers pass an empty string to clear a
    // message that no longer holds. The tooltip is read back from the label and so matches in both
    // cases.
    m_panes[0]->setText(text.trimmed().isEmpty() ? WindowString::Text(WindowString::Ready) : text);
    m_panes[0]->setToolTip(m_panes[0]->text());
}

// `kind` is both the pane number and the index into kFormats; slot 0 is only a filler because pane
// 0 holds free text. A kind outside 1 to 3 is ignored, and a negative count empties the pane.
void CMainFrame::SetPaneCount(int kind, long long count)
{
    static constexpr int kFormats[] = {0, WindowString::SystemsCount, WindowString::EntriesCount,
                                       WindowString::DisplayedCount};
    if (kind < 1 || kind > 3)
    {
        return;
    }
    m_panes[kind]->setText(
        count < 0 ? QString() : WindowString::Format(kFormats[kind], {QString::number(count)}));
}

QString CMainFrame::PaneText(int pane) const
{
    return pane >= 0 && pane < 5 ? m_panes[pane]->text() : QString();
}

void CMainFrame::Start(bool splash)
{
    if (splash)
    {
        const QPixmap image(QStringLiteral(":/karvo/splash.png"));
        if (!image.isNull())
        {
            auto* screen = new QSplashScreen(image);
            screen->setObjectName(QStringLiteral("splash"));
            // The splash has no parent to delete it, so closing it must free it.
            screen->setAttribute(Qt::WA_DeleteOnClose);
            // Lays the two centres on each other. A 1000 x 640 window at 0,0 has its centre at
            // 499,319 and a 400 x 200 image at 199,99, so the splash would go to 300,220.
            screen->move(geometry().center() - screen->rect().center());
            screen->show();
            // The splash is the context object of the timer: if it is destroyed earlier, the call
            // is dropped and does not reach a dead pointer. The tree is filled below without
            // waiting for the timer.
            QTimer::singleShot(kSplashMilliseconds, screen,
                               [this, screen]
                               {
                                   screen->close();
                                   update();
                               });
        }
    }
    FillTree();
}

void CMainFrame::FillTree()
{
    const WaitCursor wait;
    // The catalogue is kept as well as shown, because UpdateDatabase looks up the loaded system's
    // name in it and later finds the new number by that name.
    m_systems = m_engine->Catalogue();
    const int systems = m_tree->Fill(m_systems);
    m_tree->ShowCompleteness(m_engine->Known());
    if (systems == 0)
    {
        SetPaneCount(1, -1);
        m_prompts->Inform(this, WindowString::Text(WindowString::DatabaseMissing));
        return;
    }
    SetPaneCount(1, systems);
}

// Number 0 means "no system": the engine unloads, and the list, the counts and the completeness
// are emptied. For any other number the engine changes first, because the title, the list and the
// menu items are all read from it. Whether the load worked is taken from IsLoaded, so a failed one
// ends with the start title and the system's commands disabled.
void CMainFrame::LoadSystem(int number)
{
    if (number == 0)
    {
        m_engine->Unload();
        m_list->Clear();
        SetPaneCount(2, -1);
        SetPaneCount(3, -1);
        m_panes[4]->clear();
        ShowLoadedTitle();
        UpdateLoadedCommands();
        return;
    }
    {
        // The inner block ends the wait cursor once the engine is done, before the window is
        // refreshed.
        const WaitCursor wait;
        (void)m_engine->LoadSystem(number);
    }
    ShowLoadedTitle();
    m_list->ShowLoaded();
    m_tree->ShowCompleteness(m_engine->Known());
    if (m_engine->IsLoaded())
    {
        const Completeness c = m_engine->Presence();
        m_panes[4]->setText(WindowString::Format(
            WindowString::Completeness, {QString::number(c.have), QString::number(c.total)}));
    }
    else
    {
        m_panes[4]->clear(); // not the completeness of the system loaded before
    }
    UpdateLoadedCommands();
}

void CMainFrame::ShowLoadedTitle()
{
    if (!m_engine->IsLoaded())
    {
        // Not the name of a system the list no longer shows.
        setWindowTitle(WindowString::Text(WindowString::StartTitle));
        return;
    }
    setWindowTitle(WindowString::Format(WindowString::ListTitle,
                                        {QString::fromStdString(m_engine->Manufacturer()),
                                         QString::fromStdString(m_engine->SystemName())}));
}

void CMainFrame::UpdateLoadedCommands()
{
    const bool loaded = m_engine->IsLoaded();
    for (const int id : {IdProperties, IdSaveAsText, IdEmail})
    {
        Action(id)->setEnabled(loaded);
    }
}

LoadedSystem CMainFrame::DescribeLoaded() const
{
    LoadedSystem system;
    // With nothing loaded the record goes out with its default values; the dialogs receive it
    // either way.
    if (m_engine->IsLoaded())
    {
        system.manufacturer = m_engine->Manufacturer();
        system.system = m_engine->SystemName();
        system.version = m_engine->Version();
        system.author = m_engine->Author();
        system.entries = m_engine->EntryCount();
        system.loaded = true;
    }
    return system;
}

FolderBrowser CMainFrame::Browser()
{
    // Fits BrowseFolder to the callback type of the dialogs, turning its empty text for
    // "cancelled" into nullopt. Folders chosen in a dialog thus also become the remembered
    // starting folder. The callback holds `this` and must not outlive the window.
    return [this](QWidget*, const QString& start) -> std::optional<QString>
    {
        const QString folder = BrowseFolder(start);
        if (folder.isEmpty())
        {
            return std::nullopt;
        }
        return folder;
    };
}

void CMainFrame::ShowOptions()
{
    if (COptionsDlg::Run(this, DescribeLoaded(), Browser()))
    {
        // The naming style and the list filters may have changed.
        m_list->Refill();
        m_list->Model()->Refresh();
        UpdateChecks();
    }
}

void CMainFrame::ShowProperties()
{
    if (!m_engine->IsLoaded())
    {
        m_prompts->Inform(this, WindowString::Text(WindowString::NoDatabase));
        return;
    }
    (void)CDatabasePropertiesDlg::Run(this, DescribeLoaded(), Browser());
}

bool CMainFrame::FirstStart()
{
    const bool ran = RunFirstStart(this, DescribeLoaded(), Browser());
    if (ran)
    {
        // The first-start values include the option bits and the entry flags that filter the list,
        // so both the list and the marks are out of date after it ran.
        m_list->Refill();
        UpdateChecks();
    }
    return ran;
}

// Asks for a folder and returns it with "/" at its end, or an empty text when the user cancels.
// Only a real choice replaces m_remembered, so a cancelled prompt leaves the next starting folder
// as it was.
QString CMainFrame::BrowseFolder(const QString& start)
{
    QString from = start;
    // Removes separators at the end but keeps at least one character: "/data/in//" becomes
    // "/data/in", while "/" stays the root.
    while (from.size() > 1 && (from.endsWith(u'/') || from.endsWith(u'\\')))
    {
        from.chop(1);
    }
    const QString chosen = m_prompts->BrowseFolder(this, from);
    if (chosen.isEmpty())
    {
        return QString();
    }
    m_remembered = QDir::fromNativeSeparators(chosen);
    return FolderText(m_remembered);
}

void CMainFrame::RenameOrRebuild(bool rebuild)
{
    if (m_runs->Running())
    {
        return;
    }
    if (!m_engine->IsLoaded())
    {
        m_prompts->Inform(this, WindowString::Text(WindowString::NoDatabase));
        return;
    }
    if (m_remembered.isEmpty())
    {
        m_remembered = QString::fromStdString(EngineSession::IncomingFolder());
        // Takes off the last character unseen, which counts on the folder text ending in one
        // separator.
        m_remembered.chop(1);
    }
    const QString folder = BrowseFolder(m_remembered);
    if (folder.isEmpty())
    {
        return;
    }
    // Only a rename asks whether to keep the have list. The question comes after the folder
    // prompt, and ResetHave runs only on a plain No, so giving up at either prompt leaves the list
    // as it was.
    if (!rebuild)
    {
        const QMessageBox::StandardButton answer =
            m_prompts->Ask(this, WindowString::Text(WindowString::KeepHaveList),
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        {
            return;
        }
        if (answer == QMessageBox::No)
        {
            m_engine->ResetHave();
        }
    }
    StartRun(rebuild ? RunKind::Rebuild : RunKind::Rename, folder);
}

void CMainFrame::StartRun(RunKind kind, const QString& folder)
{
    const QString what = RunName(kind);
    const QString label = WindowString::Format(WindowString::RunLabel, {what, folder});
    // The "All" runs work on a database of their own: the list keeps showing the loaded system
    // until the run has ended.
    m_list->FreezeForRun(true);
    // The callback takes its own copies of `kind` and `what`, since the run's end may come after
    // this method has returned and its locals are gone.
    if (m_runs->Start(kind, folder.toStdString(), label,
                      [this, kind, what](const RunResult& result)
                      { RefreshAfterRun(kind, result, what); }))
    {
        SetFreeMessage(label);
    }
}

// Unlike RenameOrRebuild this needs no loaded system and does not ask about the have list.
void CMainFrame::RunAll(bool rebuild)
{
    if (m_runs->Running())
    {
        return;
    }
    if (m_remembered.isEmpty())
    {
        m_remembered = QString::fromStdString(EngineSession::IncomingFolder());
        m_remembered.chop(1);
    }
    // The browser decides whether the command runs; the run works on the incoming folder.
    if (BrowseFolder(m_remembered).isEmpty())
    {
        return;
    }
    StartRun(rebuild ? RunKind::RebuildAll : RunKind::RenameAll,
             QString::fromStdString(EngineSession::IncomingFolder()));
}

void CMainFrame::RefreshAfterRun(RunKind kind, const RunResult& result, const QString& what)
{
    // The list is released first, so that the refills below act on a list that is no longer
    // frozen.
    m_list->FreezeForRun(false);
    if (kind == RunKind::RenameAll || kind == RunKind::RebuildAll)
    {
        // The run may have changed every system's presence, the loaded one's too: the list is
        // emptied until a system is selected.
        LoadSystem(0);
        // Nor does the tree: no system is selected (a click on any one loads it).
        m_tree->ClearChoice();
        // Every system's presence as the run left it.
        m_tree->ShowCompleteness(m_engine->Known());
    }
    else
    {
        // The presence is noted before Known is read for the tree, so that the tree can show what
        // this run found.
        m_engine->NotePresence();
        m_list->Refill();
        m_list->Model()->Refresh();
        m_tree->ShowCompleteness(m_engine->Known());
        const Completeness c = m_engine->Presence();
        m_panes[4]->setText(WindowString::Format(
            WindowString::Completeness, {QString::number(c.have), QString::number(c.total)}));
    }
    // A stopped run is tested first, so it reports its handled and skipped counts whatever `ran`
    // says. An "All" run that ended normally matches no branch and leaves the status text alone.
    if (result.stopped)
    {
        SetFreeMessage(
            WindowString::Format(WindowString::RunStopped, {what, QString::number(result.handled),
                                                            QString::number(result.skipped)}));
    }
    else if (!result.ran)
    {
        // Its message has said why; the label of the run goes.
        SetFreeMessage(QString());
    }
    else if (kind == RunKind::Rename || kind == RunKind::Rebuild)
    {
        // The "All" runs sum themselves up in the status bar.
        SetFreeMessage(WindowString::Format(WindowString::RunFinished,
                                            {what, QString::number(result.handled)}));
    }
    // Sent last, when list, tree and status bar are settled; closeEvent relies on this signal to
    // close the window after a cancelled run.
    emit RunEnded(result);
}

void CMainFrame::UpdateDatabase()
{
    if (m_runs->Running())
    {
        return;
    }
    const QStringList files =
        m_prompts->OpenFiles(this, WindowString::Text(WindowString::SelectUpdate),
                             WindowString::Text(WindowString::UpdateFilter));
    if (files.isEmpty())
    {
        return;
    }
    std::vector<std::string> paths;
    for (const QString& file : files)
    {
        paths.push_back(file.toStdString());
    }
    int merged = 0;
    {
        const WaitCursor wait;
        merged = m_engine->UpdateDatabase(paths);
    }
    // The catalogue may have new systems and new numbers: the tree is filled again, and the
    // system that was loaded loads again from the new container.
    std::string loaded;
    // The name is looked up before LoadSystem(0) drops the loaded number and before FillTree
    // replaces m_systems. Only the name can find the system again: it may have been number 5 and
    // be number 6 after the merge. With no match `loaded` stays empty and nothing is selected
    // below.
    for (const SystemInfo& system : m_systems)
    {
        if (system.number == m_engine->LoadedNumber())
        {
            loaded = system.name;
        }
    }
    LoadSystem(0);
    m_tree->Forget();
    FillTree();
    for (const SystemInfo& system : m_systems)
    {
        if (!loaded.empty() && system.name == loaded)
        {
            m_tree->SelectSystem(system.number);
            break;
        }
    }
    SetFreeMessage(WindowString::Format(
        WindowString::UpdateDone,
        {QString::number(merged), QString::number(static_cast<long long>(paths.size()))}));
}

void CMainFrame::SaveAsText()
{
    if (!m_engine->IsLoaded())
    {
        m_prompts->Inform(this, WindowString::Text(WindowString::NoDatabase));
        return;
    }
    const QString path = m_prompts->SaveFile(this, WindowString::Text(WindowString::TextFilter),
                                             QStringLiteral("txt"));
    if (path.isEmpty())
    {
        return;
    }
    std::string error;
    const long written = m_engine->SaveAsText(path.toStdString(), error);
    // A negative count means failure, with the reason in `error`; zero is a valid result and is
    // reported as a count.
    if (written < 0)
    {
        m_prompts->Inform(this, WindowString::Format(WindowString::CannotWrite,
                                                     {path, QString::fromStdString(error)}));
        return;
    }
    SetFreeMessage(WindowString::Format(
        WindowString::FilesSaved,
        {QString::number(written), QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())}));
}

void CMainFrame::EmailDatabaseMaker()
{
    if (!m_engine->IsLoaded())
    {
        m_prompts->Inform(this, WindowString::Text(WindowString::NoDatabase));
        return;
    }
    const QString author = QString::fromStdString(m_engine->Author());
    const QString address =
        MailAddress(author, QString::fromStdString(EngineSession::MailFallback()));
    // Empty when the author text is blank or has nothing between its brackets, as in "<>". An
    // author text without "<" yields the fallback address and goes on.
    if (address.isEmpty())
    {
        m_prompts->Inform(this, WindowString::Text(WindowString::NoAuthor));
        return;
    }
    const QUrl link = MailLink(address, QString::fromStdString(m_engine->Manufacturer()),
                               QString::fromStdString(m_engine->SystemName()));
    if (!m_prompts->OpenLink(link))
    {
        m_prompts->Inform(this, WindowString::Text(WindowString::NoMailer));
    }
}

void CMainFrame::ShowAbout()
{
    // qVersion gives the Qt version in use at run time, not the one compiled against. Both values
    // go into a single arg call, which fills every place in one pass, so "%2" is filled in both
    // the link and its text.
    const QString text =
        tr("<h3>Karvo 3.66</h3>"
           "<p>A catalogue and collection manager for archived video-game and home-computer "
           "software images.</p>"
           "<p>Built with zlib, libpng, expat and Qt %1.</p>"
           "<p>Translations: the Karvo translators (Nederlands, Espa\u00f1ol, Deutsch, "
           "Francais).</p>"
           "<p>Karvo is free software. It may have bugs: work on backup copies of your files. "
           "<a href=\"%2\">%2</a></p>")
            .arg(QString::fromLatin1(qVersion()),
                 QString::fromStdString(EngineSession::WebAddress()));
    m_prompts->About(this, text);
}

void CMainFrame::ToggleFlagGroup(int id)
{
    const std::uint64_t group = GroupMask(kFlagGroups[id - IdShowFirst]);
    std::uint64_t mask = FlagMask();
    // A group with at least one bit set is cleared whole; only an empty group is set. With mask
    // 0x20 a click on "&Bad" (0x1E0) gives 0, and the next click gives 0x1E0, so a partly set
    // group is first switched off.
    mask = (mask & group) != 0 ? (mask & ~group) : (mask | group);
    SetFlagMask(mask);
    m_list->Refill();
    UpdateChecks();
}

void CMainFrame::ToggleOption(std::uint32_t bit)
{
    CoreSettings& s = Settings();
    s.dwGlobalOpts ^= bit;
    s.bChanged = 1;
    m_list->Refill();
    UpdateChecks();
}

void CMainFrame::UpdateChecks()
{
    const std::uint64_t mask = FlagMask();
    for (int id = IdShowFirst; id <= IdShowLast; ++id)
    {
        // A group counts as checked when any of its bits is set, the same test ToggleFlagGroup
        // uses, so clicking a checked item always clears it.
        Action(id)->setChecked((mask & GroupMask(kFlagGroups[id - IdShowFirst])) != 0);
    }
    Action(IdHave)->setChecked((Settings().dwGlobalOpts & OPT_SHOW_HAVE) != 0);
    Action(IdMissing)->setChecked((Settings().dwGlobalOpts & OPT_SHOW_MISSING) != 0);
}

void CMainFrame::SetMode(CFileView::Mode mode)
{
    m_list->SetMode(mode);
}

void CMainFrame::FocusPane(int step)
{
    std::vector<QWidget*> panes = {m_tree, m_list->ActiveView()};
    if (m_info->isVisible() && m_info->widget() != nullptr)
    {
        panes.push_back(m_info->widget());
    }
    // When the focus is in none of the panes, `at` stays 0 and the step is counted from the tree.
    std::size_t at = 0;
    for (std::size_t i = 0; i < panes.size(); ++i)
    {
        if (panes[i] == QApplication::focusWidget() ||
            panes[i]->isAncestorOf(QApplication::focusWidget()))
        {
            at = i;
        }
    }
    const auto n = static_cast<long>(panes.size());
    // The remainder of a negative number is negative in C++, so n is added before the second one.
    // With 3 panes, going back from pane 0 gives -1 % 3 = -1, then -1 + 3 = 2, the last pane. The
    // casts to a signed type keep -1 from wrapping.
    const long target = ((static_cast<long>(at) + step) % n + n) % n;
    panes[static_cast<std::size_t>(target)]->setFocus(Qt::ShortcutFocusReason);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_runs->Running())
    {
        // A run is stopped first; the window closes once it has ended.
        m_runs->Cancel();
        event->ignore();
        // Queued, because RunEnded is emitted from inside RefreshAfterRun: the window closes only
        // after that call has returned to the event loop. The second close event then finds no run
        // and takes the path below.
        connect(this, &CMainFrame::RunEnded, this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // The columns are stored only when the window really closes, not when the event is ignored for
    // a run.
    m_list->StoreColumns();
    event->accept();
}
