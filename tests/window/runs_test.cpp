// The Tools commands started from the menus on a test home folder: rename, rebuild, the "All"
// commands, a run stopped from its progress dialog, the database update and the listing saved
// as text. Results are checked on disk and in the list.

#include "platform/file_ops.h"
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

QString Folder(const TempHome& home, const char* relative)
{
    return QString::fromStdString(home.Path()) + QString::fromUtf8(relative);
}

// A frame on `home` with system 1 loaded; the prompts stay reachable through `prompts`.
std::unique_ptr<CMainFrame> FrameWithSystem(ScriptedPrompts*& prompts)
{
    prompts = new ScriptedPrompts;
    auto frame = std::make_unique<CMainFrame>(std::unique_ptr<Prompts>(prompts));
    frame->Start(false);
    if (!frame->SystemView()->SelectSystem(1))
    {
        return nullptr;
    }
    return frame;
}

// A frame on `home` with system 1 loaded: "Acme Blaster" of two entries, the first one's file
// in in/a.bin.
std::unique_ptr<CMainFrame> FrameWithTwoEntries(const TempHome& home, ScriptedPrompts*& prompts)
{
    const std::vector<KdbEntry> entries = NumberedEntries(2);
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", entries)}}));
    home.Write("in/a.bin", entries[0].files[0].second);
    home.LoadSettings();
    return FrameWithSystem(prompts);
}

bool WaitForRun(CMainFrame& frame, QSignalSpy& ended)
{
    return !frame.Runs().Running() || ended.wait(kRunTimeout);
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

} // namespace

class RunsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void renameMovesFilesAndShowsThemPresent();
    void cancelAtTheQuestionRunsNothing();
    void answeringNoEmptiesTheHaveList();
    void rebuildGathersASetIntoOneArchive();
    void renameAllWorksOnTheIncomingFolder();
    void cancelStopsEveryRun_data();
    void cancelStopsEveryRun();
    void messagesOfARunAreShownOnTheWindowThread();
    void aRunWaitsForAnotherOnTheHomeFolder();
    void updateDatabaseReplacesAContainerMember();
    void saveAsTextWritesEveryName();
};

void RunsTest::renameMovesFilesAndShowsThemPresent()
{
    TempHome home(RenamingIni());
    const std::vector<KdbEntry> entries = NumberedEntries(3);
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", entries)}}));
    home.Write("in/a.bin", entries[0].files[0].second);
    home.Write("in/b.bin", entries[2].files[0].second);
    home.Write("in/junk.bin", "nobody knows this");
    home.LoadSettings();
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithSystem(prompts);
    QVERIFY(frame != nullptr);
    QSignalSpy ended(frame.get(), &CMainFrame::RunEnded);
    prompts->folders.push_back(Folder(home, "in"));
    prompts->answers.push_back(QMessageBox::Yes);
    frame->Action(CMainFrame::IdRename)->trigger();
    QVERIFY(WaitForRun(*frame, ended));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(prompts->asked.size(), 1);
    QVERIFY(prompts->asked[0].startsWith(QStringLiteral("KARVO can detect duplicate files")));
    // The browser started in the home folder (no incoming folder is set), without its "/".
    QString start = QString::fromStdString(home.Path());
    start.chop(1);
    QCOMPARE(prompts->browseStarts, QStringList{start});
    QCOMPARE(home.Files("Acme/Blaster"), (QStringList{"Title 0.bin", "Title 2.bin"}));
    QCOMPARE(home.Files("in"), QStringList{"junk.bin"});
    QVERIFY(home.Exists("Reports/Acme Blaster_have.txt"));
    // The list shows the new state: two entries present, one missing.
    CFileListModel* list = frame->FileView()->Model();
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(frame->PaneText(4), QStringLiteral("2 of 3 files"));
    QStandardItem* item = frame->SystemView()->Model()->item(0)->child(0);
    QCOMPARE(item->data(CSystemView::HaveRole).toULongLong(), 2ULL);
    QCOMPARE(item->toolTip(), QStringLiteral("Acme Blaster  [1.0]\n2 of 3 files"));
    QCOMPARE(frame->PaneText(0), QStringLiteral("Rename / Scan: 3 files handled."));
    // A second run starts the browser where the first one went.
    prompts->folders.push_back(QString());
    frame->Action(CMainFrame::IdRename)->trigger();
    QCOMPARE(prompts->browseStarts.last(), Folder(home, "in"));
    QCOMPARE(ended.count(), 1);
}

