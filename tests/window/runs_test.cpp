// The Tools commands started from the menus on a test home folder: rename, rebuild, the "All"
// commands, a run stopped from its progress dialog, the database update and the listing saved
// as text. Results are checked on disk and in the list.

#include "core/catalogue.h"
#include "platform/file_ops.h"
#include "platform/outlets.h"
#include "ui/settings.h"
#include "ui/window/file_list_model.h"
#include "ui/window/main_frame.h"
#include "ui/window/run_controller.h"
#include "ui/window/system_view.h"
#include "window_testkit.h"

#include <QDir>
#include <QLabel>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace
{

constexpr int kRunTimeout = 60000;

// A window on a test home folder for the runs: the test writes the home folder's files, Open()
// makes the window with system 1 selected, and `ended` records every run that ends.
class RunWindow
{
public:
    explicit RunWindow(const std::string& ini = RenamingIni()) : home(ini) {}

    [[nodiscard]] bool Open()
    {
        frame = OpenWindow(home, 1, &prompts);
        if (frame == nullptr)
        {
            return false;
        }
        ended = std::make_unique<QSignalSpy>(frame.get(), &CMainFrame::RunEnded);
        return true;
    }

    // The home folder's `relative` as the folder browser gives it.
    [[nodiscard]] QString Folder(const char* relative) const
    {
        return QString::fromStdString(home.Path()) + QString::fromUtf8(relative);
    }

    // Command `id` from its menu item, the browser answering `folder` (null: no answer queued)
    // and the questions `answers`, in order.
    void Trigger(int id, const char* folder,
                 std::initializer_list<QMessageBox::StandardButton> answers = {})
    {
        if (folder != nullptr)
        {
            prompts->folders.push_back(Folder(folder));
        }
        prompts->answers.insert(prompts->answers.end(), answers);
        frame->Action(id)->trigger();
    }

    // Waits until the run in progress (if any) has ended.
    [[nodiscard]] bool Wait() { return !frame->Runs().Running() || ended->wait(kRunTimeout); }

    [[nodiscard]] RunResult Last() const { return ended->last().first().value<RunResult>(); }

    TempHome home;
    ScriptedPrompts* prompts = nullptr; // owned by the frame
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<QSignalSpy> ended;
};

// "Acme Blaster" of two entries, the first one's file in in/a.bin.
void WriteTwoEntries(const TempHome& home)
{
    const std::vector<KdbEntry> entries = NumberedEntries(2);
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", entries)}}));
    home.Write("in/a.bin", entries[0].files[0].second);
}

// Two systems: "Acme Blaster" of two entries, "Bolt Runner" of one ("Other", other.bin).
std::vector<KdbEntry> WriteTwoSystems(const TempHome& home, unsigned acmeEntries = 2)
{
    std::vector<KdbEntry> acme = NumberedEntries(acmeEntries);
    std::vector<KdbEntry> other = NumberedEntries(1);
    other[0].name = "Other";
    other[0].files[0] = {"other.bin", "the other system's file\n"};
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", acme)},
                                        {"Bolt Runner", KdbText("Bolt", other)}}));
    acme.push_back(other[0]);
    return acme;
}

// The two systems with a file of each in `incoming` (Acme's "Title 1", Bolt's "Other") and the
// file of Acme's "Title 0" in elsewhere/.
void WriteFilesOfTwoSystems(const TempHome& home, const std::string& incoming)
{
    const std::vector<KdbEntry> entries = WriteTwoSystems(home);
    home.Write(incoming + "a.bin", entries[1].files[0].second);
    home.Write(incoming + "o.bin", entries[2].files[0].second);
    home.Write("elsewhere/x.bin", entries[0].files[0].second);
}

// Holds a run at its n-th file operation (the move of a renamed file, the removal of a rebuild's
// emptied source archive) until the test opens the gate, so that Cancel always comes while the
// run is in the middle of its files, however fast the machine is. A gate nobody opens lets go
// after a while, so that a failing test never hangs.
class Gate
{
public:
    void Arm(int at)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_at = at;
        m_calls = 0;
        m_held = false;
        m_open = false;
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (++m_calls == m_at)
        {
            m_held = true;
            (void)m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_open; });
        }
    }
    [[nodiscard]] bool Held()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }
    void Open()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_at = 0;
    int m_calls = 0;
    bool m_held = false;
    bool m_open = false;
};

Gate s_gate;

int GatedMove(const char* from, const char* to)
{
    s_gate.Pass();
    return DefaultFileOps().moveNoReplace(from, to);
}

int GatedRemove(const char* path)
{
    s_gate.Pass();
    return DefaultFileOps().removeFile(path);
}

// The gated file operations for as long as the object lives (declared before the frame, it
// outlives the frame's run).
class GatedFileOps
{
public:
    explicit GatedFileOps(int at)
    {
        s_gate.Arm(at);
        FileOps().moveNoReplace = GatedMove;
        FileOps().removeFile = GatedRemove;
    }
    ~GatedFileOps()
    {
        s_gate.Open();
        FileOps() = DefaultFileOps();
    }
    GatedFileOps(const GatedFileOps&) = delete;
    GatedFileOps& operator=(const GatedFileOps&) = delete;
};

