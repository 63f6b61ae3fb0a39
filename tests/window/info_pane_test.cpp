// The information pane as the entry list drives it, its screenshots, and the list's Run item with
// the emulator launch.

#include "core/database.h"
#include "ui/settings.h"
#include "ui/window/file_list_model.h"
#include "ui/window/info_commands.h"
#include "ui/window/info_pane.h"
#include "ui/window/main_frame.h"
#include "ui/window/system_view.h"
#include "window_testkit.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <sys/stat.h>

namespace
{

// A home folder with one system of `count` numbered entries, loaded into the frame's list.
struct LoadedHome
{
    // The settings and database are on disk before the frame starts. LoadSystem(1) then picks the
    // container's one system, so a test begins with a filled list and a visible pane.
    explicit LoadedHome(unsigned count, const std::string& ini = RenamingIni())
        : home(ini), prompts(new ScriptedPrompts), frame(std::unique_ptr<Prompts>(prompts))
    {
        home.Write("karvo.kdb",
                   ZipArchive({{"Acme Blaster", KdbText("Acme", NumberedEntries(count))}}));
        home.LoadSettings();
        frame.Start(false);
        frame.SystemView()->expandAll();
        frame.LoadSystem(1);
        frame.InfoPane()->show();
    }

    // Makes entry `position` the list's current entry, as a click would.
    void Choose(int row)
    {
        // No mouse event is sent: the change of the table's current index alone has to reach the
        // pane.
        QTableView* table = frame.FileView()->findChild<QTableView*>();
        table->setCurrentIndex(table->model()->index(row, 0));
    }

    // The database position of the entry in list row `row`.
    [[nodiscard]] std::size_t At(int row) const { return frame.FileView()->Model()->EntryAt(row); }
    // The entry's file names as the pane shows them.
    [[nodiscard]] QString FilesOf(int row)
    {
        return QString::fromStdString(frame.Engine().EntryInfo(At(row)).files);
    }

    // Path() ends in "/", so the entry name is joined on directly. Callers add " [TS].png" for
    // slot 0 or " [IG].png" for slot 1.
    [[nodiscard]] std::string ScreenshotBase(std::size_t position)
    {
        return home.Path() + frame.Engine().EntryName(position);
    }

    // Member order matters: prompts is set before the frame that takes it over, and the frame is
    // destroyed before the home folder it works in.
    TempHome home;
    // Owned by the frame through its unique_ptr; this pointer is for reading what was asked or
    // told, and must not be deleted.
    ScriptedPrompts* prompts;
    CMainFrame frame;
};

// A failed QVERIFY in here marks the test as failed but returns only from this helper, so the
// caller runs on.
void SavePicture(const std::string& path, int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    QVERIFY(image.save(QString::fromStdString(path), "PNG"));
}

QColor CentreOf(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Waits until the pane has shown the decode of the current choice.
bool WaitForPictures(CInfoBar* pane)
{
    // The spy is connected before the count is read, so a decode that finishes in between is not
    // missed. With nothing pending the answer is true at once; otherwise the first signal within
    // five seconds ends the wait.
    QSignalSpy shown(pane, &CInfoBar::ScreenshotsShown);
    return pane->PendingDecodes() == 0 || shown.wait(5000);
}

} // namespace

class InfoPaneTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textsFollowTheChoice();
    void screenshotsFillTheirSlots();
    void hostilePicturesLeaveTheSlotGrey();
    void theLastChoiceWins();
    void runItemHasThreeStates();
    void runStartsTheEmulatorOnTheUnpackedFile();
    void aMissingFileIsMessage14();
    void screenshot();
};