void RunsTest::cancelAtTheQuestionRunsNothing()
{
    TempHome home(RenamingIni());
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithTwoEntries(home, prompts);
    QVERIFY(frame != nullptr);
    QSignalSpy ended(frame.get(), &CMainFrame::RunEnded);
    prompts->folders.push_back(Folder(home, "in"));
    prompts->answers.push_back(QMessageBox::Cancel);
    frame->Action(CMainFrame::IdRename)->trigger();
    QVERIFY(!frame->Runs().Running());
    QCOMPARE(ended.count(), 0);
    QCOMPARE(home.Files("in"), QStringList{"a.bin"});
    // A cancelled browser runs nothing either and keeps the remembered folder.
    frame->Action(CMainFrame::IdRebuild)->trigger();
    QCOMPARE(ended.count(), 0);
    QCOMPARE(frame->RememberedFolder(), Folder(home, "in"));
}

void RunsTest::answeringNoEmptiesTheHaveList()
{
    TempHome home(RenamingIni());
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithTwoEntries(home, prompts);
    QVERIFY(frame != nullptr);
    QSignalSpy ended(frame.get(), &CMainFrame::RunEnded);
    prompts->folders.push_back(Folder(home, "in"));
    prompts->answers.push_back(QMessageBox::Yes);
    frame->Action(CMainFrame::IdRename)->trigger();
    QVERIFY(WaitForRun(*frame, ended));
    QCOMPARE(frame->PaneText(4), QStringLiteral("1 of 2 files"));
    // Answered No, the second run over an empty folder forgets what the first one found.
    prompts->folders.push_back(Folder(home, "in"));
    prompts->answers.push_back(QMessageBox::No);
    frame->Action(CMainFrame::IdRename)->trigger();
    QVERIFY(WaitForRun(*frame, ended));
    QCOMPARE(ended.count(), 2);
    QCOMPARE(frame->PaneText(4), QStringLiteral("0 of 2 files"));
}

void RunsTest::rebuildGathersASetIntoOneArchive()
{
    TempHome home(RenamingIni());
    KdbEntry set;
    set.name = "Twin Set";
    set.files = {{"Twin Set (Disk 1).bin", "first disk of the set\n"},
                 {"Twin Set (Disk 2).bin", "second disk of the set\n"}};
    home.Write("karvo.kdb",
               ZipArchive({{"Acme Blaster", KdbText("Acme", {set}, "Karvo tests", true)}}));
    home.Write("in/one.zip", ZipArchive({{"d1.bin", set.files[0].second}}));
    home.Write("in/two.zip", ZipArchive({{"d2.bin", set.files[1].second}}));
    home.LoadSettings();
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithSystem(prompts);
    QVERIFY(frame != nullptr);
    QSignalSpy ended(frame.get(), &CMainFrame::RunEnded);
    prompts->folders.push_back(Folder(home, "in"));
    prompts->answers.push_back(QMessageBox::No); // "Full rebuild?", asked by the run itself
    frame->Action(CMainFrame::IdRebuild)->trigger();
    QVERIFY(WaitForRun(*frame, ended));
    QCOMPARE(prompts->asked, QStringList{QStringLiteral("Full rebuild?")});
    QCOMPARE(home.Files("Acme/Blaster"), QStringList{"Twin Set.zip"});
    QCOMPARE(home.Files("in"), QStringList());
    QCOMPARE(frame->PaneText(4), QStringLiteral("2 of 2 files"));
    const RunResult result = ended.last().first().value<RunResult>();
    QCOMPARE(result.handled, 2u);
}