// The end-of-central-directory record that closes every complete zip archive.
bool EndsAsZip(const std::string& bytes)
{
    return bytes.size() >= 22 && bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") == 0;
}

// What the window shows and holds on its own thread: the loaded system's entries (name and files
// present, as the engine gives them), the process-wide catalogue (its entries' names and where
// they are: a catalogue built again has its texts elsewhere) and the tree's items.
struct WindowState
{
    QStringList entries;
    QStringList catalogue;
    std::vector<const void*> catalogueTexts;
    QStringList tree;
};

WindowState StateOf(CMainFrame& frame)
{
    WindowState state;
    EngineSession& engine = frame.Engine();
    for (std::size_t i = 0; i < engine.EntryCount(); ++i)
    {
        state.entries << QStringLiteral("%1 %2/%3")
                             .arg(QString::fromUtf8(engine.Field(i, 0)))
                             .arg(engine.Entry(i).nHave)
                             .arg(engine.Entry(i).nFiles);
    }
    for (int number = 1; const CatalogueEntry* entry = CatalogueAt(number); ++number)
    {
        state.catalogue << QString::fromUtf8(entry->pszName);
        state.catalogueTexts.push_back(entry->pszName);
    }
    const QStandardItemModel* tree = frame.SystemView()->Model();
    for (int group = 0; group < tree->rowCount(); ++group)
    {
        const QStandardItem* item = tree->item(group);
        state.tree << item->text();
        for (int row = 0; row < item->rowCount(); ++row)
        {
            state.tree << QStringLiteral("  ") + item->child(row)->text();
        }
    }
    return state;
}

} // namespace

class RunsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void renameMovesFilesAndShowsThemPresent();
    void cancelAtTheQuestionRunsNothing();
    void answeringNoEmptiesTheHaveList();
    void rebuildGathersASetIntoOneArchive();
    void aWindowClosedWhileItsRunAsksStillEnds();
    void renameAllWorksOnTheIncomingFolder();
    void allRunsKeepToTheSettingsTheyStartedWith();
    void allRunsLeaveTheWindowsDatabaseAndCatalogueAlone();
    void cancelStopsEveryRun_data();
    void cancelStopsEveryRun();
    void messagesOfARunAreShownOnTheWindowThread();
    void loadsAndFoldersReportToTheWindowNotTheOutlets();
    void aRunWaitsForAnotherOnTheHomeFolder();
    void updateDatabaseReplacesAContainerMember();
    void saveAsTextWritesEveryName();
};

void RunsTest::renameMovesFilesAndShowsThemPresent()
{
    RunWindow w;
    const std::vector<KdbEntry> entries = NumberedEntries(3);
    w.home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", entries)}}));
    w.home.Write("in/a.bin", entries[0].files[0].second);
    w.home.Write("in/b.bin", entries[2].files[0].second);
    w.home.Write("in/junk.bin", "nobody knows this");
    QVERIFY(w.Open());
    w.Trigger(CMainFrame::IdRename, "in", {QMessageBox::Yes});
    QVERIFY(w.Wait());
    QCOMPARE(w.ended->count(), 1);
    QCOMPARE(w.prompts->asked.size(), 1);
    QVERIFY(w.prompts->asked[0].startsWith(QStringLiteral("KARVO can detect duplicate files")));
    // The browser started in the home folder (no incoming folder is set), without its "/".
    QString start = QString::fromStdString(w.home.Path());
    start.chop(1);
    QCOMPARE(w.prompts->browseStarts, QStringList{start});
    QCOMPARE(w.home.Files("Acme/Blaster"), (QStringList{"Title 0.bin", "Title 2.bin"}));
    QCOMPARE(w.home.Files("in"), QStringList{"junk.bin"});
    QVERIFY(w.home.Exists("Reports/Acme Blaster_have.txt"));
    // The list shows the new state: two entries present, one missing.
    CFileListModel* list = w.frame->FileView()->Model();
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(w.frame->PaneText(4), QStringLiteral("2 of 3 files"));
    QStandardItem* item = w.frame->SystemView()->Model()->item(0)->child(0);
    QCOMPARE(item->data(CSystemView::HaveRole).toULongLong(), 2ULL);
    QCOMPARE(item->toolTip(), QStringLiteral("Acme Blaster  [1.0]\n2 of 3 files"));
    QCOMPARE(w.frame->PaneText(0), QStringLiteral("Rename / Scan: 3 files handled."));
    // A second run starts the browser where the first one went.
    w.prompts->folders.push_back(QString());
    w.Trigger(CMainFrame::IdRename, nullptr);
    QCOMPARE(w.prompts->browseStarts.last(), w.Folder("in"));
    QCOMPARE(w.ended->count(), 1);
}

