// The main window as a user meets it: the tree filled from the catalogue, a system loaded from
// it, the status panes, the menus and their prompts, the information pane, the keyboard.

#include "ui/settings.h"
#include "ui/window/file_list_model.h"
#include "ui/window/main_frame.h"
#include "ui/window/system_view.h"
#include "ui/window/window_strings.h"
#include "window_testkit.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace
{

// A home folder with three systems in the container (two makers written differently) and a
// dat file.
std::string ThreeSystemContainer()
{
    // The systems hold 5, 3 and 2 entries, so a count in the panes tells which one is loaded.
    std::vector<KdbEntry> blaster = NumberedEntries(5);
    blaster[0].publisher = "Maker";
    blaster[1].flags = "a";
    blaster[2].flags = "b";
    // The tests reach these systems by number in this order: 1 is Acme Blaster, 3 is Bolt Runner.
    return ZipArchive({{"Acme Blaster", KdbText("Acme", blaster)},
                       {"ACME Zapper", KdbText("ACME", NumberedEntries(3))},
                       {"Bolt Runner", KdbText("Bolt", NumberedEntries(2))}});
}

// Searches all levels from the first row and stops at the first hit; an invalid index means no
// match. The match is on the whole text, so a system row needs its version suffix too, with the
// two spaces before the bracket.
QModelIndex FindText(const QAbstractItemModel* model, const QString& text)
{
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, text, 1,
                                               Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
}

} // namespace

// QtTest runs the private slots as tests in the order they are declared. Each one builds its own
// home folder and window, with the home declared first so that it outlives the window.
class FrameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void treeGroupsSystemsByMaker();
    void selectingASystemFillsTheList();
    void treeCommandsWaitForALoadedDatabase();
    void aSystemRowPaintsOnlyItsOwnText();
    void menusCarryTheirPrompts();
    void paneSetterFormatsAndClears();
    void informationPaneHidesAndShows();
    void functionKeysStepThroughThePanes();
    void emptyHomeSaysTheDatabaseIsMissing();
    void screenshot();
    void firstStartWarnsThenOpensTheOptions();
};

void FrameTest::treeGroupsSystemsByMaker()
{
    TempHome home(RenamingIni());
    home.Write("karvo.kdb", ThreeSystemContainer());
    home.Write("_Dat/Loose.dat", "clrmamepro (\n\tname \"Loose\"\n)\n");
    // The frame takes ownership; the raw pointer is kept only to read the recorded messages and
    // must not be used once the frame is gone.
    auto* prompts = new ScriptedPrompts;
    CMainFrame frame{std::unique_ptr<Prompts>(prompts)};
    frame.Start(false);
    // Three systems from the container plus the one dat file.
    QCOMPARE(frame.PaneText(1), QStringLiteral("Systems: 4"));
    QStandardItemModel* model = frame.SystemView()->Model();
    // Checks the filled model for consistency now and on later changes; a violation fails the
    // running test.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Top level: the groups in alphabetical order; "ACME" joins the group "Acme" met first.
    QCOMPARE(model->rowCount(), 3);
    // The underscore (0x5F) sorts after "A" and "B" but before "a", so a plain case-sensitive
    // compare would put this group last, not first.
    QCOMPARE(model->item(0)->text(), QStringLiteral("_Dat"));
    QCOMPARE(model->item(1)->text(), QStringLiteral("Acme"));
    QCOMPARE(model->item(2)->text(), QStringLiteral("Bolt"));
    QStandardItem* acme = model->item(1);
    QCOMPARE(acme->rowCount(), 2);
    QCOMPARE(acme->child(0)->text(), QStringLiteral("Acme Blaster  [1.0]"));
    QCOMPARE(acme->child(1)->text(), QStringLiteral("ACME Zapper  [1.0]"));
    // Group rows read as 0 and systems count from 1, the numbers SelectSystem takes. A role that
    // was never set also reads as 0 here.
    QCOMPARE(acme->data(CSystemView::NumberRole).toInt(), 0);
    QCOMPARE(acme->child(0)->data(CSystemView::NumberRole).toInt(), 1);
    // The dat text gives no version, so this row has no bracketed suffix.
    QCOMPARE(model->item(0)->child(0)->text(), QStringLiteral("Loose"));
    QVERIFY(prompts->informed.isEmpty());
}