void RunsTest::renameAllWorksOnTheIncomingFolder()
{
    TempHome home(RenamingIni("RenameDir=incoming/\r\n"));
    const std::vector<KdbEntry> first = NumberedEntries(2);
    std::vector<KdbEntry> second = NumberedEntries(1);
    second[0].name = "Other";
    second[0].files[0] = {"other.bin", "the other system's file\n"};
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", first)},
                                        {"Bolt Runner", KdbText("Bolt", second)}}));
    home.Write("incoming/a.bin", first[1].files[0].second);
    home.Write("incoming/o.bin", second[0].files[0].second);
    home.Write("elsewhere/x.bin", first[0].files[0].second);
    home.LoadSettings();
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithSystem(prompts);
    QVERIFY(frame != nullptr);
    QSignalSpy ended(frame.get(), &CMainFrame::RunEnded);
    // The browser's answer decides that the command runs, not where.
    prompts->folders.push_back(Folder(home, "elsewhere"));
    frame->Action(CMainFrame::IdRenameAll)->trigger();
    QVERIFY(WaitForRun(*frame, ended));
    QCOMPARE(home.Files("Acme/Blaster"), QStringList{"Title 1.bin"});
    QCOMPARE(home.Files("Bolt/Runner"), QStringList{"Other.bin"});
    QCOMPARE(home.Files("elsewhere"), QStringList{"x.bin"});
    QVERIFY((Settings().dwGlobalOpts & OPT_ALL_DATS) == 0);
    // The run's summary is in pane 0, whole in its tooltip however narrow the pane is.
    QVERIFY(frame->PaneText(0).startsWith(QStringLiteral("Rename of ")));
    QCOMPARE(frame->findChild<QLabel*>(QStringLiteral("pane0"))->toolTip(), frame->PaneText(0));
    // The list is empty until a system is chosen; a click on the one chosen before loads it.
    // The tree's count of it is gone until then: the run changed it unseen.
    QCOMPARE(frame->FileView()->Model()->rowCount(), 0);
    QCOMPARE(frame->PaneText(3), QString());
    QStandardItem* acme = frame->SystemView()->Model()->item(0)->child(0);
    QVERIFY(!acme->data(CSystemView::HaveRole).isValid());
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    CSystemView* tree = frame->SystemView();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(tree->currentIndex()).center());
    QCOMPARE(frame->PaneText(4), QStringLiteral("1 of 2 files"));
    QCOMPARE(acme->data(CSystemView::HaveRole).toULongLong(), 1ULL);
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
    TempHome home(RenamingIni("RenameDir=in/\r\n"));
    const std::vector<KdbEntry> entries = NumberedEntries(kFiles);
    // A second system, so that the "All" runs have more than one to load.
    std::vector<KdbEntry> other = NumberedEntries(1);
    other[0].name = "Other";
    other[0].files[0] = {"other.bin", "the other system's file\n"};
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", entries)},
                                        {"Bolt Runner", KdbText("Bolt", other)}}));
    // A rebuild gathers zip members; a rename takes the plain files.
    std::vector<std::string> sources(kFiles);
    for (unsigned i = 0; i < kFiles; ++i)
    {
        const std::string& content = entries[i].files[0].second;
        const std::string file = "f" + std::to_string(i) + (rebuild ? ".zip" : ".bin");
        sources[i] = rebuild ? ZipArchive({{"x.bin", content}}) : content;
        home.Write("in/" + file, sources[i]);
    }
    home.LoadSettings();
    Settings().dwGlobalOpts |= OPT_PROGRESS;
    const GatedFileOps gated(kHeldAt);
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithSystem(prompts);
    QVERIFY(frame != nullptr);
    frame->show();
    QSignalSpy ended(frame.get(), &CMainFrame::RunEnded);
    prompts->folders.push_back(Folder(home, "in"));
    prompts->answers.push_back(rebuild ? QMessageBox::No : QMessageBox::Yes);
    const CMainFrame::Command command = run == RunKind::Rename    ? CMainFrame::IdRename
                                        : run == RunKind::Rebuild ? CMainFrame::IdRebuild
                                        : all && rebuild          ? CMainFrame::IdRebuildAll
                                                                  : CMainFrame::IdRenameAll;
    frame->Action(command)->trigger();
    QProgressDialog* dialog = frame->Runs().Dialog();
    QVERIFY(dialog != nullptr);
    // The run is held in the middle of file 50; the dialog has followed it there.
    QTRY_VERIFY_WITH_TIMEOUT(s_gate.Held(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->value() >= kHeldAt / 2, 20000);
    QCOMPARE(dialog->maximum(), static_cast<int>(kFiles));
    if (run == RunKind::Rename)
    {
        QDir().mkpath(ScreensDir());
        QVERIFY(frame->grab().save(ScreensDir() + QStringLiteral("/run_window.png")));
        QVERIFY(dialog->grab().save(ScreensDir() + QStringLiteral("/progress_dialog.png")));
    }
    frame->Runs().Cancel();
    QCOMPARE(dialog->labelText(), QStringLiteral("Stopping after the file in hand..."));
    s_gate.Open();
    QVERIFY(WaitForRun(*frame, ended));
    const RunResult result = ended.last().first().value<RunResult>();
    QVERIFY(result.ran);
    QVERIFY(result.stopped);
    // The file in hand was finished, nothing after it was looked at.
    QCOMPARE(result.handled, static_cast<unsigned>(kHeldAt));
    QCOMPARE(result.handled + result.skipped, kFiles);
    // Every file is whole and in exactly one place: still incoming, or under its standard name.
    // The have list names exactly the entries that were placed.
    const QStringList left = home.Files("in");
    const QStringList placed = home.Files("Acme/Blaster");
    QCOMPARE(left.size() + placed.size(), static_cast<qsizetype>(kFiles));
    QCOMPARE(placed.size(), static_cast<qsizetype>(result.handled));
    const std::string have = home.Read("Reports/Acme Blaster_have.txt");
    for (unsigned i = 0; i < kFiles; ++i)
    {
        const std::string source = "in/f" + std::to_string(i) + (rebuild ? ".zip" : ".bin");
        const std::string target = "Acme/Blaster/" + entries[i].name + (rebuild ? ".zip" : ".bin");
        const bool moved = home.Exists(target);
        QVERIFY2(moved != home.Exists(source), source.c_str());
        QCOMPARE(have.find("\n" + entries[i].name + "\r\n") != std::string::npos, moved);
        if (!moved)
        {
            QVERIFY(home.Read(source) == sources[i]);
        }
        else if (rebuild)
        {
            const std::string built = home.Read(target);
            QVERIFY(EndsAsZip(built));
            QVERIFY(built.find(entries[i].files[0].second) != std::string::npos);
        }
        else
        {
            QVERIFY(home.Read(target) == sources[i]);
        }
    }
    // The status bar says how far the run got.
    if (!all)
    {
        QCOMPARE(frame->PaneText(4),
                 QStringLiteral("%1 of %2 files").arg(placed.size()).arg(kFiles));
    }
    QCOMPARE(frame->PaneText(0), QStringLiteral("%1 stopped: %2 files handled, %3 not looked at.")
                                     .arg(name)
                                     .arg(result.handled)
                                     .arg(result.skipped));
}