void RunsTest::cancelAtTheQuestionRunsNothing()
{
    RunWindow w;
    WriteTwoEntries(w.home);
    QVERIFY(w.Open());
    w.Trigger(CMainFrame::IdRename, "in", {QMessageBox::Cancel});
    QVERIFY(!w.frame->Runs().Running());
    QCOMPARE(w.ended->count(), 0);
    QCOMPARE(w.home.Files("in"), QStringList{"a.bin"});
    // A cancelled browser runs nothing either and keeps the remembered folder.
    w.Trigger(CMainFrame::IdRebuild, nullptr);
    QCOMPARE(w.ended->count(), 0);
    QCOMPARE(w.frame->RememberedFolder(), w.Folder("in"));
}

void RunsTest::answeringNoEmptiesTheHaveList()
{
    RunWindow w;
    WriteTwoEntries(w.home);
    QVERIFY(w.Open());
    w.Trigger(CMainFrame::IdRename, "in", {QMessageBox::Yes});
    QVERIFY(w.Wait());
    QCOMPARE(w.frame->PaneText(4), QStringLiteral("1 of 2 files"));
    // Answered No, the second run over an empty folder forgets what the first one found.
    w.Trigger(CMainFrame::IdRename, "in", {QMessageBox::No});
    QVERIFY(w.Wait());
    QCOMPARE(w.ended->count(), 2);
    QCOMPARE(w.frame->PaneText(4), QStringLiteral("0 of 2 files"));
}

void RunsTest::rebuildGathersASetIntoOneArchive()
{
    RunWindow w;
    KdbEntry set;
    set.name = "Twin Set";
    set.files = {{"Twin Set (Disk 1).bin", "first disk of the set\n"},
                 {"Twin Set (Disk 2).bin", "second disk of the set\n"}};
    w.home.Write("karvo.kdb",
                 ZipArchive({{"Acme Blaster", KdbText("Acme", {set}, "Karvo tests", true)}}));
    w.home.Write("in/one.zip", ZipArchive({{"d1.bin", set.files[0].second}}));
    w.home.Write("in/two.zip", ZipArchive({{"d2.bin", set.files[1].second}}));
    QVERIFY(w.Open());
    // "Full rebuild?", asked by the run itself, answered No.
    w.Trigger(CMainFrame::IdRebuild, "in", {QMessageBox::No});
    QVERIFY(w.Wait());
    QCOMPARE(w.prompts->asked, QStringList{QStringLiteral("Full rebuild?")});
    QCOMPARE(w.home.Files("Acme/Blaster"), QStringList{"Twin Set.zip"});
    QCOMPARE(w.home.Files("in"), QStringList());
    QCOMPARE(w.frame->PaneText(4), QStringLiteral("2 of 2 files"));
    QCOMPARE(w.Last().handled, 2u);
}

// The window goes while its rebuild waits for the answer to "Full rebuild?": the question is
// answered on the way out, so the run can see its stop request and end.
void RunsTest::aWindowClosedWhileItsRunAsksStillEnds()
{
    RunWindow w;
    WriteTwoEntries(w.home);
    w.home.Write("in/a.zip", ZipArchive({{"x.bin", NumberedEntries(2)[1].files[0].second}}));
    QVERIFY(w.Open());
    w.Trigger(CMainFrame::IdRebuild, "in", {QMessageBox::No});
    QVERIFY(w.frame->Runs().Running());
    w.ended.reset();
    w.frame.reset();
    // Every source is whole, where it was or in its set archive.
    QVERIFY(w.home.Exists("in/a.bin"));
    QVERIFY(w.home.Exists("in/a.zip") != w.home.Exists("Acme/Blaster/Title 1.zip"));
}