void InfoPaneTest::textsFollowTheChoice()
{
    LoadedHome loaded(3);
    CInfoBar* pane = loaded.frame.Info().Pane();
    QCOMPARE(loaded.frame.InfoPane()->widget(), pane);
    QCOMPARE(pane->TextLabel(0)->text(), QStringLiteral("Game Name"));
    // Rows are list positions and EntryInfo takes database positions, so every lookup goes through
    // At().
    loaded.Choose(1);
    const InfoTexts texts = loaded.frame.Engine().EntryInfo(loaded.At(1));
    QCOMPARE(pane->TextLabel(0)->text(), QString::fromStdString(texts.name));
    QCOMPARE(pane->TextLabel(4)->text(), QString::fromStdString(texts.files));
    // Keeps the comparison above from passing on two empty texts.
    QVERIFY(texts.files.find(".bin ") != std::string::npos);
    QVERIFY(!pane->SlotsShown());
    // The keyboard moves the choice as well.
    QTableView* table = loaded.frame.FileView()->findChild<QTableView*>();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(pane->TextLabel(4)->text(), loaded.FilesOf(2));
}

void InfoPaneTest::screenshotsFillTheirSlots()
{
    LoadedHome loaded(3);
    // Set after LoadedHome is built, because its constructor loads the settings from the ini file.
    Settings().dwGlobalOpts |= OPT_SCREENSHOTS;
    SavePicture(loaded.ScreenshotBase(loaded.At(0)) + " [TS].png", 100, 80, Qt::red);
    SavePicture(loaded.ScreenshotBase(loaded.At(0)) + " [IG].png", 400, 100, Qt::blue); // stretched
    CInfoBar* pane = loaded.frame.Info().Pane();
    loaded.Choose(0);
    QVERIFY(WaitForPictures(pane));
    QVERIFY(pane->SlotsShown());
    QCOMPARE(CentreOf(pane->SlotImage(0)), QColor(Qt::red));
    // A picture of 100 by 80 in a slot of 192 leaves margins of 46 at the sides and 56 above and
    // below, so (2, 2) lies outside it.
    QCOMPARE(pane->SlotImage(0).pixelColor(2, 2), QColor(127, 127, 127)); // centred on grey
    QCOMPARE(CentreOf(pane->SlotImage(1)), QColor(Qt::blue));
    QCOMPARE(pane->SlotImage(1).pixelColor(2, 96), QColor(Qt::blue)); // 400 wide: scaled to 192
    // What the pane paints at the slot positions.
    const QImage painted = pane->grab().toImage();
    // grab() returns device pixels while slot positions are logical. At a ratio of 2, the logical
    // point (96, 96) is pixel (192, 192).
    const qreal ratio = painted.devicePixelRatio();
    const QPoint first = pane->SlotPosition(0) + QPoint(96, 96);
    QCOMPARE(painted.pixelColor(first * ratio), QColor(Qt::red));
    const QPoint second = pane->SlotPosition(1) + QPoint(96, 96);
    QCOMPARE(painted.pixelColor(second * ratio), QColor(Qt::blue));

    // An entry without pictures: both slots grey.
    loaded.Choose(1);
    QVERIFY(WaitForPictures(pane));
    // A missing picture is a null image in the slot; the grey exists only in what the pane paints,
    // which is why the grabbed pixel is checked as well.
    QVERIFY(pane->SlotImage(0).isNull());
    QVERIFY(pane->SlotImage(1).isNull());
    const QImage grey = pane->grab().toImage();
    QCOMPARE(grey.pixelColor(first * ratio), QColor(127, 127, 127));

    // The option off: nothing painted, nothing decoded.
    Settings().dwGlobalOpts &= ~OPT_SCREENSHOTS;
    // Entry 0 still has both pictures on disk, so only the option can be what keeps the pane from
    // decoding them.
    loaded.Choose(0);
    QVERIFY(!pane->SlotsShown());
    QCOMPARE(pane->PendingDecodes(), 0);
}

void InfoPaneTest::hostilePicturesLeaveTheSlotGrey()
{
    LoadedHome loaded(2);
    Settings().dwGlobalOpts |= OPT_SCREENSHOTS;
    const QString suite = QStringLiteral(KARVO_SOURCE_DIR "/tests/data/png/");
    for (const char* name : {"xcsn0g01.png", "xd9n2c08.png", "xhdn0g08.png", "xlfn0g04.png"})
    {
        // QFile::copy does not overwrite, so the picture of the round before has to go first. In
        // the first round there is nothing to remove and the result is ignored.
        QFile::remove(QString::fromStdString(loaded.ScreenshotBase(loaded.At(0)) + " [TS].png"));
        QVERIFY(
            QFile::copy(suite + QLatin1String(name),
                        QString::fromStdString(loaded.ScreenshotBase(loaded.At(0)) + " [TS].png")));
        CInfoBar* pane = loaded.frame.Info().Pane();
        QSignalSpy missing(pane, &CInfoBar::ScreenshotMissing);
        // From the second round on, row 0 is already current, and choosing it again would change
        // nothing. The detour over row 1 forces a new decode.
        loaded.Choose(1);
        loaded.Choose(0);
        QVERIFY(WaitForPictures(pane));
        QVERIFY2(pane->SlotImage(0).isNull(), name);
        QVERIFY(!missing.isEmpty());
    }
}

