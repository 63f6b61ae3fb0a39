// The option dialogs, the first start and the translations, driven as a user drives them: the
// dialogs are opened with their Run functions, their controls set and their buttons clicked
// while they are shown modally. Run offscreen.

#include "platform/ini.h"
#include "platform/messages.h"
#include "ui/settings.h"
#include "ui/window/first_start.h"
#include "ui/window/frontend_dialog.h"
#include "ui/window/options_dialog.h"
#include "ui/window/properties_dialog.h"
#include "ui/window/translations.h"
#include "ui/window/window_prompts.h"
#include "ui/window/window_strings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <functional>
#include <memory>

namespace
{

// Opens Karvo's dialogs for real and answers them from timers, then checks what reached the shared
// settings object and the Karvo.ini in a temporary home folder. A test normally loads an ini text
// with Start, registers a step with OnDialog, and calls a blocking Run function; the step fires
// inside that dialog's own event loop, works the controls by object name and closes it. The
// registration must come before the call, since nothing after the call runs until the dialog
// closes. Settings, translation, font and current folder belong to the whole process, so init and
// cleanup put back the first, second and last around each test.
const LoadedSystem kLynx{"Atari", "Lynx", "1.0", "Jane Doe", 3, true};

// The owner of the timers that wait for dialogs; each test starts with a new one, so a timer left
// over by a failed test cannot take the next test's dialog.
QObject*& TimerOwner()
{
    // Returned by reference, so init and cleanup can replace the pointer itself. It is null
    // outside a running test; a timer made then would have no parent to delete it.
    static QObject* owner = nullptr;
    return owner;
}

// Runs `step` on the modal dialog named `name` (any modal dialog, message boxes included, when
// `name` is empty) as soon as it is shown. Gives up after five seconds, rejecting whatever modal
// dialog is open so the test cannot hang (the test then fails on what the dialog did not do).
void OnDialog(const QString& name, std::function<void(QDialog*)> step)
{
    // As a child of the owner the timer dies with it in cleanup, even when the step has not run
    // yet.
    auto* timer = new QTimer(TimerOwner());
    // Counts ticks, not milliseconds: 500 ticks of the 10 ms timer make the five seconds. A shared
    // pointer lets the copied callback lower one common count.
    auto deadline = std::make_shared<int>(500);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, name, step, deadline]
                     {
                         // Null when no modal widget is open or when it is not a dialog; both
                         // count as not there yet and use up a tick. A dialog of another name is
                         // likewise waited out, so a step for an inner dialog can be registered
                         // while the outer one is still on top.
                         auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                         if (dialog != nullptr && dialog->isVisible() &&
                             (name.isEmpty() || dialog->objectName() == name))
                         {
                             // The waiter ends before its step runs, so one registration serves
                             // one dialog. The step may itself open a modal dialog with a nested
                             // event loop; the deferred deletion waits until control is back in
                             // the loop that called this slot, so the captured values stay valid
                             // meanwhile.
                             timer->stop();
                             timer->deleteLater();
                             // The step may close or even destroy the dialog. The guard turns null
                             // in the second case, so the check after the step does not touch a
                             // deleted object.
                             const QPointer<QDialog> guard(dialog);
                             step(dialog);
                             // A failed check returns from the step early: close the dialog.
                             if (guard && guard->isVisible())
                             {
                                 guard->reject();
                             }
                             return;
                         }
                         // At the 500th tick the count goes from 1 to 0 and the waiter gives up.
                         // Rejecting the open dialog ends the blocking Run call, and the test goes
                         // on to its own checks.
                         if (--*deadline <= 0)
                         {
                             timer->stop();
                             timer->deleteLater();
                             if (dialog != nullptr)
                             {
                                 dialog->reject();
                             }
                         }
                     });
    timer->start(10);
}

// Looks through the whole widget tree by object name and type. The type matters: "emulatorOptions"
// is a push button in two dialogs and a line edit in the frontend one. The result is not null,
// because a missing control ends the test program; the QVERIFY macros return without a value and
// cannot be used in a function that returns a pointer.
template <class T> T* Child(QWidget* dialog, const char* name)
{
    T* child = dialog->findChild<T*>(QLatin1String(name));
    if (child == nullptr)
    {
        qFatal("no control named %s", name);
    }
    return child;
}

// Finds the button by its role and not by its text, so it works in whatever language is installed.
// The first button of that role is clicked, and the click is synchronous: whatever it opens, such
// as a message box, has been closed again when this returns.
void Press(QDialog* dialog, QDialogButtonBox::ButtonRole role)
{
    for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
    {
        if (dialog->findChild<QDialogButtonBox*>()->buttonRole(button) == role)
        {
            button->click();
            return;
        }
    }
    qFatal("no button of that role");
}

// Has the signature of a step, so it can be handed to OnDialog directly when a test has nothing
// else to do in the dialog.
void PressOk(QDialog* dialog)
{
    Press(dialog, QDialogButtonBox::AcceptRole);
}

// Takes the reject role, the same way out that the Cancel button offers a user; Escape is tested
// separately with a real key press.
void PressCancel(QDialog* dialog)
{
    Press(dialog, QDialogButtonBox::RejectRole);
}

// A folder browser and a file picker that answer at once, and remember where they started.
struct Pickers
{
    // No value means the user cancelled the browser; a value is the chosen folder. A test may
    // change it between two clicks, because it is read at the moment of the call.
    std::optional<QString> answer;
    QStringList starts;

    // The returned function holds a pointer to this object, so the object must outlive the dialog
    // that uses it. The tests keep it as a local variable declared before the blocking Run call.
    FolderBrowser Browser()
    {
        return [this](QWidget*, const QString& start)
        {
            starts.append(start);
            return answer;
        };
    }
};

// The settings fields the dialogs may touch, to compare before and after.
struct Snapshot
{
    // The order of the members must match the initialiser list in Take. Many neighbours have the
    // same type, so two swapped lines would still compile and put values in the wrong members.
    std::uint32_t opts;
    int compatibility, warnings;
    std::string incoming, base, backup, systemPattern, systemDir, backupDir, emuPath, emuOpts;
    int changed, emuChanged;

    // Copies the texts into strings, so a later change of the settings does not reach a snapshot
    // already taken. A missing emulator option text is stored as an empty string, which means that
    // absent and empty options compare as equal here.
    static Snapshot Take()
    {
        const CoreSettings& s = Settings();
        return {s.dwGlobalOpts,
                s.iCompatibility,
                s.iWarningLevel,
                s.szIncomingDir,
                s.szDefaultPattern,
                s.szBackupPattern,
                s.szSystemPattern,
                s.szSystemDir,
                s.szBackupDir,
                s.szEmuPath,
                s.pszEmuOpts ? s.pszEmuOpts.get() : "",
                s.bChanged,
                s.bEmuChanged};
    }
    bool operator==(const Snapshot&) const = default;
};

} // namespace