void RunsTest::renameAllWorksOnTheIncomingFolder()
{
    RunWindow w(RenamingIni("RenameDir=incoming/\r\n"));
    WriteFilesOfTwoSystems(w.home, "incoming/");
    QVERIFY(w.Open());
    // The browser's answer decides that the command runs, not where.
    w.Trigger(CMainFrame::IdRenameAll, "elsewhere");
    QVERIFY(w.Wait());
    QCOMPARE(w.home.Files("Acme/Blaster"), QStringList{"Title 1.bin"});
    QCOMPARE(w.home.Files("Bolt/Runner"), QStringList{"Other.bin"});
    QCOMPARE(w.home.Files("elsewhere"), QStringList{"x.bin"});
    QVERIFY((Settings().dwGlobalOpts & OPT_ALL_DATS) == 0);
    // The run's summary is in pane 0, whole in its tooltip however narrow the pane is.
    QVERIFY(w.frame->PaneText(0).startsWith(QStringLiteral("Rename of ")));
    QCOMPARE(w.frame->findChild<QLabel*>(QStringLiteral("pane0"))->toolTip(), w.frame->PaneText(0));
    // The list is empty, and no system is selected, until a system is chosen; a click on the
    // one chosen before loads it. The tree counts what every system has now, as the run left it.
    QCOMPARE(w.frame->FileView()->Model()->rowCount(), 0);
    QCOMPARE(w.frame->PaneText(3), QString());
    CSystemView* tree = w.frame->SystemView();
    QVERIFY(!tree->selectionModel()->hasSelection());
    QCOMPARE(tree->SelectedNumber(), 0);
    QStandardItem* acme = tree->Model()->item(0)->child(0);
    QStandardItem* bolt = tree->Model()->item(1)->child(0);
    QCOMPARE(acme->data(CSystemView::HaveRole).toULongLong(), 1ULL);
    QCOMPARE(acme->data(CSystemView::TotalRole).toULongLong(), 2ULL);
    QCOMPARE(bolt->toolTip(), QStringLiteral("Bolt Runner  [1.0]\n1 of 1 files"));
    w.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.frame.get()));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(acme->index()).center());
    QCOMPARE(tree->SelectedNumber(), 1);
    QCOMPARE(w.frame->PaneText(4), QStringLiteral("1 of 2 files"));
    QCOMPARE(acme->data(CSystemView::HaveRole).toULongLong(), 1ULL);
}

// The "All" runs load every system and rename on a worker thread while the window may change the
// settings: the run keeps to the settings of the moment it started, and leaves the window's as
// the window left them. The change comes while the run waits for another run's lock, before it
// has loaded anything or looked at its folder. (Also run under ThreadSanitizer: the worker reads
// nothing of the settings record.)
void RunsTest::allRunsKeepToTheSettingsTheyStartedWith()
{
    RunWindow w(RenamingIni("RenameDir=in/\r\n"));
    WriteFilesOfTwoSystems(w.home, "in/");
    QVERIFY(w.Open());
    const std::string keyBefore = Settings().szSystemKey;
    AdvisoryLock other;
    QCOMPARE(other.Lock(w.home.Path(), false), 0);
    w.Trigger(CMainFrame::IdRenameAll, "in");
    QTRY_VERIFY(w.frame->PaneText(0).startsWith(QStringLiteral("Another Karvo run is working")));
    // The settings record never says "all systems": that is the run's own option.
    QVERIFY((Settings().dwGlobalOpts & OPT_ALL_DATS) == 0);
    // Another incoming folder, another folder pattern, scanning instead of renaming.
    const std::string elsewhere = w.home.Path() + "elsewhere/";
    SetText(Settings().szIncomingDir, elsewhere);
    SetText(Settings().szDefaultPattern, "%tmoved/%s/");
    Settings().dwGlobalOpts &= ~OPT_SCAN_RENAMES;
    other.Unlock();
    QVERIFY(w.Wait());
    QCOMPARE(w.home.Files("Acme/Blaster"), QStringList{"Title 1.bin"});
    QCOMPARE(w.home.Files("Bolt/Runner"), QStringList{"Other.bin"});
    QCOMPARE(w.home.Files("in"), QStringList());
    QCOMPARE(w.home.Files("elsewhere"), QStringList{"x.bin"});
    QVERIFY(!w.home.Exists("moved"));
    // The window's settings are as the window left them; the systems the run loaded left
    // nothing in them.
    QCOMPARE(std::string(Settings().szIncomingDir), elsewhere);
    QCOMPARE(std::string(Settings().szDefaultPattern), std::string("%tmoved/%s/"));
    QVERIFY((Settings().dwGlobalOpts & (OPT_SCAN_RENAMES | OPT_ALL_DATS)) == 0);
    QCOMPARE(std::string(Settings().szSystemKey), keyBefore);
}

