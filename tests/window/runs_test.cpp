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
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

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

bool WaitForRun(CMainFrame& frame, QSignalSpy& ended)
{
    return !frame.Runs().Running() || ended.wait(kRunTimeout);
}

// Moves take a little time, so that a run of a few thousand files can be stopped halfway.
std::atomic<int> s_moves{0};
int SlowMove(const char* from, const char* to)
{
    ++s_moves;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return PlatformMoveNoReplace(from, to);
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
    void cancelStopsARunOfTwoThousandFiles();
    void cancelStopsARebuild();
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
    // A second run starts the browser where the first one went.
    prompts->folders.push_back(QString());
    frame->Action(CMainFrame::IdRename)->trigger();
    QCOMPARE(prompts->browseStarts.last(), Folder(home, "in"));
    QCOMPARE(ended.count(), 1);
}

void RunsTest::cancelAtTheQuestionRunsNothing()
{
    TempHome home(RenamingIni());
    const std::vector<KdbEntry> entries = NumberedEntries(2);
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", entries)}}));
    home.Write("in/a.bin", entries[0].files[0].second);
    home.LoadSettings();
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithSystem(prompts);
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
    const std::vector<KdbEntry> entries = NumberedEntries(2);
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", entries)}}));
    home.Write("in/a.bin", entries[0].files[0].second);
    home.LoadSettings();
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithSystem(prompts);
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
    // The list is empty until a system is chosen; a click on the one chosen before loads it.
    QCOMPARE(frame->FileView()->Model()->rowCount(), 0);
    QCOMPARE(frame->PaneText(3), QString());
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    CSystemView* tree = frame->SystemView();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(tree->currentIndex()).center());
    QCOMPARE(frame->PaneText(4), QStringLiteral("1 of 2 files"));
}

void RunsTest::cancelStopsARunOfTwoThousandFiles()
{
    constexpr unsigned kFiles = 2000;
    TempHome home(RenamingIni());
    const std::vector<KdbEntry> entries = NumberedEntries(kFiles);
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", entries)}}));
    for (unsigned i = 0; i < kFiles; ++i)
    {
        home.Write("in/f" + std::to_string(i) + ".bin", entries[i].files[0].second);
    }
    home.LoadSettings();
    Settings().dwGlobalOpts |= OPT_PROGRESS;
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithSystem(prompts);
    QVERIFY(frame != nullptr);
    frame->show();
    QSignalSpy ended(frame.get(), &CMainFrame::RunEnded);
    FileOps().moveNoReplace = SlowMove;
    s_moves = 0;
    prompts->folders.push_back(Folder(home, "in"));
    prompts->answers.push_back(QMessageBox::Yes);
    frame->Action(CMainFrame::IdRename)->trigger();
    QProgressDialog* dialog = frame->Runs().Dialog();
    QVERIFY(dialog != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->value() >= 50, 20000);
    QCOMPARE(dialog->maximum(), static_cast<int>(kFiles));
    QDir().mkpath(QStringLiteral(KARVO_SCREENS_DIR));
    QVERIFY(frame->grab().save(QStringLiteral(KARVO_SCREENS_DIR "/run_window.png")));
    QVERIFY(dialog->grab().save(QStringLiteral(KARVO_SCREENS_DIR "/progress_dialog.png")));
    frame->Runs().Cancel();
    QVERIFY(WaitForRun(*frame, ended));
    FileOps() = DefaultFileOps();
    const RunResult result = ended.last().first().value<RunResult>();
    QVERIFY(result.stopped);
    QVERIFY(result.handled < kFiles);
    QCOMPARE(result.handled + result.skipped, kFiles);
    // Every file is whole and in exactly one place: still incoming, or under its standard name.
    const QStringList left = home.Files("in");
    const QStringList moved = home.Files("Acme/Blaster");
    QCOMPARE(left.size() + moved.size(), static_cast<std::size_t>(kFiles));
    QCOMPARE(moved.size(), static_cast<std::size_t>(result.handled));
    std::set<std::string> contents;
    for (const QString& name : left)
    {
        contents.insert(home.Read("in/" + name.toStdString()));
    }
    for (const QString& name : moved)
    {
        contents.insert(home.Read("Acme/Blaster/" + name.toStdString()));
    }
    QCOMPARE(contents.size(), static_cast<std::size_t>(kFiles));
    for (unsigned i = 0; i < kFiles; ++i)
    {
        QVERIFY(contents.count(entries[i].files[0].second) == 1);
    }
    // The lists hold what was done; the status bar says how far the run got.
    QVERIFY(home.Exists("Reports/Acme Blaster_have.txt"));
    QCOMPARE(frame->PaneText(4), QStringLiteral("%1 of %2 files").arg(result.handled).arg(kFiles));
    QCOMPARE(frame->PaneText(0), QStringLiteral("Rename / Scan stopped: %1 files handled, %2 not "
                                                "looked at.")
                                     .arg(result.handled)
                                     .arg(result.skipped));
}

void RunsTest::cancelStopsARebuild()
{
    constexpr unsigned kArchives = 300;
    TempHome home(RenamingIni());
    const std::vector<KdbEntry> entries = NumberedEntries(kArchives);
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", entries)}}));
    for (unsigned i = 0; i < kArchives; ++i)
    {
        home.Write("in/a" + std::to_string(i) + ".zip",
                   ZipArchive({{"x.bin", entries[i].files[0].second}}));
    }
    home.LoadSettings();
    Settings().dwGlobalOpts |= OPT_PROGRESS;
    ScriptedPrompts* prompts = nullptr;
    auto frame = FrameWithSystem(prompts);
    QVERIFY(frame != nullptr);
    QSignalSpy ended(frame.get(), &CMainFrame::RunEnded);
    FileOps().moveNoReplace = SlowMove;
    prompts->folders.push_back(Folder(home, "in"));
    prompts->answers.push_back(QMessageBox::No);
    frame->Action(CMainFrame::IdRebuild)->trigger();
    QProgressDialog* dialog = frame->Runs().Dialog();
    QVERIFY(dialog != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->value() >= 20, 20000);
    frame->Runs().Cancel();
    QVERIFY(WaitForRun(*frame, ended));
    FileOps() = DefaultFileOps();
    const RunResult result = ended.last().first().value<RunResult>();
    QVERIFY(result.stopped);
    QVERIFY(result.skipped > 0);
    // Every member is in its source archive or in its set archive, never in both or neither.
    const QStringList left = home.Files("in");
    const QStringList built = home.Files("Acme/Blaster");
    QCOMPARE(left.size() + built.size(), static_cast<qsizetype>(kArchives));
    QCOMPARE(frame->PaneText(4), QStringLiteral("%1 of %2 files").arg(built.size()).arg(kArchives));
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