void FrameTest::selectingASystemFillsTheList()
{
    TempHome home(RenamingIni());
    home.Write("karvo.kdb", ThreeSystemContainer());
    CMainFrame frame{std::make_unique<ScriptedPrompts>()};
    frame.Start(false);
    CFileListModel* list = frame.FileView()->Model();
    // Attached before a system is selected, so the tester also follows the model's signals while
    // the load fills the list.
    QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The panes are read straight afterwards without waiting, so the load has to be finished when
    // SelectSystem returns.
    QVERIFY(frame.SystemView()->SelectSystem(1));
    QCOMPARE(frame.PaneText(2), QStringLiteral("Entries: 5"));
    QCOMPARE(frame.PaneText(3), QStringLiteral("Entries Displayed: 5"));
    QCOMPARE(frame.windowTitle(), QStringLiteral("Karvo - Acme Blaster"));
    QCOMPARE(list->rowCount(), 5);
    QCOMPARE(list->data(list->index(0, 0)).toString(), QStringLiteral("Title 0"));
    QCOMPARE(list->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Publisher"));
    QCOMPARE(list->data(list->index(0, 3)).toString(), QStringLiteral("Maker"));
    // Nothing is present yet: every entry shows the missing image.
    QVERIFY(!list->data(list->index(0, 0), Qt::DecorationRole).isNull());
    // The tree shows how complete the system is once it has been loaded.
    QStandardItem* item = frame.SystemView()->Model()->item(0)->child(0);
    QCOMPARE(item->data(CSystemView::TotalRole).toULongLong(), 5ULL);
    QCOMPARE(item->data(CSystemView::HaveRole).toULongLong(), 0ULL);
    QCOMPARE(frame.PaneText(4), QStringLiteral("0 of 5 files"));
    // Selecting the same system again loads nothing; another system replaces the list.
    QSignalSpy loads(frame.SystemView(), &CSystemView::LoadRequested);
    // Moves the current row to the group first. Otherwise the row of system 1 would still be
    // current, selecting it would change nothing, and a count of 0 would prove little. It also
    // shows that a group row requests no load.
    frame.SystemView()->setCurrentIndex(frame.SystemView()->Model()->item(0)->index());
    QVERIFY(frame.SystemView()->SelectSystem(1));
    QCOMPARE(loads.count(), 0);
    QVERIFY(frame.SystemView()->SelectSystem(3));
    QCOMPARE(loads.count(), 1);
    QCOMPARE(frame.PaneText(3), QStringLiteral("Entries Displayed: 2"));
    // With "Have" and "Missing" both off nothing shows, and every entry still counts.
    frame.Action(CMainFrame::IdMissing)->trigger();
    // Only Missing is switched here. Neither file of this system is present, so both entries count
    // as missing: the displayed number drops from 2 to 0 while the total stays 2.
    QCOMPARE(frame.PaneText(2), QStringLiteral("Entries: 2"));
    QCOMPARE(frame.PaneText(3), QStringLiteral("Entries Displayed: 0"));
    // The toggle reaches the settings at once and marks them as changed, without waiting for the
    // window to close.
    QVERIFY((Settings().dwGlobalOpts & OPT_SHOW_MISSING) == 0);
    QCOMPARE(Settings().bChanged, std::uint8_t{1});
}

// Properties, Save as text and the e-mail to the database's author act on the loaded database:
// they are offered (enabled) only while one is loaded, not at start and not after a system that
// fails to load (the settings still hold a system key); Properties then says that nothing is
// loaded and opens no dialog, and the title is the one the window started with.
void FrameTest::treeCommandsWaitForALoadedDatabase()
{
    TempHome home(RenamingIni());
    // The second system still gets a row in the tree, so SelectSystem(2) succeeds below although
    // its text does not load.
    home.Write("karvo.kdb", ZipArchive({{"Acme Blaster", KdbText("Acme", NumberedEntries(2))},
                                        {"Acme Broken", "KDBvs: 9z\r\nMnftr: Acme\r\n"}}));
    ScriptedPrompts* prompts = nullptr;
    // The 0 leaves every system unselected; the last argument receives the prompts object that the
    // window uses.
    const std::unique_ptr<CMainFrame> frame = OpenWindow(home, 0, &prompts);
    QVERIFY(frame != nullptr);
    // Reads the three states in one list, so a single compare covers them all and a failure cannot
    // hide behind an earlier one.
    const auto offered = [&frame]
    {
        QList<bool> enabled;
        for (const int id :
             {CMainFrame::IdProperties, CMainFrame::IdSaveAsText, CMainFrame::IdEmail})
        {
            enabled << frame->Action(id)->isEnabled();
        }
        return enabled;
    };
    const QList<bool> none{false, false, false};
    const QList<bool> all{true, true, true};
    // Taken before any load, to be compared with the title after the failed one.
    const QString started = frame->windowTitle();
    QCOMPARE(offered(), none);
    QVERIFY(frame->SystemView()->SelectSystem(1));
    QCOMPARE(offered(), all);
    QCOMPARE(frame->windowTitle(), QStringLiteral("Karvo - Acme Blaster"));
    QVERIFY(frame->SystemView()->SelectSystem(2));
    QVERIFY(Settings().szSystemKey[0] != '\0');
    QCOMPARE(offered(), none);
    // Nor does the title name the system loaded before.
    QCOMPARE(frame->windowTitle(), started);
    // Drops whatever was said up to here, so the exact compare below sees only the message from
    // ShowProperties.
    prompts->informed.clear();
    // The timer's lambda holds its own reference, so the flag stays valid whenever the shot runs.
    auto opened = std::make_shared<bool>(false);
    // If ShowProperties did open a modal dialog, its event loop would fire this timer, which notes
    // the dialog and closes it. The test then fails instead of hanging.
    QTimer::singleShot(0,
                       [opened]
                       {
                           if (QWidget* dialog = QApplication::activeModalWidget())
                           {
                               *opened = true;
                               dialog->close();
                           }
                       });
    frame->ShowProperties();
    // With no dialog there was no nested event loop, so the timer is still pending; it has to fire
    // here, before the flag is checked and before another test begins.
    QCoreApplication::processEvents();
    QVERIFY(!*opened);
    QCOMPARE(prompts->informed, QStringList{WindowString::Text(WindowString::NoDatabase)});
    frame->EmailDatabaseMaker();
    QCOMPARE(prompts->informed.size(), 2);
    QCOMPARE(prompts->informed.last(), WindowString::Text(WindowString::NoDatabase));
    QVERIFY(prompts->links.empty());
}

// A system whose completeness the tree shows paints the same pixels whatever item the tree
// painted before it (it once painted that item's text over its own).
void FrameTest::aSystemRowPaintsOnlyItsOwnText()
{
    TempHome home(RenamingIni());
    home.Write("karvo.kdb", ThreeSystemContainer());
    CMainFrame frame{std::make_unique<ScriptedPrompts>()};
    frame.Start(false);
    CSystemView* tree = frame.SystemView();
    // Sets the completeness of system 1 directly, without loading it. Its neighbour, system 2,
    // gets none, so the two rows differ in what the delegate has to paint.
    tree->ShowCompleteness({{1, Completeness{1, 5}}});
    const QStandardItem* acme = tree->Model()->item(0);
    const QModelIndex blaster = acme->child(0)->index();
    QAbstractItemDelegate* delegate = tree->itemDelegate();
    // Paints the row "before" and then the system row with the same delegate, each on its own
    // image. Only the second image is returned, so anything the delegate carried over from the
    // first call shows up as different pixels.
    const auto paintAfter = [tree, delegate, &blaster](const QModelIndex& before)
    {
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.widget = tree;
        option.decorationSize = QSize(16, 16);
        option.rect = QRect(0, 0, 240, 24);
        QImage scratch(240, 24, QImage::Format_ARGB32);
        scratch.fill(Qt::white);
        QPainter beforePainter(&scratch);
        delegate->paint(&beforePainter, option, before);
        QImage row(240, 24, QImage::Format_ARGB32);
        // A new QImage has undefined pixels; without the fill, two equal paintings could still
        // compare as different.
        row.fill(Qt::white);
        QPainter painter(&row);
        delegate->paint(&painter, option, blaster);
        return row;
    };
    // The reference has the system row painted after itself, so no foreign text can be left over.
    // The group row and the neighbouring system then take the place of the row painted before.
    const QImage alone = paintAfter(blaster);
    QCOMPARE(paintAfter(acme->index()), alone);
    QCOMPARE(paintAfter(acme->child(1)->index()), alone);
}

void FrameTest::menusCarryTheirPrompts()
{
    TempHome home(RenamingIni());
    home.Write("karvo.kdb", ThreeSystemContainer());
    CMainFrame frame{std::make_unique<ScriptedPrompts>()};
    frame.Start(false);
    const QStringList menus = {QStringLiteral("&File"), QStringLiteral("&View"),
                               QStringLiteral("&Tools"), QStringLiteral("&Help")};
    QStringList seen;
    for (QAction* menu : frame.menuBar()->actions())
    {
        seen << menu->text();
    }
    QCOMPARE(seen, menus);
    // Pairs each command id with its exact menu text, ampersand included; the text also serves as
    // the failure message in the loop.
    const std::pair<int, const char*> items[] = {
        {CMainFrame::IdExit, "E&xit"},
        {CMainFrame::IdStatusBar, "&Status Bar"},
        {CMainFrame::IdInfoPane, "&Information Window"},
        {CMainFrame::IdLargeIcons, "Lar&ge Icons"},
        {CMainFrame::IdSmallIcons, "S&mall Icons"},
        {CMainFrame::IdList, "&List"},
        {CMainFrame::IdDetails, "&Details"},
        {CMainFrame::IdOptions, "Options..."},
        {CMainFrame::IdResetColumns, "&Reset columns"},
        {CMainFrame::IdRename, "&Rename / Scan (see Options)"},
        {CMainFrame::IdRebuild, "Re&build sets"},
        {CMainFrame::IdRenameAll, "Rename &All"},
        {CMainFrame::IdRebuildAll, "R&ebuild All"},
        {CMainFrame::IdUpdateDatabase, "&Update Database"},
        {CMainFrame::IdCheckVersion, "&Check for new version"},
        {CMainFrame::IdHelpContents, "&Contents"},
        {CMainFrame::IdHelpIndex, "&Index"},
        {CMainFrame::IdAbout, "&About Karvo..."},
        {CMainFrame::IdProperties, "Properties..."},
        {CMainFrame::IdSaveAsText, "&Save as text..."},
        {CMainFrame::IdEmail, "&Email Database Maker"},
        {CMainFrame::IdHave, "&Have"},
        {CMainFrame::IdMissing, "&Missing"},
        {CMainFrame::IdRun, "&Run"},
        {32801, "&Bad"},
        {32815, "&Intro demos"},
    };
    for (const auto& [id, text] : items)
    {
        QAction* action = frame.Action(id);
        // Ends the test with the item's name before a null action would be used.
        QVERIFY2(action != nullptr, text);
        QCOMPARE(action->text(), QString::fromUtf8(text));
        QVERIFY2(!action->statusTip().isEmpty(), text);
    }
    QCOMPARE(frame.Action(CMainFrame::IdExit)->statusTip(),
             QStringLiteral("Quit.  Stop.  Halt.  Leave.  Hasta la siesta.  Adidas.  Say yer "
                            "Nora.  A river dirt-cheap."));
    QCOMPARE(frame.Action(32812)->statusTip(),
             QStringLiteral("Hide or show files which are not yet renamed (ZZZ_UNK...)"));
    QCOMPARE(frame.PaneText(0), QStringLiteral("Ready"));
    // A highlighted item's prompt shows in pane 0 and goes when nothing is highlighted.
    frame.Action(CMainFrame::IdEmail)->showStatusText(&frame);
    // showStatusText sends the frame the same status tip event as highlighting the item in a menu,
    // so no menu has to be opened.
    QCOMPARE(frame.statusBar()->currentMessage(),
             QStringLiteral("Starts your default e-mail program"));
    frame.statusBar()->clearMessage();
    // The prompt was a temporary message over pane 0; clearing it must leave the pane's own text
    // as it was.
    QCOMPARE(frame.PaneText(0), QStringLiteral("Ready"));
}

// Start is not called, so the pane texts come from the setter alone. Panes 1 to 3 each have their
// own wording; 0 is a count like any other, and -1 empties the pane.
void FrameTest::paneSetterFormatsAndClears()
{
    TempHome home(RenamingIni());
    CMainFrame frame{std::make_unique<ScriptedPrompts>()};
    frame.SetPaneCount(1, 7);
    frame.SetPaneCount(2, 12);
    frame.SetPaneCount(3, 0);
    QCOMPARE(frame.PaneText(1), QStringLiteral("Systems: 7"));
    QCOMPARE(frame.PaneText(2), QStringLiteral("Entries: 12"));
    QCOMPARE(frame.PaneText(3), QStringLiteral("Entries Displayed: 0"));
    frame.SetPaneCount(2, -1);
    QCOMPARE(frame.PaneText(2), QString());
    // Panes 4 and 0 hold no plain count, so the setter must leave both as they are: one empty, the
    // other with "Ready".
    frame.SetPaneCount(4, 5);
    frame.SetPaneCount(0, 5);
    QCOMPARE(frame.PaneText(4), QString());
    QCOMPARE(frame.PaneText(0), QStringLiteral("Ready"));
}

void FrameTest::informationPaneHidesAndShows()
{
    TempHome home(RenamingIni());
    CMainFrame frame{std::make_unique<ScriptedPrompts>()};
    frame.show();
    // isVisible is true only when the parent window is shown too, so the checks below need the
    // frame on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(!frame.InfoPane()->isVisible());
    frame.Action(CMainFrame::IdInfoPane)->trigger();
    QVERIFY(frame.InfoPane()->isVisible());
    QCOMPARE(frame.dockWidgetArea(frame.InfoPane()), Qt::TopDockWidgetArea);
    // The dock widget becomes the parent of its content and deletes it, so the test does not.
    auto* content = new QWidget;
    frame.SetInfoWidget(content);
    QCOMPARE(frame.InfoPane()->widget(), content);
    frame.Action(CMainFrame::IdInfoPane)->trigger();
    QVERIFY(!frame.InfoPane()->isVisible());
    frame.Action(CMainFrame::IdStatusBar)->trigger();
    QVERIFY(!frame.statusBar()->isVisible());
    // The tree starts 192 pixels wide.
    QCOMPARE(frame.Splitter()->sizes().first(), 192);
}

void FrameTest::functionKeysStepThroughThePanes()
{
    TempHome home(RenamingIni());
    home.Write("karvo.kdb", ThreeSystemContainer());
    CMainFrame frame{std::make_unique<ScriptedPrompts>()};
    frame.Start(false);
    frame.show();
    // Focus is reported only in an active window; being merely visible is not enough for hasFocus.
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    frame.SystemView()->setFocus();
    QTest::keyClick(&frame, Qt::Key_F6);
    QVERIFY(frame.FileView()->Table()->hasFocus());
    // F6 has two stops, the tree and the table, so a second press wraps round to the tree. For the
    // same reason Shift+F6 from the tree also lands on the table.
    QTest::keyClick(&frame, Qt::Key_F6);
    QVERIFY(frame.SystemView()->hasFocus());
    QTest::keyClick(&frame, Qt::Key_F6, Qt::ShiftModifier);
    QVERIFY(frame.FileView()->Table()->hasFocus());
    frame.SystemView()->setFocus();
    // Tab takes another path than F6: from the tree it goes to the quick filter, where F6 does not
    // stop.
    QTest::keyClick(frame.SystemView(), Qt::Key_Tab);
    QVERIFY(frame.FileView()->QuickFilter()->hasFocus());
}

void FrameTest::emptyHomeSaysTheDatabaseIsMissing()
{
    TempHome home(RenamingIni());
    auto* prompts = new ScriptedPrompts;
    CMainFrame frame{std::unique_ptr<Prompts>(prompts)};
    frame.Start(false);
    QCOMPARE(prompts->informed,
             QStringList{QStringLiteral("Database file missing!  Get karvo.kdb!")});
    // Without a database the pane stays empty; it does not read "Systems: 0".
    QCOMPARE(frame.PaneText(1), QString());
    // Rename with nothing loaded says so and asks nothing else.
    frame.Action(CMainFrame::IdRename)->trigger();
    QCOMPARE(prompts->informed.last(),
             QStringLiteral("No database is loaded!  Open one of the folders on the left and "
                            "select a system."));
    // No folder was asked for: the missing database is reported before any further prompt.
    QVERIFY(prompts->browseStarts.isEmpty());
}

void FrameTest::screenshot()
{
    // The demo home folder, with one system loaded, as the README shows it.
    TempHome home;
    const std::string demo = std::string(KARVO_SOURCE_DIR) + "/examples/demo/";
    // The demo files are copied, so the window works on the temporary home and not on the source
    // tree.
    for (const char* file :
         {"Karvo.ini", "karvo.kdb", "_Dat/Nintendo SNES.dat", "_Dat/Sega Master System.dat"})
    {
        QFile in(QString::fromStdString(demo + file));
        QVERIFY(in.open(QIODevice::ReadOnly));
        home.Write(file, in.readAll().toStdString());
    }
    // The home was created without an ini file, so the settings must be loaded once the copy is in
    // place and before the window is built.
    home.LoadSettings();
    CMainFrame frame{std::make_unique<ScriptedPrompts>()};
    frame.resize(1000, 560);
    frame.Start(false);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.SystemView()->expandAll();
    const QModelIndex amiga =
        FindText(frame.SystemView()->Model(), QStringLiteral("Commodore Amiga  [2024.1]"));
    QVERIFY(amiga.isValid());
    // Loads through the current row, as a click or an arrow key would, and not by system number.
    frame.SystemView()->setCurrentIndex(amiga);
    QCOMPARE(frame.PaneText(3), QStringLiteral("Entries Displayed: 3"));
    // Lets pending layout and paint events run, so the picture shows the loaded list.
    QTest::qWait(50);
    QDir().mkpath(ScreensDir());
    QVERIFY(frame.grab().save(ScreensDir() + QStringLiteral("/main_window.png")));
}

void FrameTest::firstStartWarnsThenOpensTheOptions()
{
    TempHome home; // no Karvo.ini: no option bits
    home.Write("karvo.kdb", ThreeSystemContainer());
    home.LoadSettings();
    // The precondition for FirstStart: it acts only while no option bit is set.
    QCOMPARE(Settings().dwGlobalOpts, 0u);
    CMainFrame frame{std::make_unique<ScriptedPrompts>()};
    frame.show();
    frame.Start(false);
    // The modal boxes are answered as they come: the warning, then the Options dialog.
    QStringList seen;
    QTimer answer;
    // FirstStart blocks while its boxes are open, so the answers must come from a timer that their
    // event loops keep running. A tick with no modal window open does nothing, as both casts then
    // give null.
    connect(&answer, &QTimer::timeout, this,
            [&seen]
            {
                QWidget* modal = QApplication::activeModalWidget();
                // Must be tested before QDialog: a message box is a QDialog too and would
                // otherwise be recorded by class name, not by its text.
                if (auto* box = qobject_cast<QMessageBox*>(modal))
                {
                    seen << box->text();
                    box->accept();
                }
                else if (auto* dialog = qobject_cast<QDialog*>(modal))
                {
                    seen << dialog->metaObject()->className();
                    QDir().mkpath(ScreensDir());
                    (void)dialog->grab().save(ScreensDir() + QStringLiteral("/options_dialog.png"));
                    dialog->accept();
                }
            });
    answer.start(50);
    QVERIFY(frame.FirstStart());
    answer.stop();
    // Checked first, because the lines below index both elements.
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[0].startsWith(QStringLiteral("This is a test release")));
    QCOMPARE(seen[1], QStringLiteral("COptionsDlg"));
    // The options were zero before, so this value, the mask and the warning level come from the
    // first start and the accepted dialog.
    QCOMPARE(Settings().dwGlobalOpts, 0xC0243u);
    QCOMPARE(Settings().dwFlagMask[0], 0xFFFFFFFFu);
    QCOMPARE(Settings().iWarningLevel, 3);
    QVERIFY(SaveSettings());
    const std::string ini = home.Read("Karvo.ini");
    // The ini file holds the option bits as upper-case hexadecimal without a prefix: 0xC0243 is
    // written as C0243.
    QVERIFY(ini.find("GlobalOpts=C0243") != std::string::npos);
    QVERIFY(ini.find("[Default]") != std::string::npos);
    // A second start has option bits: nothing is shown.
    QVERIFY(!frame.FirstStart());
}

// Creates the application object and runs the slots. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(FrameTest)
#include "frame_test.moc"