// An "All" run builds a catalogue of its own and loads every system into a database of its own:
// while it waits for another run's lock, and while it asks "Full rebuild?" with every system
// loaded, the window's loaded system, the process-wide catalogue and the tree are as they were,
// and the list still shows the loaded system. After the run the catalogue and the tree are still
// as they were, and the list is empty until a system is chosen. The run's catalogue is built as
// the run starts: a system added to the container since the tree was filled is rebuilt as well.
void RunsTest::allRunsLeaveTheWindowsDatabaseAndCatalogueAlone()
{
    RunWindow w(RenamingIni("RenameDir=in/\r\n"));
    std::vector<KdbEntry> acme = NumberedEntries(2);
    std::vector<KdbEntry> bolt = NumberedEntries(1);
    bolt[0].name = "Other";
    bolt[0].files[0] = {"other.bin", "the other system's file\n"};
    const std::pair<std::string, std::string> acmeMember{"Acme Blaster", KdbText("Acme", acme)};
    const std::pair<std::string, std::string> boltMember{"Bolt Runner", KdbText("Bolt", bolt)};
    w.home.Write("karvo.kdb", ZipArchive({acmeMember, boltMember}));
    w.home.Write("in/a.zip", ZipArchive({{"x.bin", acme[1].files[0].second}}));
    w.home.Write("in/o.zip", ZipArchive({{"y.bin", bolt[0].files[0].second}}));
    QVERIFY(w.Open());
    w.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.frame.get()));
    const WindowState before = StateOf(*w.frame);
    QCOMPARE(before.entries, (QStringList{"Title 0 0/1", "Title 1 0/1"}));
    QCOMPARE(before.catalogue, (QStringList{"Acme Blaster", "Bolt Runner"}));
    std::vector<KdbEntry> cole = NumberedEntries(1);
    cole[0].name = "Third";
    cole[0].files[0] = {"third.bin", "the third system's file\n"};
    w.home.Write("karvo.kdb",
                 ZipArchive({acmeMember, boltMember, {"Cole Crusher", KdbText("Cole", cole)}}));
    w.home.Write("in/t.zip", ZipArchive({{"z.bin", cole[0].files[0].second}}));
    const auto same = [&before](const WindowState& now)
    {
        return now.entries == before.entries && now.catalogue == before.catalogue &&
               now.catalogueTexts == before.catalogueTexts && now.tree == before.tree;
    };
    bool sameWhileAsked = false;
    int rowsWhileAsked = -1;
    QString statusWhileAsked;
    bool screensWhileAsked = false;
    w.prompts->whileAsking = [&]
    {
        sameWhileAsked = same(StateOf(*w.frame));
        rowsWhileAsked = w.frame->FileView()->Model()->rowCount();
        statusWhileAsked = w.frame->PaneText(0);
        QDir().mkpath(ScreensDir());
        QProgressDialog* dialog = w.frame->Runs().Dialog();
        screensWhileAsked =
            w.frame->grab().save(ScreensDir() + QStringLiteral("/all_run_asking.png")) &&
            dialog != nullptr &&
            dialog->grab().save(ScreensDir() + QStringLiteral("/all_run_dialog.png"));
    };
    AdvisoryLock other;
    QCOMPARE(other.Lock(w.home.Path(), false), 0);
    w.Trigger(CMainFrame::IdRebuildAll, "in", {QMessageBox::No});
    QTRY_VERIFY(w.frame->PaneText(0).startsWith(QStringLiteral("Another Karvo run is working")));
    QVERIFY(same(StateOf(*w.frame)));
    QCOMPARE(w.frame->FileView()->Model()->rowCount(), 2);
    other.Unlock();
    QVERIFY(w.Wait());
    QCOMPARE(w.prompts->asked, QStringList{QStringLiteral("Full rebuild?")});
    QVERIFY(sameWhileAsked);
    QCOMPARE(rowsWhileAsked, 2);
    // The wait for the other run is over long before the question: pane 0 names the run again.
    QCOMPARE(statusWhileAsked, QStringLiteral("Rebuild All of in/ ..."));
    QVERIFY(screensWhileAsked);
    // Every system of the container as it is now was rebuilt.
    QCOMPARE(w.Last().handled, 3u);
    QCOMPARE(w.home.Files("Acme/Blaster"), QStringList{"Title 1.zip"});
    QCOMPARE(w.home.Files("Bolt/Runner"), QStringList{"Other.zip"});
    QCOMPARE(w.home.Files("Cole/Crusher"), QStringList{"Third.zip"});
    QCOMPARE(w.home.Files("in"), QStringList());
    QVERIFY(w.home.Exists("Reports/Cole Crusher_have.txt"));
    // The catalogue and the tree are the window's as before; the list is empty (the run changed
    // what every system has) until a system is chosen.
    const WindowState after = StateOf(*w.frame);
    QCOMPARE(after.catalogue, before.catalogue);
    QVERIFY(after.catalogueTexts == before.catalogueTexts);
    QCOMPARE(after.tree, before.tree);
    QCOMPARE(after.entries, QStringList());
    QCOMPARE(w.frame->FileView()->Model()->rowCount(), 0);
    QCOMPARE(w.frame->PaneText(1), QStringLiteral("Systems: 2"));
    // The tree counts what the run left of each of its systems.
    QStandardItem* acmeItem = w.frame->SystemView()->Model()->item(0)->child(0);
    QCOMPARE(acmeItem->toolTip(), QStringLiteral("Acme Blaster  [1.0]\n1 of 2 files"));
    // Nor is any system selected in the tree, or named in the title.
    CSystemView* tree = w.frame->SystemView();
    QVERIFY(!tree->selectionModel()->hasSelection());
    QVERIFY(!tree->currentIndex().isValid());
    QVERIFY(!w.frame->windowTitle().contains(QStringLiteral("Acme")));
    QVERIFY(w.frame->grab().save(ScreensDir() + QStringLiteral("/all_run_done.png")));
    // A click on the system chosen before loads it with what the run found.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(acmeItem->index()).center());
    QCOMPARE(StateOf(*w.frame).entries, (QStringList{"Title 0 0/1", "Title 1 1/1"}));
}