void RunsTest::messagesOfARunAreShownOnTheWindowThread()
{
    TempHome home(RenamingIni("RenameDir=in/\r\n"));
    const std::vector<KdbEntry> entries = NumberedEntries(2);
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", entries)}}));
    // The second system of the catalogue does not load: the run says so with message 23.
    home.Write("_Dat/Broken.dat", "this is no dat file\n");
    home.Write("in/a.bin", entries[1].files[0].second);
    home.LoadSettings();
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithSystem(prompts);
    QVERIFY(frame != nullptr);
    QSignalSpy ended(frame.get(), &CMainFrame::RunEnded);
    // The box stays open until the run has ended: the run goes on without waiting for it.
    bool endedBehindTheBox = false;
    prompts->whileInforming = [&]
    { endedBehindTheBox = QTest::qWaitFor([&] { return !frame->Runs().Running(); }, 10000); };
    prompts->folders.push_back(Folder(home, "in"));
    frame->Action(CMainFrame::IdRenameAll)->trigger();
    QVERIFY(WaitForRun(*frame, ended));
    QTRY_VERIFY(!prompts->informed.isEmpty());
    QVERIFY(prompts->informed.contains(QStringLiteral("Err: Failed to load data index 2")));
    QVERIFY(endedBehindTheBox);
    QCOMPARE(prompts->offThread, 0);
    // The systems before it were renamed against all the same.
    QCOMPARE(home.Files("Acme/Blaster"), QStringList{"Title 1.bin"});
    QVERIFY(home.Read("karvo.log").find(prompts->informed.last().toStdString()) !=
            std::string::npos);
}