// The private slots are the tests: Qt Test calls init before and cleanup after each of them, and
// once per row where a slot with the suffix _data supplies rows. The helpers above the slots
// section are ordinary methods and are not run as tests. The temporary folder in m_home plays the
// program's home folder and lives for one row.
class DialogsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;

    QString IniPath() const { return m_home->filePath(QStringLiteral("Karvo.ini")); }

    // Gives the raw bytes, so a comparison also notices a changed order or line end. A file that
    // cannot be opened reads as empty.
    QByteArray Ini() const
    {
        QFile file(IniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A failed check leaves this helper, not the calling test. The file is closed when the helper
    // returns, so its text is on disk before Start loads it.
    void WriteIni(const QByteArray& text) const
    {
        QFile file(IniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // A home folder with this Karvo.ini, loaded as at start-up, with Atari Lynx loaded.
    void Start(const QByteArray& ini)
    {
        // The order matters. The file must exist and the current folder must be the home folder
        // before LoadSettings, which is given no path; the system key must be set before
        // LoadSystemSettings, which takes no argument either. The folder patterns are expanded
        // last, when both the general and the system's settings are in place.
        WriteIni(ini);
        QVERIFY(QDir::setCurrent(m_home->path()));
        LoadSettings();
        SetText(Settings().szSystemKey, "Atari Lynx");
        LoadSystemSettings();
        ExpandSystemFolders(kLynx.manufacturer, kLynx.system, kLynx.version);
    }

    // Ends with a slash, so tests can append a relative folder or file name directly.
    std::string Home() const { return m_home->path().toStdString() + "/"; }

    // Reads the file anew on each call, so it shows what was saved and not what is in memory. An
    // absent key and a key with an empty value both give an empty string; tests use that to check
    // that a key was not written.
    std::string IniValue(const char* section, const char* key) const
    {
        IniDocument ini;
        (void)ini.Load(IniPath().toStdString());
        return ini.Get(section, key).value_or("");
    }

private Q_SLOTS:
    void init()
    {
        // A fresh owner comes first, so that timers can be registered from here on. Resetting the
        // settings and installing language 0 then removes what an earlier test left in the
        // process: the tests compare English texts and rely on the loaded ini for the rest.
        TimerOwner() = new QObject;
        qputenv("LC_ALL", "C");
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        ResetSettings();
        (void)InstallWindowTranslation(0);
    }

    void cleanup()
    {
        // Deletes the timers still waiting, before the settings and the folder they might work on
        // go away.
        delete TimerOwner();
        TimerOwner() = nullptr;
        // The process leaves the temporary folder before m_home.reset() removes it. Otherwise its
        // current folder would be one that no longer exists.
        QDir::setCurrent(QStringLiteral(KARVO_BINARY_DIR));
        ResetSettings();
        m_home.reset();
    }

    // Every check box of the dialog sets its own bit on OK and clears it again.
    void optionsCheckBoxesSetTheirBits_data()
    {
        // A row's name is also the object name of the check box, so a failure report names the
        // control directly.
        QTest::addColumn<QString>("box");
        QTest::addColumn<quint32>("bit");
        const struct
        {
            const char* name;
            std::uint32_t bit;
        } rows[] = {
            {"scanRenames", OPT_SCAN_RENAMES},
            {"scanDupes", OPT_SCAN_DUPES},
            {"copyFiles", OPT_COPY_FILES},
            {"md5", OPT_MD5},
            {"recursive", OPT_RECURSIVE},
            {"inPlace", OPT_IN_PLACE},
            {"romeoLengths", OPT_ROMEO_LENGTHS},
            {"screenshots", OPT_SCREENSHOTS},
            {"logfile", OPT_LOGFILE},
            {"sounds", OPT_SOUNDS},
            {"makeLists", OPT_MAKE_LISTS},
            {"progress", OPT_PROGRESS},
        };
        for (const auto& row : rows)
        {
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << quint32(row.bit);
        }
    }

    void optionsCheckBoxesSetTheirBits()
    {
        QFETCH(QString, box);
        QFETCH(quint32, bit);
        // The value is hexadecimal: 80000 is bit 19, one of the bits that OK keeps. None of the
        // tested boxes is ticked by it, so the first pass starts from an empty box.
        Start("[Options]\nGlobalOpts=80000\n");
        // The second pass builds on the first: it opens the dialog again, expects the box ticked
        // from the stored bit, and clears it. This tests both directions, from bit to box and from
        // box to bit.
        for (const bool on : {true, false})
        {
            // Capturing by reference is possible because Run blocks until the step is done. A
            // failed check inside the step returns from the step alone; OnDialog then rejects the
            // dialog, and the check on Run's result makes the test stop.
            OnDialog(QStringLiteral("options"),
                     [&](QDialog* dialog)
                     {
                         auto* check = Child<QCheckBox>(dialog, box.toLatin1().constData());
                         QCOMPARE(check->isChecked(), !on);
                         check->setChecked(on);
                         PressOk(dialog);
                     });
            QVERIFY(COptionsDlg::Run(nullptr, kLynx));
            // The whole word is compared, not just the tested bit, so a box that also touched
            // another bit would fail. With the box on, the result is 0x80000 plus its bit; with it
            // off, 0x80000 again.
            QCOMPARE(Settings().dwGlobalOpts, on ? (0x80000u | bit) : 0x80000u);
        }
    }

    // OK keeps bits 0, 1, 17, 19 and the loader's read-contents bit and clears every other bit
    // the dialog has no control for; the naming lists show the first of two bits and store it.
    void optionsOkKeepsAndClearsBits_data()
    {
        QTest::addColumn<quint32>("before");
        QTest::addColumn<quint32>("after");
        QTest::addColumn<int>("naming");
        QTest::addColumn<int>("zipNames");
        // C0243 is made of bits 0, 1, 6, 9, 18 and 19. Coming back unchanged, it shows that
        // opening the dialog and pressing OK loses none of the values of a first start.
        QTest::newRow("first start") << 0xC0243u << 0xC0243u << 0 << 0;
        // Seven bits that a command line can set are added to the same word, and OK must leave
        // C0243 without them. Otherwise a switch meant for one run could be saved as a lasting
        // option.
        QTest::newRow("command line -e -n -c -b -a -h cleared")
            << (0xC0243u | OPT_EXT_SUBDIRS | OPT_LANG_SUBDIRS | OPT_AUTOMATIC | OPT_CLEAR_HAVE |
                OPT_REBUILD | OPT_ALL_DATS | OPT_HELP)
            << 0xC0243u << 0 << 0;
        QTest::newRow("bit 17 and read-contents kept")
            << (OPT_SHOW_HAVE | (1u << 17) | OPT_READ_CONTENTS)
            << (OPT_SHOW_HAVE | (1u << 17) | OPT_READ_CONTENTS) << 0 << 0;
        // With both bits set the list shows entry 1, and OK stores just the bit of that entry. The
        // contradictory pair is thereby reduced to what the user saw.
        QTest::newRow("both naming bits: Game Name")
            << (OPT_SHOW_MISSING | OPT_NAME_GAME | OPT_NAME_CUSTOM)
            << (OPT_SHOW_MISSING | OPT_NAME_GAME) << 1 << 0;
        QTest::newRow("custom") << (OPT_SHOW_MISSING | OPT_NAME_CUSTOM)
                                << (OPT_SHOW_MISSING | OPT_NAME_CUSTOM) << 2 << 0;
        QTest::newRow("both zip bits: Full name")
            << (OPT_SHOW_MISSING | OPT_ZIPNAME_FULL | OPT_ZIPNAME_SHORT)
            << (OPT_SHOW_MISSING | OPT_ZIPNAME_FULL) << 0 << 1;
        QTest::newRow("short names") << (OPT_SHOW_MISSING | OPT_ZIPNAME_SHORT)
                                     << (OPT_SHOW_MISSING | OPT_ZIPNAME_SHORT) << 0 << 2;
    }

    void optionsOkKeepsAndClearsBits()
    {
        QFETCH(quint32, before);
        QFETCH(quint32, after);
        QFETCH(int, naming);
        QFETCH(int, zipNames);
        Start("[Options]\nWarnings=2\n");
        // The word is placed in memory after loading, so the dialog gets exactly this value
        // whatever the loader does with the ini text.
        Settings().dwGlobalOpts = before;
        OnDialog(QStringLiteral("options"),
                 [&](QDialog* dialog)
                 {
                     QCOMPARE(Child<QComboBox>(dialog, "naming")->currentIndex(), naming);
                     QCOMPARE(Child<QComboBox>(dialog, "zipNames")->currentIndex(), zipNames);
                     PressOk(dialog);
                 });
        QVERIFY(COptionsDlg::Run(nullptr, kLynx));
        QCOMPARE(Settings().dwGlobalOpts, after);
        // Expected in the rows where before and after are equal too: after OK the settings count
        // as changed even if no value differs.
        QCOMPARE(Settings().bChanged, std::uint8_t{1});
    }

    // The lists, the slider and the folders: what OK stores, and that it writes no file.
    void optionsOkStoresValues()
    {
        // The ini gives Atari Lynx a folder of its own, which must survive a new Base Dir. It also
        // starts the slider at 3 and the compatibility at 1, so the new values 5 and 2 cannot be
        // there by chance.
        const QByteArray ini = "[Options]\nGlobalOpts=C0243\nWarnings=3\nCompatibility=1\n"
                               "[Atari Lynx]\nDir=/srv/lynx/\n";
        Start(ini);
        OnDialog(QStringLiteral("options"),
                 [&](QDialog* dialog)
                 {
                     QCOMPARE(Child<QSlider>(dialog, "warnings")->value(), 3);
                     QCOMPARE(Child<QComboBox>(dialog, "compatibility")->currentIndex(), 1);
                     QVERIFY(!Child<QCheckBox>(dialog, "limitSubdirs")->isChecked());
                     Child<QSlider>(dialog, "warnings")->setValue(5);
                     Child<QComboBox>(dialog, "compatibility")->setCurrentIndex(2);
                     Child<QComboBox>(dialog, "naming")->setCurrentIndex(2);
                     Child<QComboBox>(dialog, "zipNames")->setCurrentIndex(2);
                     Child<QLineEdit>(dialog, "incomingDir")->setText(QStringLiteral("new"));
                     // The typed text is %t%s\roms, with one backslash. It is stored as
                     // %t%s/roms/: the separator is converted and a final one added, while the
                     // placeholders stay unexpanded in the pattern.
                     Child<QLineEdit>(dialog, "baseDir")->setText(QStringLiteral("%t%s\\roms"));
                     Child<QLineEdit>(dialog, "backupDir")->setText(QStringLiteral("/keep/"));
                     PressOk(dialog);
                 });
        QVERIFY(COptionsDlg::Run(nullptr, kLynx));
        const CoreSettings& s = Settings();
        QCOMPARE(s.iWarningLevel, 5);
        QCOMPARE(s.iCompatibility, 2);
        QCOMPARE(s.dwGlobalOpts, 0xC0243u | OPT_NAME_CUSTOM | OPT_ZIPNAME_SHORT);
        QCOMPARE(std::string(s.szIncomingDir), std::string("new/"));
        QCOMPARE(std::string(s.szDefaultPattern), std::string("%t%s/roms/"));
        QCOMPARE(std::string(s.szBackupPattern), std::string("/keep/"));
        QCOMPARE(std::string(s.szBackupDir), std::string("/keep/"));
        // Atari Lynx has a folder of its own: it keeps it.
        QCOMPARE(std::string(s.szSystemPattern), std::string("/srv/lynx/"));
        QCOMPARE(std::string(s.szSystemDir), std::string("/srv/lynx/"));
        // OK changes memory alone; the file is still byte for byte the one written at the start.
        // The new values reach it with SaveSettings.
        QCOMPARE(Ini(), ini);

        QVERIFY(SaveSettings());
        // The word is written in hexadecimal without a prefix. The two naming choices together add
        // 2004000 to the old C0243, which gives 20C4243.
        QCOMPARE(IniValue("Options", "GlobalOpts"), std::string("20C4243"));
        QCOMPARE(IniValue("Options", "Warnings"), std::string("5"));
        QCOMPARE(IniValue("Options", "Compatibility"), std::string("2"));
        QCOMPARE(IniValue("Options", "RenameDir"), std::string("new/"));
        QCOMPARE(IniValue("Options", "BackupDir"), std::string("/keep/"));
        QCOMPARE(IniValue("Default", "Dir"), std::string("%t%s/roms/"));
    }

    // Values out of range in Karvo.ini are shown at the nearest end and stored so by OK.
    void optionsOutOfRangeValues()
    {
        // Both numbers lie beyond their control: the slider ends at 5 and the last list index is
        // 2. So 9 is shown as 5 and 7 as 2, and OK stores what is shown.
        Start("[Options]\nGlobalOpts=C0243\nWarnings=9\nCompatibility=7\n");
        OnDialog(QStringLiteral("options"),
                 [&](QDialog* dialog)
                 {
                     QCOMPARE(Child<QSlider>(dialog, "warnings")->value(), 5);
                     QCOMPARE(Child<QComboBox>(dialog, "compatibility")->currentIndex(), 2);
                     PressOk(dialog);
                 });
        QVERIFY(COptionsDlg::Run(nullptr, kLynx));
        QCOMPARE(Settings().iWarningLevel, 5);
        QCOMPARE(Settings().iCompatibility, 2);
    }

    // A system without a folder of its own follows the new Base Dir at once.
    void optionsOkMovesSystemFollowingBaseDir()
    {
        Start("[Options]\nGlobalOpts=C0243\n");
        // The starting point: the default pattern %t%m/%s/ with home folder, manufacturer and
        // system filled in.
        QCOMPARE(std::string(Settings().szSystemDir), Home() + "Atari/Lynx/");
        OnDialog(QStringLiteral("options"),
                 [&](QDialog* dialog)
                 {
                     // The placeholder %t is directly followed by "roms", with no slash between,
                     // because the home folder it stands for already ends with one. The system's
                     // own name then gives roms/Lynx/ below the home folder.
                     Child<QLineEdit>(dialog, "baseDir")->setText(QStringLiteral("%troms/%s"));
                     PressOk(dialog);
                 });
        QVERIFY(COptionsDlg::Run(nullptr, kLynx));
        QCOMPARE(std::string(Settings().szSystemPattern), std::string("%troms/%s/"));
        QCOMPARE(std::string(Settings().szSystemDir), Home() + "roms/Lynx/");
        // The backup folder does not move along: it stays below the old system folder, since the
        // user changed Base Dir and not the backup text.
        QCOMPARE(std::string(Settings().szBackupDir), Home() + "Atari/Lynx/backup/");
    }

    // Folder texts: a separator is appended unless there is one; "\" becomes "/"; empty stays.
    void optionsFolderSeparators_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("appended") << "incoming"
                                  << "incoming/";
        QTest::newRow("slash kept") << "/data/in/"
                                    << "/data/in/";
        QTest::newRow("windows") << "D:\\in\\"
                                 << "D:/in/";
        // An empty text must not get a separator, because a lone slash would name the root folder.
        QTest::newRow("empty") << ""
                               << "";
    }

    void optionsFolderSeparators()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // The old folder is not empty, so the row with the empty text shows that OK really stored
        // the empty value and did not just leave the field alone.
        Start("[Options]\nGlobalOpts=C0243\nRenameDir=/old/\n");
        OnDialog(QStringLiteral("options"),
                 [&](QDialog* dialog)
                 {
                     Child<QLineEdit>(dialog, "incomingDir")->setText(typed);
                     PressOk(dialog);
                 });
        QVERIFY(COptionsDlg::Run(nullptr, kLynx));
        QCOMPARE(QString::fromUtf8(Settings().szIncomingDir), stored);
    }

    // Cancel changes nothing, whatever was changed in the dialog; Escape is Cancel.
    void optionsCancelChangesNothing()
    {
        const QByteArray ini = "[Options]\nGlobalOpts=C0243\nWarnings=3\nCompatibility=1\n"
                               "FlagMask=FFFFFFFF FFFFFFFF\nLanguage=0\n";
        Start(ini);
        // OK would clear this bit, as the rows for the command line bits show. If Cancel ran any
        // of OK's clean-up, the snapshot would differ.
        Settings().dwGlobalOpts |= OPT_EXT_SUBDIRS;
        const Snapshot before = Snapshot::Take();
        // The second round opens the dialog again on the same settings, so it also shows that the
        // values dropped in the first round do not come back.
        for (const bool escape : {false, true})
        {
            OnDialog(QStringLiteral("options"),
                     [&](QDialog* dialog)
                     {
                         Child<QCheckBox>(dialog, "copyFiles")->setChecked(true);
                         Child<QSlider>(dialog, "warnings")->setValue(0);
                         Child<QComboBox>(dialog, "naming")->setCurrentIndex(1);
                         Child<QLineEdit>(dialog, "baseDir")->setText(QStringLiteral("/x"));
                         if (escape)
                         {
                             QTest::keyClick(dialog, Qt::Key_Escape);
                         }
                         else
                         {
                             PressCancel(dialog);
                         }
                     });
            QVERIFY(!COptionsDlg::Run(nullptr, kLynx));
            QVERIFY(Snapshot::Take() == before);
            QCOMPARE(Ini(), ini);
        }
    }

    // The browse buttons: the chosen folder replaces the text; a cancelled browser keeps it.
    void optionsBrowseButtons()
    {
        Start("[Options]\nGlobalOpts=C0243\nRenameDir=/in/\n");
        Pickers pickers;
        OnDialog(QStringLiteral("options"),
                 [&](QDialog* dialog)
                 {
                     // The browser answers during the click, so the answer can be set just before
                     // it and changed for the next button. No value stands for a cancelled
                     // browser, after which the old text must still be in the field.
                     pickers.answer = QStringLiteral("/picked/base/");
                     Child<QToolButton>(dialog, "baseDirBrowse")->click();
                     pickers.answer = std::nullopt;
                     Child<QToolButton>(dialog, "incomingDirBrowse")->click();
                     QCOMPARE(Child<QLineEdit>(dialog, "incomingDir")->text(),
                              QStringLiteral("/in/"));
                     // With the field emptied, the browser has no folder of its own to start from;
                     // the list of starts checked below shows that it then uses the incoming
                     // folder.
                     Child<QLineEdit>(dialog, "backupDir")->clear();
                     pickers.answer = QStringLiteral("/picked/backup/");
                     Child<QToolButton>(dialog, "backupDirBrowse")->click();
                     PressOk(dialog);
                 });
        QVERIFY(COptionsDlg::Run(nullptr, kLynx, pickers.Browser()));
        QCOMPARE(std::string(Settings().szDefaultPattern), std::string("/picked/base/"));
        QCOMPARE(std::string(Settings().szIncomingDir), std::string("/in/"));
        QCOMPARE(std::string(Settings().szBackupPattern), std::string("/picked/backup/"));
        // Base Dir started at its own folder expanded, the empty backup at the incoming one.
        QCOMPARE(pickers.starts, QStringList({QString::fromStdString(Home() + "Atari/Lynx/"),
                                              QStringLiteral("/in/"), QStringLiteral("/in/")}));
    }

    // The emulator button's dialog stores its values on its own OK, even when Options is then
    // cancelled; Karvo.ini is written only at exit.
    void optionsEmulatorButtonSurvivesCancel()
    {
        const QByteArray ini = "[Options]\nGlobalOpts=C0243\n[Default]\nEmuPath=/old/emu\n";
        Start(ini);
        OnDialog(QStringLiteral("options"),
                 [&](QDialog* dialog)
                 {
                     // The inner step must be registered before the click, because the click does
                     // not return until the inner dialog is closed. Its name keeps it from taking
                     // the options dialog, which is still the active one at this moment.
                     OnDialog(QStringLiteral("frontendOptions"),
                              [&](QDialog* frontend)
                              {
                                  QCOMPARE(Child<QLineEdit>(frontend, "emulatorPath")->text(),
                                           QStringLiteral("/old/emu"));
                                  auto* path = Child<QLineEdit>(frontend, "emulatorPath");
                                  path->setText(QStringLiteral("/usr/bin/mednafen"));
                                  Child<QLineEdit>(frontend, "emulatorOptions")
                                      ->setText(QStringLiteral("-fs 1"));
                                  PressOk(frontend);
                              });
                     Child<QPushButton>(dialog, "emulatorOptions")->click();
                     PressCancel(dialog);
                 });
        QVERIFY(!COptionsDlg::Run(nullptr, kLynx));
        QCOMPARE(std::string(Settings().szEmuPath), std::string("/usr/bin/mednafen"));
        QCOMPARE(std::string(Settings().pszEmuOpts.get()), std::string("-fs 1"));
        // The emulator has a change flag of its own, apart from bChanged. This is how its values
        // can wait for the exit's save although the options dialog was cancelled.
        QCOMPARE(Settings().bEmuChanged, std::uint8_t{1});
        QCOMPARE(Ini(), ini);
        QVERIFY(SaveSettings());
        QCOMPARE(IniValue("Default", "EmuPath"), std::string("/usr/bin/mednafen"));
        QCOMPARE(IniValue("Default", "EmuOpts"), std::string("-fs 1"));
    }

    // Frontend Options: "..." fills the path; empty options become absent; Cancel keeps all.
    void frontendDialog()
    {
        Start("[Options]\nGlobalOpts=C0243\n[Default]\nEmuPath=/a\nEmuOpts=-x\n");
        OnDialog(QStringLiteral("frontendOptions"),
                 [&](QDialog* dialog)
                 {
                     auto* changeDir = Child<QCheckBox>(dialog, "changeToEmulatorDir");
                     QVERIFY(!changeDir->isChecked());
                     // The path is emptied before Cancel, so the checks below would notice if the
                     // dialog stored the field: "/a" must remain and the change flag must stay 0.
                     Child<QLineEdit>(dialog, "emulatorPath")->clear();
                     PressCancel(dialog);
                 });
        QVERIFY(!CFrontendOptionsDlg::RunForDefault(nullptr));
        QCOMPARE(std::string(Settings().szEmuPath), std::string("/a"));
        QCOMPARE(Settings().bEmuChanged, std::uint8_t{0});

        QStringList starts;
        // Stands in for the file dialog and answers at once. The start it receives is the text in
        // the path field, here "/a", which the first, cancelled round left in the settings.
        const FilePicker picker = [&starts](QWidget*, const QString& start)
        {
            starts.append(start);
            return std::optional<QString>(QStringLiteral("/opt/emu/stella"));
        };
        OnDialog(QStringLiteral("frontendOptions"),
                 [&](QDialog* dialog)
                 {
                     Child<QToolButton>(dialog, "browseEmulator")->click();
                     QCOMPARE(Child<QLineEdit>(dialog, "emulatorPath")->text(),
                              QStringLiteral("/opt/emu/stella"));
                     Child<QLineEdit>(dialog, "emulatorOptions")->clear();
                     PressOk(dialog);
                 });
        QVERIFY(CFrontendOptionsDlg::RunForDefault(nullptr, picker));
        QCOMPARE(starts, QStringList({QStringLiteral("/a")}));
        QCOMPARE(std::string(Settings().szEmuPath), std::string("/opt/emu/stella"));
        // Empty options are stored as no text at all, a null pointer and not an empty string. Code
        // that reads this field must check it first, as Snapshot::Take does.
        QVERIFY(!Settings().pszEmuOpts);
        QCOMPARE(Settings().bEmuChanged, std::uint8_t{1});
    }

    // Database Properties: the texts, and OK without changes keeping the expanded folder.
    void propertiesOkWritesExpandedFolder()
    {
        Start("[Options]\nGlobalOpts=C0243\n");
        OnDialog(QStringLiteral("databaseProperties"),
                 [&](QDialog* dialog)
                 {
                     QCOMPARE(Child<QLabel>(dialog, "systemNames")->text(),
                              QStringLiteral("Atari Lynx"));
                     QCOMPARE(Child<QLabel>(dialog, "author")->text(),
                              QStringLiteral("Author: Jane Doe [v 1.0]"));
                     QCOMPARE(Child<QLabel>(dialog, "entryCount")->text(),
                              QStringLiteral("3 entries"));
                     QCOMPARE(Child<QLineEdit>(dialog, "systemFolder")->text(),
                              QString::fromStdString(Home() + "Atari/Lynx/"));
                     PressOk(dialog);
                 });
        QVERIFY(CDatabasePropertiesDlg::Run(nullptr, kLynx));
        // The field holds the expanded folder, which differs as a text from the default pattern
        // %t%m/%s/, so OK writes it even without a change by the user. From then on the system has
        // a fixed folder and no longer follows Base Dir.
        QCOMPARE(IniValue("Atari Lynx", "Dir"), Home() + "Atari/Lynx/");
        QCOMPARE(std::string(Settings().szSystemPattern), Home() + "Atari/Lynx/");
    }

    // A folder chosen with "..." or typed is written at once; one equal to the default pattern
    // is not written.
    void propertiesFolder_data()
    {
        QTest::addColumn<QString>("browsed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("dir");
        QTest::newRow("browsed") << "/games/lynx/"
                                 << ""
                                 << "/games/lynx/";
        QTest::newRow("typed without slash") << ""
                                             << "/games/lx"
                                             << "/games/lx/";
        // The typed folder equals the default pattern /base/, so no key is expected in the
        // system's section, and the system goes on using /base/ through the default.
        QTest::newRow("the default pattern") << ""
                                             << "/base/"
                                             << "";
    }

    void propertiesFolder()
    {
        QFETCH(QString, browsed);
        QFETCH(QString, typed);
        QFETCH(QString, dir);
        Start("[Options]\nGlobalOpts=C0243\n[Default]\nDir=/base/\n");
        // Cleared after loading, so the last check shows that Properties does not mark the general
        // options as changed: it writes the system's folder itself.
        Settings().bChanged = 0;
        Pickers pickers;
        OnDialog(QStringLiteral("databaseProperties"),
                 [&](QDialog* dialog)
                 {
                     // A row fills one of two columns. A browsed folder goes through the button
                     // and the picker, a typed one straight into the field; both end in the same
                     // OK.
                     if (!browsed.isEmpty())
                     {
                         pickers.answer = browsed;
                         Child<QToolButton>(dialog, "systemFolderBrowse")->click();
                     }
                     else
                     {
                         Child<QLineEdit>(dialog, "systemFolder")->setText(typed);
                     }
                     PressOk(dialog);
                 });
        QVERIFY(CDatabasePropertiesDlg::Run(nullptr, kLynx, pickers.Browser()));
        QCOMPARE(QString::fromStdString(IniValue("Atari Lynx", "Dir")), dir);
        QCOMPARE(QString::fromUtf8(Settings().szSystemDir), dir.isEmpty() ? "/base/" : dir);
        QCOMPARE(Settings().bChanged, std::uint8_t{0});
    }

    // "&Emu Options" writes the system's keys at once, even when Properties is then cancelled;
    // Cancel writes nothing else.
    void propertiesEmulatorAndCancel()
    {
        Start("[Options]\nGlobalOpts=C0243\n[Default]\nEmuPath=/default/emu\n");
        OnDialog(QStringLiteral("databaseProperties"),
                 [&](QDialog* dialog)
                 {
                     // The same frontend dialog as in the options, but opened for a system: its OK
                     // writes to the section Atari Lynx at once and leaves the emulator in the
                     // Default section alone.
                     OnDialog(QStringLiteral("frontendOptions"),
                              [&](QDialog* frontend)
                              {
                                  Child<QLineEdit>(frontend, "emulatorPath")
                                      ->setText(QStringLiteral("/usr/bin/handy"));
                                  Child<QLineEdit>(frontend, "emulatorOptions")
                                      ->setText(QStringLiteral("-z 2"));
                                  PressOk(frontend);
                              });
                     Child<QPushButton>(dialog, "emulatorOptions")->click();
                     // Typed after the emulator dialog has already saved its values. Cancel must
                     // drop this folder without taking back the two emulator keys.
                     Child<QLineEdit>(dialog, "systemFolder")->setText(QStringLiteral("/no"));
                     PressCancel(dialog);
                 });
        QVERIFY(!CDatabasePropertiesDlg::Run(nullptr, kLynx));
        QCOMPARE(IniValue("Atari Lynx", "EmuPath"), std::string("/usr/bin/handy"));
        QCOMPARE(IniValue("Atari Lynx", "EmuOpts"), std::string("-z 2"));
        QCOMPARE(IniValue("Atari Lynx", "Dir"), std::string());
        QCOMPARE(IniValue("Default", "EmuPath"), std::string("/default/emu"));
        QCOMPARE(IniValue("Default", "EmuOpts"), std::string());
        QCOMPARE(std::string(Settings().szSystemDir), Home() + "Atari/Lynx/");
    }

    // An emulator chosen in the Options dialog waits for the exit, or for Properties' OK.
    void propertiesOkWritesWaitingDefaultEmulator()
    {
        Start("[Options]\nGlobalOpts=C0243\n[Default]\nDir=/base/\n");
        // Sets up the state that the emulator button of the options dialog leaves behind: a new
        // path in memory, and the flag that says it still has to be written.
        SetText(Settings().szEmuPath, "/usr/games/emu");
        Settings().bEmuChanged = 1;
        OnDialog(QStringLiteral("databaseProperties"), PressOk);
        QVERIFY(CDatabasePropertiesDlg::Run(nullptr, kLynx));
        QCOMPARE(IniValue("Default", "EmuPath"), std::string("/usr/games/emu"));
        // The shown folder equals the default /base/, so this OK writes the waiting emulator but
        // no folder for the system. The flag then goes back to 0, as nothing is waiting any more.
        QCOMPARE(IniValue("Atari Lynx", "Dir"), std::string());
        QCOMPARE(Settings().bEmuChanged, std::uint8_t{0});
    }

    // A settings file that cannot be written is reported, not lost in silence.
    void propertiesReportsUnwritableFile()
    {
        Start("[Options]\nGlobalOpts=C0243\n");
        // The folder does not exist, so Karvo.ini cannot be created in it. The path is changed
        // after loading, because loading itself needs the real home folder.
        SetText(Settings().szHomeDir, Home() + "gone/");
        // Shared with the steps, so the text still has a place to go if the test returns early
        // while a timer is waiting.
        auto reported = std::make_shared<QString>();
        OnDialog(QStringLiteral("databaseProperties"),
                 [reported](QDialog* dialog)
                 {
                     // An empty name takes whatever modal dialog is on top, so this is registered
                     // right before OK is pressed. The timer cannot fire until an event loop runs
                     // again, and that is then the one of the message box, not the one of
                     // Properties.
                     OnDialog(QString(),
                              [reported](QDialog* box)
                              {
                                  *reported = qobject_cast<QMessageBox*>(box)->text();
                                  box->accept();
                              });
                     PressOk(dialog);
                 });
        // Run reports success although the file could not be written: the user did press OK, and
        // the failure is told in the message box.
        QVERIFY(CDatabasePropertiesDlg::Run(nullptr, kLynx));
        QVERIFY2(reported->contains(QString::fromStdString(Home() + "gone/Karvo.ini")),
                 qPrintable(*reported));
    }

    // Without a loaded system Properties says so and opens nothing: with no system key, and
    // with the key a failed load leaves but nothing loaded.
    void propertiesWithoutSystem_data()
    {
        QTest::addColumn<QString>("key");
        // The null text becomes an empty system key. A write under that key would create a section
        // named [], which the test looks for in the file afterwards.
        QTest::newRow("no key") << QString();
        QTest::newRow("key left by a failed load") << QStringLiteral("Atari Lynx");
    }
    void propertiesWithoutSystem()
    {
        QFETCH(QString, key);
        Start("[Options]\nGlobalOpts=C0243\n");
        SetText(Settings().szSystemKey, key.toStdString());
        auto shown = std::make_shared<QString>();
        OnDialog(QString(),
                 [shown](QDialog* box)
                 {
                     *shown = qobject_cast<QMessageBox*>(box)->text();
                     box->accept();
                 });
        // The empty braces pass a system with nothing loaded. In the second row the key is still
        // set, so the decision must come from this argument and not from the key.
        QVERIFY(!CDatabasePropertiesDlg::Run(nullptr, {}));
        QVERIFY(shown->startsWith(QStringLiteral("No database is loaded!")));
        QVERIFY(!Ini().contains("[]"));
        QCOMPARE(Ini(), QByteArray("[Options]\nGlobalOpts=C0243\n"));
    }

    // The save and open dialogs start in the home folder, also after the folder browser has
    // been in another folder (the incoming one, where a saved listing would be the next run's
    // unknown file).
    void fileDialogsStartInTheHomeFolder()
    {
        Start("[Options]\nGlobalOpts=C0243\n");
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("incoming")));
        const QString incoming = m_home->filePath(QStringLiteral("incoming"));
        Prompts prompts;
        // Accepts the folder dialog as it opens, so the result is the folder it started in. It has
        // now been used in the incoming folder, which is the state that must not carry over to the
        // file dialogs.
        OnDialog(QString(), [](QDialog* dialog) { dialog->accept(); });
        QCOMPARE(QDir(prompts.BrowseFolder(nullptr, incoming)), QDir(incoming));
        auto started = std::make_shared<QStringList>();
        // Notes the folder in which the dialog opened and cancels it, so the save call returns an
        // empty name and the open call an empty list. The step is registered again for each call,
        // because a waiter serves one dialog.
        const auto note = [started](QDialog* dialog)
        {
            *started << qobject_cast<QFileDialog*>(dialog)->directory().absolutePath();
            dialog->reject();
        };
        OnDialog(QString(), note);
        QCOMPARE(
            prompts.SaveFile(nullptr, QStringLiteral("Text files (*.txt)"), QStringLiteral("txt")),
            QString());
        OnDialog(QString(), note);
        QCOMPARE(prompts.OpenFiles(nullptr, QStringLiteral("Update"), QStringLiteral("*.udb")),
                 QStringList());
        const QString home = QDir(m_home->path()).absolutePath();
        QCOMPARE(*started, (QStringList{home, home}));
    }

    // The very first start: message 74, then the Options dialog; after OK and the exit's save
    // Karvo.ini holds every [Options] key with the first-start values.
    void firstStartWithoutIni()
    {
        // Start is not used here, because it would write a Karvo.ini. The current folder is still
        // set before loading, for the same reason as there.
        QVERIFY(QDir::setCurrent(m_home->path()));
        LoadSettings();
        auto warning = std::make_shared<QString>();
        auto buttons = std::make_shared<qsizetype>(0);
        OnDialog(QStringLiteral("firstStartWarning"),
                 [warning, buttons](QDialog* dialog)
                 {
                     auto* box = qobject_cast<QMessageBox*>(dialog);
                     *warning = box->text();
                     *buttons = box->buttons().size();
                     // Registered while the warning is open, though the options dialog appears
                     // after it. The timer belongs to the test's owner and not to the warning, so
                     // it outlives the box and waits for the dialog by name.
                     OnDialog(QStringLiteral("options"),
                              [](QDialog* options)
                              {
                                  QVERIFY(Child<QCheckBox>(options, "scanRenames")->isChecked());
                                  QCOMPARE(Child<QSlider>(options, "warnings")->value(), 3);
                                  PressOk(options);
                              });
                     box->button(QMessageBox::Ok)->click();
                 });
        QVERIFY(RunFirstStart(nullptr));
        QCOMPARE(*warning, QString::fromUtf8(MessageText(74)));
        // One button means that the warning can be acknowledged but offers no choice.
        QCOMPARE(*buttons, qsizetype{1});
        QVERIFY(SaveSettings());
        QCOMPARE(IniValue("Options", "GlobalOpts"), std::string("C0243"));
        QCOMPARE(IniValue("Options", "FlagMask"), std::string("FFFFFFFF FFFFFFFF"));
        QCOMPARE(IniValue("Options", "Warnings"), std::string("3"));
        QCOMPARE(IniValue("Options", "Language"), std::string("0"));
        QCOMPARE(IniValue("Options", "Compatibility"), std::string("0"));
        QVERIFY(!IniValue("Options", "Columns").empty());
        QVERIFY(!IniValue("Options", "Position").empty());
        QCOMPARE(IniValue("Default", "Dir"), std::string("%t%m/%s/"));
    }

    // Option bits already there (from the file or the command line): nothing is shown.
    void firstStartNotRepeated()
    {
        // One set bit, hexadecimal 40, is enough for the start to count as not the first. No step
        // is registered, since no dialog may open; the word must also come out unchanged.
        Start("[Options]\nGlobalOpts=40\n");
        QVERIFY(!RunFirstStart(nullptr));
        QCOMPARE(Settings().dwGlobalOpts, 0x40u);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // Every control a user can set says in words what it does.
    void everyControlHasATooltip()
    {
        Start("[Options]\nGlobalOpts=C0243\n");
        COptionsDlg options(nullptr, kLynx);
        CFrontendOptionsDlg frontend(nullptr, QString(), QString());
        CDatabasePropertiesDlg properties(nullptr, kLynx);
        // The dialogs are built but not shown; their controls and tooltips exist after
        // construction.
        for (QDialog* dialog : std::initializer_list<QDialog*>{&options, &frontend, &properties})
        {
            QList<QWidget*> controls;
            for (QWidget* w : dialog->findChildren<QWidget*>())
            {
                // Selects what a user sets or clicks. OK and Cancel are left out by their parent,
                // the button box, since they explain themselves.
                const bool input = qobject_cast<QCheckBox*>(w) || qobject_cast<QComboBox*>(w) ||
                                   qobject_cast<QLineEdit*>(w) || qobject_cast<QSlider*>(w) ||
                                   qobject_cast<QToolButton*>(w) ||
                                   (qobject_cast<QPushButton*>(w) &&
                                    qobject_cast<QDialogButtonBox*>(w->parentWidget()) == nullptr);
                // A widget directly inside a combo box, such as the line edit of an editable one,
                // is part of that control and needs no tooltip of its own.
                if (input && qobject_cast<QComboBox*>(w->parentWidget()) == nullptr)
                {
                    controls.append(w);
                }
            }
            // Guards against an empty pass: without controls the loop below would succeed without
            // checking anything.
            QVERIFY(controls.size() >= 3);
            for (QWidget* w : controls)
            {
                const QString tip = w->toolTip();
                // A tip needs at least 16 characters, so a bare name does not do. The next check
                // keeps out wording about stored bits, which tells a user nothing.
                QVERIFY2(tip.size() > 15, qPrintable(w->objectName()));
                QVERIFY2(!tip.contains(QStringLiteral(" bit")), qPrintable(tip));
            }
        }
    }

    // With a large font no text is cut: every label and box gets at least the width it asks for.
    void sizesFollowTheFont()
    {
        Start("[Options]\nGlobalOpts=C0243\n");
        const QFont before = QApplication::font();
        QSize small;
        {
            COptionsDlg options(nullptr, kLynx);
            // Taken in a scope of its own, so the dialog in the normal font is gone before the
            // application font changes. The value is the yardstick for the large one.
            small = options.sizeHint();
        }
        QFont big = before;
        big.setPointSizeF(before.pointSizeF() * 2);
        QApplication::setFont(big);
        {
            COptionsDlg options(nullptr, kLynx);
            options.show();
            QVERIFY(QTest::qWaitForWindowExposed(&options));
            // The font doubles, but margins and frames need not, so one and a half times the width
            // is enough: from a hint of 400 pixels the window must become wider than 600.
            QVERIFY(options.width() > small.width() * 3 / 2);
            for (QWidget* w : options.findChildren<QWidget*>())
            {
                if (auto* box = qobject_cast<QCheckBox*>(w))
                {
                    QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->text()));
                }
                // Labels with word wrap are left out, because they may be narrower than their
                // preferred width and continue on the next line.
                if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap())
                {
                    QVERIFY2(label->width() >= label->sizeHint().width(),
                             qPrintable(label->text()));
                }
            }
            // Pictures are taken when this variable names a folder; without it the test leaves no
            // files behind. The pictures are for looking at and no check depends on them.
            const QString dir = qEnvironmentVariable("KARVO_SCREENSHOTS");
            if (!dir.isEmpty())
            {
                options.grab().save(dir + QStringLiteral("/options_large_font.png"));
            }
        }
        QApplication::setFont(before);
    }

    // The keyboard reaches the controls: Alt and a marked letter, Tab between them.
    void keyboard()
    {
        Start("[Options]\nGlobalOpts=C0243\n");
        COptionsDlg options(nullptr, kLynx);
        options.show();
        QApplication::setActiveWindow(&options);
        // Shortcuts and focus work in an active window alone, so the key presses must wait for the
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(&options));
        // The letters belong to the English texts, which init has installed; a translation may
        // mark others.
        QTest::keyClick(&options, Qt::Key_B, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(&options, "baseDir"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Child<QToolButton>(&options, "baseDirBrowse"));
        auto* recursive = Child<QCheckBox>(&options, "recursive");
        // Alt and F should reach this box. The check afterwards looks at the focus, so it says
        // nothing about whether the key also ticks the box.
        QVERIFY(!recursive->isChecked());
        QTest::keyClick(&options, Qt::Key_F, Qt::AltModifier);
        QVERIFY(recursive->hasFocus());
        const QString dir = qEnvironmentVariable("KARVO_SCREENSHOTS");
        if (!dir.isEmpty())
        {
            options.grab().save(dir + QStringLiteral("/options.png"));
            CDatabasePropertiesDlg properties(nullptr, kLynx);
            properties.show();
            properties.grab().save(dir + QStringLiteral("/properties.png"));
            CFrontendOptionsDlg frontend(nullptr, QStringLiteral("/usr/bin/mednafen"),
                                         QStringLiteral("-fs 1"));
            frontend.show();
            frontend.grab().save(dir + QStringLiteral("/frontend.png"));
        }
    }

    // The translation of each language is found by its name, in the home folder's trans/ first;
    // an invalid index tries language.qm; a missing file leaves the English texts.
    void translationsLoad_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        // The index is the language number used in the settings; the window title is the sign that
        // its file was really loaded. The row name is just a label, since the file name comes from
        // TranslationFileName.
        QTest::newRow("Nederlands") << 1 << "KARVO-opties";
        QTest::newRow("Español") << 2 << "Opciones de KARVO";
        QTest::newRow("Deutsch") << 3 << "KARVO-Optionen";
        QTest::newRow("Francais") << 4 << "Options de KARVO";
    }

    void translationsLoad()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        const QString built =
            QStringLiteral(KARVO_BINARY_DIR "/trans/") + TranslationFileName(index);
        // Checked first, so that a translation that was not built is reported as such and not as a
        // fault of the search for it.
        QVERIFY2(QFile::exists(built), qPrintable(built));
        Start("[Options]\nGlobalOpts=C0243\n");

        // Neither in the home folder nor beside the test program: English.
        QCOMPARE(InstallWindowTranslation(index), QString());
        QVERIFY(QDir(m_home->path()).mkdir(QStringLiteral("trans")));
        const QString local =
            m_home->filePath(QStringLiteral("trans/") + TranslationFileName(index));
        QVERIFY(QFile::copy(built, local));
        QCOMPARE(InstallWindowTranslation(index), local);
        {
            // Built after the installation, because a dialog takes its texts while it is
            // constructed. The inner scope removes it before the language changes back.
            COptionsDlg options(nullptr, kLynx);
            QCOMPARE(options.windowTitle(), title);
            QVERIFY(Child<QCheckBox>(&options, "scanRenames")->text() !=
                    QStringLiteral("Scan &Renames games"));
            const QString dir = qEnvironmentVariable("KARVO_SCREENSHOTS");
            if (!dir.isEmpty())
            {
                options.show();
                options.grab().save(dir + QStringLiteral("/options_%1.png").arg(index));
            }
        }
        // Language 0 is English and needs no file, so the result is empty. The new dialog shows
        // that the previous translation was really taken out again.
        QCOMPARE(InstallWindowTranslation(0), QString());
        COptionsDlg options(nullptr, kLynx);
        QCOMPARE(options.windowTitle(), QStringLiteral("KARVO Options"));
    }

    // The window's own string table and prompts follow the installed translation too.
    void translationsCoverTheStringTable()
    {
        Start("[Options]\nGlobalOpts=C0243\n");
        QVERIFY(QDir(m_home->path()).mkdir(QStringLiteral("trans")));
        QVERIFY(QFile::copy(QStringLiteral(KARVO_BINARY_DIR "/trans/Francais.qm"),
                            m_home->filePath(QStringLiteral("trans/Francais.qm"))));
        QVERIFY(!InstallWindowTranslation(4).isEmpty());
        // The text is looked up at the time of the call, so it changes as soon as a translation is
        // installed, without rebuilding anything.
        QCOMPARE(WindowString::Text(WindowString::Ready), QStringLiteral("Prêt"));
        QCOMPARE(WindowString::Format(WindowString::EntriesCount, {QStringLiteral("7")}),
                 QStringLiteral("Entrées : 7"));
        QCOMPARE(WindowString::Prompt(32773), QStringLiteral("Modifier les options de Karvo"));
        // Texts that are not words stay as they are.
        QCOMPARE(WindowString::Text(WindowString::MailLink),
                 QStringLiteral("mailto:%s?subject=Karvo dbase: %s %s"));
        (void)InstallWindowTranslation(0);
        QCOMPARE(WindowString::Text(WindowString::Ready), QStringLiteral("Ready"));
    }

    // No text of the translation sources waits for its translation.
    void translationSourcesAreComplete()
    {
        const QDir trans(QStringLiteral(KARVO_SOURCE_DIR "/trans"));
        const QStringList sources = trans.entryList({QStringLiteral("*.ts")});
        // One source for each of the four languages other than English. The count also keeps the
        // loop from passing on an empty folder.
        QCOMPARE(sources.size(), 4);
        for (const QString& name : sources)
        {
            QFile file(trans.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            QVERIFY2(!text.contains("type=\"unfinished\""), qPrintable(name));
            // A cut or nearly empty file would contain no unfinished mark either, so a minimum
            // number of messages is required as well.
            QVERIFY2(text.count("<message") > 200, qPrintable(name));
        }
    }

    void translationsInvalidIndex()
    {
        Start("[Options]\nGlobalOpts=C0243\n");
        QCOMPARE(TranslationFileName(7), QStringLiteral("language.qm"));
        // The index has no language and language.qm is not there yet, so nothing is installed and
        // there is no error.
        QCOMPARE(InstallWindowTranslation(7), QString());
        QVERIFY(QDir(m_home->path()).mkdir(QStringLiteral("trans")));
        const QString local = m_home->filePath(QStringLiteral("trans/language.qm"));
        // The German file is copied under the fallback name. The German title below then proves
        // that language.qm was read for the invalid index.
        QVERIFY(QFile::copy(QStringLiteral(KARVO_BINARY_DIR "/trans/Deutsch.qm"), local));
        QCOMPARE(InstallWindowTranslation(7), local);
        COptionsDlg options(nullptr, kLynx);
        QCOMPARE(options.windowTitle(), QStringLiteral("KARVO-Optionen"));
        (void)InstallWindowTranslation(0);
    }

    // A damaged translation file is no translation: English texts, nothing shown.
    void translationsDamagedFile()
    {
        Start("[Options]\nGlobalOpts=C0243\n");
        QVERIFY(QDir(m_home->path()).mkdir(QStringLiteral("trans")));
        QFile file(m_home->filePath(QStringLiteral("trans/Deutsch.qm")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a translation");
        // Closing writes out the buffered bytes, so the loader meets a damaged file and not an
        // empty one.
        file.close();
        // The result is the same as for a missing file: an empty path, and the dialog built next
        // has its English title.
        QCOMPARE(InstallWindowTranslation(3), QString());
        COptionsDlg options(nullptr, kLynx);
        QCOMPARE(options.windowTitle(), QStringLiteral("KARVO Options"));
    }
};

// Supplies main, which creates the QApplication that the dialogs need and then runs the slots of
// this class. Since the class with its Q_OBJECT stands in a source file, the generated moc code
// has to be included after it.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