void RunsTest::cancelStopsEveryRun_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name"); // as the status bar names the command
    QTest::newRow("rename") << static_cast<int>(RunKind::Rename) << "Rename / Scan";
    QTest::newRow("rebuild") << static_cast<int>(RunKind::Rebuild) << "Rebuild sets";
    QTest::newRow("rename all") << static_cast<int>(RunKind::RenameAll) << "Rename All";
    QTest::newRow("rebuild all") << static_cast<int>(RunKind::RebuildAll) << "Rebuild All";
}

void RunsTest::cancelStopsEveryRun()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    const auto run = static_cast<RunKind>(kind);
    const bool rebuild = run == RunKind::Rebuild || run == RunKind::RebuildAll;
    const bool all = run == RunKind::RenameAll || run == RunKind::RebuildAll;
    constexpr unsigned kFiles = 2000;
    constexpr int kHeldAt = 50;
    const GatedFileOps gated(kHeldAt); // made before the window, it outlives the window's run
    RunWindow w(RenamingIni("RenameDir=in/\r\n"));
    // A second system, so that the "All" runs have more than one to load.
    std::vector<KdbEntry> entries = WriteTwoSystems(w.home, kFiles);
    entries.pop_back();
    // A rebuild gathers zip members; a rename takes the plain files.
    std::vector<std::string> sources(kFiles);
    for (unsigned i = 0; i < kFiles; ++i)
    {
        const std::string& content = entries[i].files[0].second;
        const std::string file = "f" + std::to_string(i) + (rebuild ? ".zip" : ".bin");
        sources[i] = rebuild ? ZipArchive({{"x.bin", content}}) : content;
        w.home.Write("in/" + file, sources[i]);
    }
    Settings().dwGlobalOpts |= OPT_PROGRESS;
    QVERIFY(w.Open());
    w.frame->show();
    const CMainFrame::Command command = run == RunKind::Rename    ? CMainFrame::IdRename
                                        : run == RunKind::Rebuild ? CMainFrame::IdRebuild
                                        : all && rebuild          ? CMainFrame::IdRebuildAll
                                                                  : CMainFrame::IdRenameAll;
    w.Trigger(command, "in", {rebuild ? QMessageBox::No : QMessageBox::Yes});
    QProgressDialog* dialog = w.frame->Runs().Dialog();
    QVERIFY(dialog != nullptr);
    // The run is held in the middle of file 50; the dialog has followed it there.
    QTRY_VERIFY_WITH_TIMEOUT(s_gate.Held(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->value() >= kHeldAt / 2, 20000);
    QCOMPARE(dialog->maximum(), static_cast<int>(kFiles));
    if (run == RunKind::Rename)
    {
        QDir().mkpath(ScreensDir());
        QVERIFY(w.frame->grab().save(ScreensDir() + QStringLiteral("/run_window.png")));
        QVERIFY(dialog->grab().save(ScreensDir() + QStringLiteral("/progress_dialog.png")));
    }
    w.frame->Runs().Cancel();
    QCOMPARE(dialog->labelText(), QStringLiteral("Stopping after the file in hand..."));
    s_gate.Open();
    QVERIFY(w.Wait());
    const RunResult result = w.Last();
    QVERIFY(result.ran);
    QVERIFY(result.stopped);
    // The file in hand was finished, nothing after it was looked at.
    QCOMPARE(result.handled, static_cast<unsigned>(kHeldAt));
    QCOMPARE(result.handled + result.skipped, kFiles);
    // Every file is whole and in exactly one place: still incoming, or under its standard name.
    // The have list names exactly the entries that were placed.
    const QStringList left = w.home.Files("in");
    const QStringList placed = w.home.Files("Acme/Blaster");
    QCOMPARE(left.size() + placed.size(), static_cast<qsizetype>(kFiles));
    QCOMPARE(placed.size(), static_cast<qsizetype>(result.handled));
    const std::string have = w.home.Read("Reports/Acme Blaster_have.txt");
    for (unsigned i = 0; i < kFiles; ++i)
    {
        const std::string source = "in/f" + std::to_string(i) + (rebuild ? ".zip" : ".bin");
        const std::string target = "Acme/Blaster/" + entries[i].name + (rebuild ? ".zip" : ".bin");
        const bool moved = w.home.Exists(target);
        QVERIFY2(moved != w.home.Exists(source), source.c_str());
        QCOMPARE(have.find("\n" + entries[i].name + "\r\n") != std::string::npos, moved);
        if (!moved)
        {
            QVERIFY(w.home.Read(source) == sources[i]);
        }
        else if (rebuild)
        {
            const std::string built = w.home.Read(target);
            QVERIFY(EndsAsZip(built));
            QVERIFY(built.find(entries[i].files[0].second) != std::string::npos);
        }
        else
        {
            QVERIFY(w.home.Read(target) == sources[i]);
        }
    }
    // The status bar says how far the run got.
    if (!all)
    {
        QCOMPARE(w.frame->PaneText(4),
                 QStringLiteral("%1 of %2 files").arg(placed.size()).arg(kFiles));
    }
    QCOMPARE(w.frame->PaneText(0), QStringLiteral("%1 stopped: %2 files handled, %3 not looked at.")
                                       .arg(name)
                                       .arg(result.handled)
                                       .arg(result.skipped));
}