void InfoPaneTest::theLastChoiceWins()
{
    LoadedHome loaded(300);
    Settings().dwGlobalOpts |= OPT_SCREENSHOTS;
    SavePicture(loaded.ScreenshotBase(loaded.At(299)) + " [TS].png", 50, 50, Qt::green);
    CInfoBar* pane = loaded.frame.Info().Pane();
    QTableView* table = loaded.frame.FileView()->findChild<QTableView*>();
    table->setFocus();
    loaded.Choose(0);
    // 299 steps down from row 0 end on row 299, the last of 300, without waiting for any decode on
    // the way. Only that entry has a picture.
    for (int i = 0; i < 299; ++i)
    {
        QTest::keyClick(table, Qt::Key_Down);
    }
    // WaitForPictures would return at the first ScreenshotsShown, perhaps that of an earlier
    // choice; here the count itself has to reach zero.
    QTRY_COMPARE_WITH_TIMEOUT(pane->PendingDecodes(), 0, 10000);
    QCOMPARE(pane->TextLabel(4)->text(), loaded.FilesOf(299));
    QCOMPARE(CentreOf(pane->SlotImage(0)), QColor(Qt::green));
    QVERIFY(pane->SlotImage(1).isNull());
}

void InfoPaneTest::runItemHasThreeStates()
{
    LoadedHome loaded(2);
    QAction* run = loaded.frame.Action(CMainFrame::IdRun);
    QVERIFY(run != nullptr);
    Settings().szEmuPath[0] = '\0';
    loaded.Choose(0);
    // Called by hand after each change, since the test writes the settings and the entry directly.
    // The entry lacks its files here too, so the missing emulator takes precedence.
    loaded.frame.Info().UpdateRunItem();
    QCOMPARE(run->text(), QStringLiteral("No Emulator"));
    QVERIFY(!run->isEnabled());

    SetText(Settings().szEmuPath, "/bin/true");
    loaded.frame.Info().UpdateRunItem();
    QCOMPARE(run->text(), QStringLiteral("Missing files"));
    QVERIFY(!run->isEnabled());

    DbEntry& entry = krv_GetEntry(loaded.At(0));
    // The entry counts as complete once nHave equals nFiles; no file is put on disk for it.
    entry.nHave = entry.nFiles;
    loaded.frame.Info().UpdateRunItem();
    const QString name = QString::fromStdString(loaded.frame.Engine().EntryInfo(loaded.At(0)).name);
    QCOMPARE(run->text(), QStringLiteral("&Run \"%1\" in emulator").arg(name));
    QVERIFY(run->isEnabled());
}