void RunsTest::aRunWaitsForAnotherOnTheHomeFolder()
{
    TempHome home(RenamingIni());
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithTwoEntries(home, prompts);
    QVERIFY(frame != nullptr);
    QSignalSpy ended(frame.get(), &CMainFrame::RunEnded);
    // Another run (a batch in a terminal) holds the home folder.
    AdvisoryLock other;
    QCOMPARE(other.Lock(home.Path(), false), 0);
    const QString waiting = QStringLiteral("Another Karvo run is working in ");
    // Cancelled while it waits, the run does nothing.
    prompts->folders.push_back(Folder(home, "in"));
    prompts->answers.push_back(QMessageBox::Yes);
    frame->Action(CMainFrame::IdRename)->trigger();
    QTRY_VERIFY(frame->PaneText(0).startsWith(waiting));
    frame->Runs().Cancel();
    QVERIFY(WaitForRun(*frame, ended));
    QVERIFY(ended.last().first().value<RunResult>().stopped);
    QCOMPARE(home.Files("in"), QStringList{"a.bin"});
    // The next one runs once the other run has ended.
    prompts->folders.push_back(Folder(home, "in"));
    prompts->answers.push_back(QMessageBox::Yes);
    frame->Action(CMainFrame::IdRename)->trigger();
    QTRY_VERIFY(frame->PaneText(0).startsWith(waiting));
    QTest::qWait(300);
    QCOMPARE(home.Files("in"), QStringList{"a.bin"});
    other.Unlock();
    QVERIFY(WaitForRun(*frame, ended));
    QCOMPARE(ended.count(), 2);
    QCOMPARE(home.Files("Acme/Blaster"), QStringList{"Title 0.bin"});
}

void RunsTest::updateDatabaseReplacesAContainerMember()
{
    TempHome home(RenamingIni());
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", NumberedEntries(2))},
                                        {"Bolt Runner", KdbText("Bolt", NumberedEntries(3))}}));
    home.Write("update.udb", ZipArchive({{"Acme Blaster", KdbText("Acme", NumberedEntries(7))}}));
    home.LoadSettings();
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithSystem(prompts);
    QVERIFY(frame != nullptr);
    QCOMPARE(frame->PaneText(2), QStringLiteral("Entries: 2"));
    prompts->openFiles.push_back({Folder(home, "update.udb")});
    frame->Action(CMainFrame::IdUpdateDatabase)->trigger();
    QVERIFY(!home.Exists("update.udb"));
    QCOMPARE(frame->PaneText(1), QStringLiteral("Systems: 2"));
    QCOMPARE(frame->PaneText(0), QStringLiteral("1 of 1 update files merged into karvo.kdb"));
    // The system loaded before loads again from the new container.
    QCOMPARE(frame->PaneText(2), QStringLiteral("Entries: 7"));
    // The updated member now comes after the others.
    QVERIFY(frame->SystemView()->SelectSystem(1));
    QCOMPARE(frame->PaneText(2), QStringLiteral("Entries: 3"));
}

void RunsTest::saveAsTextWritesEveryName()
{
    TempHome home(RenamingIni());
    std::vector<KdbEntry> entries = NumberedEntries(3);
    entries[1].flags = "a";
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", entries)}}));
    home.LoadSettings();
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithSystem(prompts);
    QVERIFY(frame != nullptr);
    // Hidden entries are listed too.
    frame->Action(CMainFrame::IdShowFirst)->trigger();
    QCOMPARE(frame->PaneText(3), QStringLiteral("Entries Displayed: 2"));
    prompts->saveFiles.push_back(Folder(home, "list.txt"));
    frame->Action(CMainFrame::IdSaveAsText)->trigger();
    const std::string text = home.Read("list.txt");
    QVERIFY(text.rfind("KARVO File listing\r\nBlaster, 3 Files\r\n", 0) == 0);
    QVERIFY(text.find("\r\n\r\nTitle 0\r\nTitle 1 [a]\r\nTitle 2\r\n") != std::string::npos);
    QCOMPARE(frame->PaneText(0),
             QStringLiteral("3 files saved to %1").arg(Folder(home, "list.txt")));
    // A file that cannot be written is said, and nothing else changes.
    prompts->saveFiles.push_back(Folder(home, "no/such/folder/list.txt"));
    frame->Action(CMainFrame::IdSaveAsText)->trigger();
    QCOMPARE(prompts->informed.size(), 1);
    QVERIFY(prompts->informed[0].startsWith(QStringLiteral("Cannot write")));
}

QTEST_MAIN(RunsTest)
#include "runs_test.moc"