void RunsTest::messagesOfARunAreShownOnTheWindowThread()
{
    RunWindow w(RenamingIni("RenameDir=in/\r\n"));
    const std::vector<KdbEntry> entries = NumberedEntries(2);
    w.home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", entries)}}));
    // The second system of the catalogue does not load: the run says so with message 23.
    w.home.Write("_Dat/Broken.dat", "this is no dat file\n");
    w.home.Write("in/a.bin", entries[1].files[0].second);
    QVERIFY(w.Open());
    // The box stays open until the run has ended: the run goes on without waiting for it.
    bool endedBehindTheBox = false;
    w.prompts->whileInforming = [&]
    { endedBehindTheBox = QTest::qWaitFor([&] { return !w.frame->Runs().Running(); }, 10000); };
    w.Trigger(CMainFrame::IdRenameAll, "in");
    QVERIFY(w.Wait());
    QTRY_VERIFY(!w.prompts->informed.isEmpty());
    QVERIFY(w.prompts->informed.contains(QStringLiteral("Err: Failed to load data index 2")));
    QVERIFY(endedBehindTheBox);
    QCOMPARE(w.prompts->offThread, 0);
    // The systems before it were renamed against all the same.
    QCOMPARE(w.home.Files("Acme/Blaster"), QStringList{"Title 1.bin"});
    QVERIFY(w.home.Read("karvo.log").find(w.prompts->informed.last().toStdString()) !=
            std::string::npos);
}

// Records what reaches the process-wide outlets.
class OutletRecorder final : public MessageOutlet, public StatusOutlet, public ProgressOutlet
{
public:
    OutletRecorder()
        : m_message(SetMessageOutlet(this)), m_status(SetStatusOutlet(this)),
          m_progress(SetProgressOutlet(this))
    {
    }
    ~OutletRecorder() override
    {
        (void)SetMessageOutlet(m_message);
        (void)SetStatusOutlet(m_status);
        (void)SetProgressOutlet(m_progress);
    }
    OutletRecorder(const OutletRecorder&) = delete;
    OutletRecorder& operator=(const OutletRecorder&) = delete;

    void Show(std::string_view text) override { shown << QString::fromUtf8(text); }
    void Start(std::uint64_t, std::uint64_t) override { shown << QStringLiteral("progress"); }
    void Advance(std::uint64_t) override { shown << QStringLiteral("progress"); }
    void Finish() override {}

    QStringList shown;

private:
    MessageOutlet* m_message;
    StatusOutlet* m_status;
    ProgressOutlet* m_progress;
};

// A system that fails to load when the tree selects it, and an "All" run whose incoming folder
// cannot be opened: both say so through the window's own sinks (shown and logged as a run's
// messages are), and nothing goes to the process-wide outlets.
void RunsTest::loadsAndFoldersReportToTheWindowNotTheOutlets()
{
    RunWindow w(RenamingIni("RenameDir=missing/\r\n"));
    w.home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", NumberedEntries(2))},
                                          {"Acme Broken", "KDBvs: 9z\r\nMnftr: Acme\r\n"}}));
    QVERIFY(w.Open());
    const OutletRecorder outlets;
    const qsizetype before = w.prompts->informed.size();
    QVERIFY(w.frame->SystemView()->SelectSystem(2));
    QCOMPARE(w.frame->FileView()->Model()->rowCount(), 0);
    const QString loadMessage = QStringLiteral("Err: KDB version 9z incompatible!");
    QTRY_COMPARE(w.prompts->informed.mid(before),
                 (QStringList{loadMessage, QStringLiteral("Err: Database type unsupported!")}));
    // Nothing in the status bar speaks of the system loaded before.
    QCOMPARE(w.frame->PaneText(2), QStringLiteral("Entries: 0"));
    QCOMPARE(w.frame->PaneText(4), QString());
    w.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.frame.get()));
    QDir().mkpath(ScreensDir());
    QVERIFY(w.frame->grab().save(ScreensDir() + QStringLiteral("/load_failed.png")));
    w.Trigger(CMainFrame::IdRenameAll, "");
    QVERIFY(w.Wait());
    // The incoming folder as Karvo.ini names it: relative to the home folder.
    const QString folderMessage =
        QStringLiteral("Err: Cannot open folder [missing/]: No such file or directory");
    QTRY_COMPARE(w.prompts->informed.last(), folderMessage);
    QVERIFY(!w.Last().ran);
    // The status bar no longer says the run is going.
    QCOMPARE(w.frame->PaneText(0), QStringLiteral("Ready"));
    QVERIFY(w.frame->grab().save(ScreensDir() + QStringLiteral("/all_run_not_run.png")));
    QCOMPARE(w.prompts->offThread, 0);
    QCOMPARE(outlets.shown, QStringList());
    // Both are in the log, as a run's messages are.
    const std::string log = w.home.Read("karvo.log");
    QVERIFY(log.find(loadMessage.toStdString()) != std::string::npos);
    QVERIFY(log.find(folderMessage.toStdString() + "\r\n") != std::string::npos);
}