void InfoPaneTest::runStartsTheEmulatorOnTheUnpackedFile()
{
    LoadedHome loaded(2);
    const std::string system = loaded.home.Path() + "System/";
    SetText(Settings().szSystemDir, system);
    const std::string standard = loaded.frame.Engine().EntryName(loaded.At(0));
    // Of the three members, the command line expected below names only the last, whose space also
    // tests the quoting.
    loaded.home.Write("System/" + standard + ".zip",
                      ZipArchive({{"a.bin", "one"}, {"b.bin", "two"}, {"c d.bin", "three"}}));
    // The script writes one argument per line, which shows how the command line was split. It
    // renames the finished file into place, so the test never reads a half-written one.
    loaded.home.Write(
        "emu/mess stand-in",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.part\"\n"
        "mv \"$0.args.part\" \"$0.args\"\n");
    const std::string emulator = loaded.home.Path() + "emu/mess stand-in";
    ::chmod(emulator.c_str(), 0755);
    SetText(Settings().szEmuPath, emulator);
    QVERIFY(SetEmulatorOptions("-window \"two words\""));
    const std::string temp = loaded.home.Path() + "tmp";
    QDir().mkpath(QString::fromStdString(temp));
    // Decides where the archive is unpacked, and is unset straight after the trigger so that later
    // tests do not inherit it.
    qputenv("TEMP", QByteArray::fromStdString(temp));
    DbEntry& entry = krv_GetEntry(loaded.At(0));
    entry.nHave = entry.nFiles;
    loaded.Choose(0);
    loaded.frame.Info().UpdateRunItem();
    // Triggering a disabled action does nothing, so nHave and UpdateRunItem have to come first.
    loaded.frame.Action(CMainFrame::IdRun)->trigger();
    qunsetenv("TEMP");
    QTRY_VERIFY_WITH_TIMEOUT(loaded.home.Exists("emu/mess stand-in.args"), 10000);
    // The unpack folder carries the effective user id: for user 1000 it is tmp/KARVO-1000/.
    const std::string unpack = temp + "/KARVO-" + std::to_string(::geteuid()) + "/";
    QCOMPARE(QString::fromStdString(loaded.home.Read("emu/mess stand-in.args")),
             QString::fromStdString(unpack + "c d.bin\n-window\ntwo words\n"));
    QVERIFY(loaded.prompts->informed.isEmpty());
    // The log keeps the quoted command line, where the script's file shows the arguments after
    // splitting.
    QVERIFY(QString::fromStdString(loaded.home.Read("karvo.log"))
                .contains(QString::fromStdString("EMU: Creating process, commandline:\n\t\"" +
                                                 unpack + "c d.bin\" -window \"two words\"")));
}

void InfoPaneTest::aMissingFileIsMessage14()
{
    LoadedHome loaded(2);
    SetText(Settings().szSystemDir, loaded.home.Path() + "Nowhere/");
    SetText(Settings().szEmuPath, "/bin/true");
    DbEntry& entry = krv_GetEntry(loaded.At(1));
    // The entry claims to be complete though its folder does not exist, so Run is enabled and the
    // failure comes only when the file is opened.
    entry.nHave = entry.nFiles;
    loaded.Choose(1);
    loaded.frame.Info().UpdateRunItem();
    loaded.frame.Action(CMainFrame::IdRun)->trigger();
    QTRY_COMPARE(loaded.prompts->informed.size(), 1);
    QCOMPARE(loaded.prompts->informed.first(),
             QString::fromStdString("Err: Cannot open file [" + loaded.home.Path() + "Nowhere/" +
                                    loaded.frame.Engine().EntryName(loaded.At(1)) + "]"));
}

// Leaves an image to look at and compares no pixels. The title picture is larger than a slot and
// the other fits inside one, so both cases are in view.
void InfoPaneTest::screenshot()
{
    LoadedHome loaded(4);
    Settings().dwGlobalOpts |= OPT_SCREENSHOTS;
    QImage title(256, 224, QImage::Format_RGB888);
    title.fill(QColor(20, 40, 120));
    QPainter painter(&title);
    painter.setPen(Qt::yellow);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 28, QFont::Bold));
    painter.drawText(title.rect(), Qt::AlignCenter, QStringLiteral("TITLE 1"));
    painter.end();
    QVERIFY(title.save(QString::fromStdString(loaded.ScreenshotBase(loaded.At(0)) + " [TS].png")));
    SavePicture(loaded.ScreenshotBase(loaded.At(0)) + " [IG].png", 160, 144, QColor(40, 140, 60));
    loaded.frame.resize(1100, 640);
    loaded.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loaded.frame));
    loaded.Choose(0);
    QVERIFY(WaitForPictures(loaded.frame.Info().Pane()));
    QTest::qWait(50);
    // QImage and QPixmap do not create folders when saving.
    QDir().mkpath(ScreensDir());
    QVERIFY(loaded.frame.grab().save(ScreensDir() + QStringLiteral("/information_pane.png")));
}

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(InfoPaneTest)
#include "info_pane_test.moc"