void RunsTest::aRunWaitsForAnotherOnTheHomeFolder()
{
    RunWindow w;
    WriteTwoEntries(w.home);
    QVERIFY(w.Open());
    // Another run (a batch in a terminal) holds the home folder.
    AdvisoryLock other;
    QCOMPARE(other.Lock(w.home.Path(), false), 0);
    const QString waiting = QStringLiteral("Another Karvo run is working in ");
    // Cancelled while it waits, the run does nothing.
    w.Trigger(CMainFrame::IdRename, "in", {QMessageBox::Yes});
    QTRY_VERIFY(w.frame->PaneText(0).startsWith(waiting));
    w.frame->Runs().Cancel();
    QVERIFY(w.Wait());
    QVERIFY(w.Last().stopped);
    QCOMPARE(w.home.Files("in"), QStringList{"a.bin"});
    // The next one runs once the other run has ended, and pane 0 says what it does again.
    const GatedFileOps gated(1);
    w.Trigger(CMainFrame::IdRename, "in", {QMessageBox::Yes});
    QTRY_VERIFY(w.frame->PaneText(0).startsWith(waiting));
    QTest::qWait(300);
    QCOMPARE(w.home.Files("in"), QStringList{"a.bin"});
    other.Unlock();
    QTRY_VERIFY(s_gate.Held());
    QTRY_COMPARE(w.frame->PaneText(0),
                 QStringLiteral("Rename / Scan of %1 ...").arg(w.Folder("in/")));
    s_gate.Open();
    QVERIFY(w.Wait());
    QCOMPARE(w.ended->count(), 2);
    QCOMPARE(w.home.Files("Acme/Blaster"), QStringList{"Title 0.bin"});
}

void RunsTest::updateDatabaseReplacesAContainerMember()
{
    RunWindow w;
    w.home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", NumberedEntries(2))},
                                          {"Bolt Runner", KdbText("Bolt", NumberedEntries(3))}}));
    w.home.Write("update.udb", ZipArchive({{"Acme Blaster", KdbText("Acme", NumberedEntries(7))}}));
    QVERIFY(w.Open());
    QCOMPARE(w.frame->PaneText(2), QStringLiteral("Entries: 2"));
    w.prompts->openFiles.push_back({w.Folder("update.udb")});
    w.Trigger(CMainFrame::IdUpdateDatabase, nullptr);
    QVERIFY(!w.home.Exists("update.udb"));
    QCOMPARE(w.frame->PaneText(1), QStringLiteral("Systems: 2"));
    QCOMPARE(w.frame->PaneText(0), QStringLiteral("1 of 1 update files merged into karvo.kdb"));
    // The system loaded before loads again from the new container.
    QCOMPARE(w.frame->PaneText(2), QStringLiteral("Entries: 7"));
    // The updated member now comes after the others.
    QVERIFY(w.frame->SystemView()->SelectSystem(1));
    QCOMPARE(w.frame->PaneText(2), QStringLiteral("Entries: 3"));
}

void RunsTest::saveAsTextWritesEveryName()
{
    RunWindow w;
    std::vector<KdbEntry> entries = NumberedEntries(3);
    entries[1].flags = "a";
    w.home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", entries)}}));
    QVERIFY(w.Open());
    // Hidden entries are listed too.
    w.Trigger(CMainFrame::IdShowFirst, nullptr);
    QCOMPARE(w.frame->PaneText(3), QStringLiteral("Entries Displayed: 2"));
    w.prompts->saveFiles.push_back(w.Folder("list.txt"));
    w.Trigger(CMainFrame::IdSaveAsText, nullptr);
    const std::string text = w.home.Read("list.txt");
    QVERIFY(text.rfind("KARVO File listing\r\nBlaster, 3 Files\r\n", 0) == 0);
    QVERIFY(text.find("\r\n\r\nTitle 0\r\nTitle 1 [a]\r\nTitle 2\r\n") != std::string::npos);
    QCOMPARE(w.frame->PaneText(0), QStringLiteral("3 files saved to %1").arg(w.Folder("list.txt")));
    // A file that cannot be written is said, and nothing else changes.
    w.prompts->saveFiles.push_back(w.Folder("no/such/folder/list.txt"));
    w.Trigger(CMainFrame::IdSaveAsText, nullptr);
    QCOMPARE(w.prompts->informed.size(), 1);
    QVERIFY(w.prompts->informed[0].startsWith(QStringLiteral("Cannot write")));
}

QTEST_MAIN(RunsTest)
#include "runs_test.moc"
