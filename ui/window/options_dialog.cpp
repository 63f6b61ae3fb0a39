/*
 * Shows the stored options in a modal dialog and writes them back only when it is accepted. The
 * constructor fills the controls from the live settings, and the Add helpers build the repeated
 * rows and keep the pointers that are read later. OK goes through accept to ApplyToSettings, which
 * rebuilds the option word from the ticked boxes and the chosen list items, stores the levels and
 * folders, and then refreshes the loaded system's folders. Cancel skips that step, so the edited
 * controls are simply dropped. The option bits come from tables shared by filling and storing, so
 * both directions agree as long as table order and item order match.
 */
#include "ui/window/options_dialog.h"

#include "ui/settings.h"
#include "ui/window/frontend_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace
{

// The bits of the two naming drop-down lists, by item index; the first set bit of an item's
// row wins when the settings hold both.
constexpr std::uint32_t kNamingBits[] = {0, OPT_NAME_GAME, OPT_NAME_CUSTOM};
// Position is meaning here: entry 2 belongs to the third text given to AddList, "Short names
// (8.1)". An item added to or moved in either list needs the same change in its table, or picking
// it stores another item's bit.
constexpr std::uint32_t kZipNameBits[] = {0, OPT_ZIPNAME_FULL, OPT_ZIPNAME_SHORT};

// Turns the option word into a list index. N is taken from the table itself, so a longer table
// needs no change here.
template <std::size_t N> int ItemOf(const std::uint32_t (&bits)[N], std::uint32_t opts)
{
    // Entry 0 is the "no bit set" item, which a bit test can never match, so the search starts at
    // 1 and item 0 is the fallback. With both OPT_NAME_GAME and OPT_NAME_CUSTOM set, i = 1 matches
    // first and the list shows "Game Name".
    for (std::size_t i = 1; i < N; ++i)
    {
        if ((opts & bits[i]) != 0)
        {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// The reverse of ItemOf: the bits to store for a list index.
template <std::size_t N> std::uint32_t BitsOf(const std::uint32_t (&bits)[N], int item)
{
    // A combo box without a selection reports -1. The sign is tested before the cast, since -1 as
    // size_t would be a huge number; an index outside the table adds no bits, the same as item 0.
    return item >= 0 && static_cast<std::size_t>(item) < N ? bits[item] : 0;
}

// Bits OK keeps beyond those of the dialog: OPT_READ_CONTENTS is the loaded database's need
// (normalised contents, MD5), not a user's choice, so the dialog leaves it alone.
constexpr std::uint32_t kKeptBits = kOptionsDialogKeeps | OPT_READ_CONTENTS;

} // namespace

// The system description and both callbacks are kept as members because the button handlers use
// them long after the constructor has returned.
COptionsDlg::COptionsDlg(QWidget* parent, LoadedSystem system, FolderBrowser browse,
                         FilePicker picker)
    : QDialog(parent), m_system(std::move(system)), m_browse(std::move(browse)),
      m_picker(std::move(picker))
{
    setWindowTitle(tr("KARVO Options"));
    setObjectName(QStringLiteral("options"));
    // Only read in the constructor: opening the dialog changes no setting.
    const CoreSettings& s = Settings();

    // Core Options
    auto* core = new QGroupBox(tr("Core Options"), this);
    auto* coreLayout = new QVBoxLayout(core);
    coreLayout->addWidget(AddBitBox(
        "scanRenames", tr("Scan &Renames games"), OPT_SCAN_RENAMES,
        tr("Rename / Scan moves (or copies) every recognised file into its system folder under "
           "the entry's standard name. Off, a run only scans: it records which files you have "
           "and changes nothing on disk.")));
    coreLayout->addWidget(AddBitBox(
        "scanDupes", tr("Scan renames &Dupes"), OPT_SCAN_DUPES,
        tr("A second copy of a file you already have goes into the Dupes folder under the "
           "entry's standard name. Off, it keeps its own file name there.")));
    // Built by hand rather than through AddBitBox, so it never enters m_bitBoxes and
    // ApplyToSettings does not see it.
    m_limitSubdirs = new QCheckBox(tr("Limit subdirs to 650 MB"), core);
    m_limitSubdirs->setObjectName(QStringLiteral("limitSubdirs"));
    m_limitSubdirs->setChecked(false);
    m_limitSubdirs->setEnabled(false);
    m_limitSubdirs->setToolTip(tr("Not available: system folders are never split by size. This "
                                  "box is not stored."));
    coreLayout->addWidget(m_limitSubdirs);
    coreLayout->addWidget(
        AddBitBox("copyFiles", tr("Copy files (don't move)"), OPT_COPY_FILES,
                  tr("Recognised files are copied into the system folder and the originals "
                     "stay where they are. Off, they are moved.")));
    coreLayout->addWidget(AddBitBox(
        "md5", tr("MD5 (slow)"), OPT_MD5,
        tr("For databases that list MD5 checksums, files are matched by MD5 instead of by CRC32 "
           "and size. Every file is then read in full, which takes longer.")));
    coreLayout->addWidget(AddBitBox("recursive", tr("Recursive &File search"), OPT_RECURSIVE,
                                    tr("Rename / Scan and Rebuild also look into the subfolders "
                                       "of the folder they work on.")));
    coreLayout->addWidget(
        AddBitBox("inPlace", tr("&Inplace (don't move)"), OPT_IN_PLACE,
                  tr("A recognised file gets its standard name in its own folder instead of "
                     "being moved into the system folder. Rebuilds are not affected.")));
    coreLayout->addWidget(AddBitBox(
        "romeoLengths", tr("Romeo File Lengths"), OPT_ROMEO_LENGTHS,
        tr("New names are cut to 128 characters, extension included; when a name is taken, a "
           "digit is put before the extension instead of leaving the file where it is.")));
    coreLayout->addStretch(1);

    // UI Options
    auto* ui = new QGroupBox(tr("UI Options"), this);
    auto* uiLayout = new QVBoxLayout(ui);
    uiLayout->addWidget(AddBitBox("screenshots", tr("Show Screenshots"), OPT_SCREENSHOTS,
                                  tr("The information pane shows the title and in-game "
                                     "screenshots of the selected entry (PNG files named after "
                                     "the entry).")));
    uiLayout->addWidget(AddBitBox("logfile", tr("Logfile (karvo.log)"), OPT_LOGFILE,
                                  tr("Kept in Karvo.ini only: karvo.log is written as the "
                                     "Warnings level says, with this box on or off.")));
    uiLayout->addWidget(AddBitBox("sounds", tr("Use Sounds"), OPT_SOUNDS,
                                  tr("Kept in Karvo.ini only: Karvo plays no sounds.")));
    uiLayout->addWidget(AddBitBox(
        "makeLists", tr("Make Lists"), OPT_MAKE_LISTS,
        tr("Karvo remembers which files you have: a system's saved have list is read when the "
           "system loads, and its have and miss lists in Reports/ are written again when another "
           "system is chosen. (A run always writes them.)")));
    uiLayout->addWidget(AddBitBox("progress", tr("&Progress Bar"), OPT_PROGRESS,
                                  tr("Count the files before a run starts and show how far it "
                                     "has got in a progress window.")));

    auto* warningsLabel = new QLabel(tr("Warnings:"), ui);
    m_warnings = new QSlider(Qt::Horizontal, ui);
    m_warnings->setObjectName(QStringLiteral("warnings"));
    m_warnings->setRange(0, 5);
    m_warnings->setPageStep(1);
    m_warnings->setTickPosition(QSlider::TicksBelow);
    m_warnings->setTickInterval(1);
    // A stored level outside the slider's range is shown as the nearest end, and OK then stores
    // that: 9 is shown, and saved, as 5.
    m_warnings->setValue(std::clamp(s.iWarningLevel, 0, 5));
    m_warnings->setToolTip(tr("How much karvo.log records, from 0 (only error messages) to 5 "
                              "(everything): 1 adds files that could not be moved, 2 duplicates, "
                              "3 every file renamed and every unknown file, 4 notes such as the "
                              "lists written."));
    warningsLabel->setBuddy(m_warnings);
    m_warningsMeaning = new QLabel(ui);
    m_warningsMeaning->setObjectName(QStringLiteral("warningsMeaning"));
    m_warningsMeaning->setWordWrap(true);
    // Connected only after the start value is set, so the text for that value has to be filled in
    // by the direct call below. A start value of 0 would not have sent the signal in any case,
    // because the slider already stands at 0. The label must exist before either call.
    connect(m_warnings, &QSlider::valueChanged, this, &COptionsDlg::ShowWarningLevel);
    ShowWarningLevel(m_warnings->value());
    uiLayout->addSpacing(fontMetrics().height() / 2);
    uiLayout->addWidget(warningsLabel);
    uiLayout->addWidget(m_warnings);
    uiLayout->addWidget(m_warningsMeaning);
    uiLayout->addStretch(1);

    // Naming, compatibility, folders
    auto* form = new QFormLayout;
    // Under this policy only fields that ask to expand take up spare width: the folder edits
    // stretch, while the drop-down lists stay at their size hints and get a common minimum width
    // further down.
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_naming = AddList(form, "naming", tr("Rename files:"),
                       {tr("LORIC Standard"), tr("Game Name"), tr("Custom")},
                       ItemOf(kNamingBits, s.dwGlobalOpts),
                       tr("The style of the standard names files get. LORIC Standard: the full "
                          "name with every field and tag. Game Name: the title, version, flag "
                          "tags, part and genre only. Custom: the name format of the NameFmt "
                          "key in Karvo.ini."));
    m_zipNames = AddList(form, "zipNames", tr("Rename inside zips when rebuilding:"),
                         {tr("Do not change"), tr("Full name"), tr("Short names (8.1)")},
                         ItemOf(kZipNameBits, s.dwGlobalOpts),
                         tr("What a rebuild calls the files it gathers into a set's zip "
                            "archive. Do not change: the names they had. Full name: the "
                            "entry's standard name with the database file's extension. Short "
                            "names (8.1): the file names the database lists."));
    // The index is the stored value itself, with no table in between, so the order of the items
    // must not change. The clamp keeps an out-of-range setting from leaving the list without a
    // selection, which OK would store as -1.
    m_compatibility = AddList(
        form, "compatibility", tr("File conversion compatibility"),
        {tr("ClrMame"), tr("RomCenter"), tr("Karvo")}, std::clamp(s.iCompatibility, 0, 2),
        tr("How a file's contents are read before its checksums are compared. ClrMame: the bytes "
           "as they are. RomCenter: gzip files are opened and copier headers left out where the "
           "database asks for it. Karvo: DMS and MSA disk images are decoded as well (gzip "
           "files are taken as they are)."));
    // The three lists line up at the width of the widest.
    const int listWidth = std::max({m_naming->sizeHint().width(), m_zipNames->sizeHint().width(),
                                    m_compatibility->sizeHint().width()});
    for (QComboBox* list : {m_naming, m_zipNames, m_compatibility})
    {
        list->setMinimumWidth(listWidth);
    }

    m_baseDir = AddFolderRow(form, "baseDir", tr("&Base Dir:"), s.szDefaultPattern,
                             tr("Where the files of each system go, for every system without a "
                                "folder of its own (Database Properties): %t is the home folder, "
                                "%m the manufacturer, %s the system name, %v the database "
                                "version."));
    // The Browse handler falls back on this field, also for the Base Dir row built before it. That
    // is fine because clicks arrive only once the constructor has finished.
    m_incomingDir = AddFolderRow(form, "incomingDir", tr("Incoming File Dir:"), s.szIncomingDir,
                                 tr("The folder of new files that Rename All and Rebuild All "
                                    "work on. Empty: the home folder."));
    m_backupDir = AddFolderRow(form, "backupDir", tr("Backup Dir"), s.szBackupPattern,
                               tr("Where a rebuild or a database update keeps the archives it "
                                  "replaces and the damaged ones it sets aside. The same codes "
                                  "as Base Dir (%t, %m, %s, %v)."));

    auto* emulator = new QPushButton(tr("Emu/Frontend options"), this);
    emulator->setObjectName(QStringLiteral("emulatorOptions"));
    // Push buttons in a dialog are auto-default unless told otherwise. Turned off, this one does
    // not take over the Enter key when it has the focus.
    emulator->setAutoDefault(false);
    emulator->setToolTip(tr("The emulator that starts entries of systems without an emulator of "
                            "their own. Its changes are kept even when this dialog is "
                            "cancelled."));
    // The result is dropped because no control in this dialog shows the emulator settings, so
    // nothing has to be refreshed after the inner dialog closes.
    connect(emulator, &QPushButton::clicked, this,
            [this] { (void)CFrontendOptionsDlg::RunForDefault(this, m_picker); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so this connection reaches COptionsDlg::accept and with it the storing of
    // the settings. reject is not overridden and only closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* groups = new QHBoxLayout;
    groups->addWidget(core, 1);
    groups->addWidget(ui, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(emulator);
    bottom->addStretch(1);
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(form);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
}

// Makes a check box for one option bit and records the pair for ApplyToSettings. The bit must not
// be among kKeptBits: those are carried over first and a cleared box only refrains from adding its
// bit, so unticking would have no effect. The box starts as a child of the dialog and moves to the
// group box whose layout it is added to; Qt's parent ownership deletes it, m_bitBoxes only points
// to it.
QCheckBox* COptionsDlg::AddBitBox(const char* name, const QString& text, std::uint32_t bit,
                                  const QString& tip)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QLatin1String(name));
    box->setChecked((Settings().dwGlobalOpts & bit) != 0);
    box->setToolTip(tip);
    m_bitBoxes.push_back({box, bit});
    return box;
}

// Adds a labelled drop-down list to the form. `current` must be a valid index, which the callers
// ensure with ItemOf or a clamp.
QComboBox* COptionsDlg::AddList(QFormLayout* form, const char* name, const QString& label,
                                const QStringList& items, int current, const QString& tip)
{
    auto* list = new QComboBox(this);
    list->setObjectName(QLatin1String(name));
    list->addItems(items);
    list->setCurrentIndex(current);
    list->setToolTip(tip);
    form->addRow(label, list);
    return list;
}

// Adds a caption, an edit field and a browse button as one form row. The caption is a separate
// label because the field sits inside a nested layout, where the form cannot make it the buddy by
// itself; without the buddy, the "&B" of "&Base Dir:" would have nothing to focus.
QLineEdit* COptionsDlg::AddFolderRow(QFormLayout* form, const char* name, const QString& label,
                                     const char* text, const QString& tip)
{
    auto* edit = new QLineEdit(FromSettings(text), this);
    edit->setObjectName(QLatin1String(name));
    // One less than the size of the path field leaves room for the terminating zero. The limit
    // counts UTF-16 units and not bytes, so text that needs several bytes per character can still
    // turn out too long; ApplyToSettings handles that case.
    edit->setMaxLength(static_cast<int>(kPathSize - 1));
    edit->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    edit->setToolTip(tip);
    // The button's object name is derived from the field's: "baseDir" gives "baseDirBrowse".
    auto* button = BrowseButton(this, (std::string(name) + "Browse").c_str());
    connect(button, &QToolButton::clicked, this, [this, edit] { Browse(edit); });
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(button);
    auto* caption = new QLabel(label, this);
    caption->setBuddy(edit);
    form->addRow(caption, row);
    return edit;
}

// Puts the meaning of a level under the slider. It is called by the constructor once and then on
// each move of the slider.
void COptionsDlg::ShowWarningLevel(int level)
{
    static const char* const kMeanings[] = {
        QT_TR_NOOP("0: only error messages"),
        QT_TR_NOOP("1: also files that could not be moved"),
        QT_TR_NOOP("2: also duplicates"),
        QT_TR_NOOP("3: also every file renamed and every unknown file"),
        QT_TR_NOOP("4: also notes such as the lists written"),
        QT_TR_NOOP("5: everything"),
    };
    // The clamp keeps the index inside the six texts. They are only marked for translation in the
    // table and are translated here, on each call.
    m_warningsMeaning->setText(tr(kMeanings[std::clamp(level, 0, 5)]));
}

// Opens the folder browser for one of the three folder fields. The field may hold a pattern, which
// is no real folder, so its codes are filled in with the loaded system's values first: "%m/%s"
// with manufacturer "A" and system "B" starts at "A/B". The expanded text serves only as the
// starting point.
void COptionsDlg::Browse(QLineEdit* edit)
{
    const CoreSettings& s = Settings();
    const PatternValues values{m_system.manufacturer, m_system.system, s.szHomeDir,
                               m_system.version};
    QString start = FromSettings(ExpandPattern(ToSettings(edit->text()), values).c_str());
    // The fallback takes the incoming folder as typed in the dialog, not as stored, so an edit not
    // yet confirmed counts. For the incoming field itself it changes nothing, and the start stays
    // empty.
    if (start.isEmpty())
    {
        start = m_incomingDir->text();
    }
    PickInto(this, edit, m_browse, start);
}

// Const only as regards the dialog: it overwrites the global settings. The order matters, because
// the folder steps at the end rely on values written before them.
void COptionsDlg::ApplyToSettings() const
{
    CoreSettings& s = Settings();
    // The option word is built anew rather than patched. A bit that is neither in the mask, nor on
    // a ticked box, nor behind a chosen list item is cleared, so a new option without a control
    // here must be added to the kept bits or OK will erase it.
    std::uint32_t opts = s.dwGlobalOpts & kKeptBits;
    for (const BitBox& row : m_bitBoxes)
    {
        if (row.box->isChecked())
        {
            opts |= row.bit;
        }
    }
    opts |= BitsOf(kNamingBits, m_naming->currentIndex());
    opts |= BitsOf(kZipNameBits, m_zipNames->currentIndex());
    s.dwGlobalOpts = opts;
    s.iCompatibility = m_compatibility->currentIndex();
    s.iWarningLevel = m_warnings->value();

    // A system that follows the default folder pattern follows its new value; one with a folder
    // of its own keeps it.
    const bool followsDefault = std::strcmp(s.szSystemPattern, s.szDefaultPattern) == 0;
    // A folder too long for its field is refused, not cut: the next run says which.
    (void)SetSetting(s.szIncomingDir, FolderText(ToSettings(m_incomingDir->text())),
                     "Incoming File Dir of the Options dialog", false);
    (void)SetSetting(s.szDefaultPattern, FolderText(ToSettings(m_baseDir->text())),
                     "Base Dir of the Options dialog", false);
    (void)SetSetting(s.szBackupPattern, FolderText(ToSettings(m_backupDir->text())),
                     "Backup Dir of the Options dialog", false);
    // The comparison has to be made before Base Dir is stored. If both patterns were "%t/%m" and
    // the new one is "%t/%s", comparing afterwards would find them different and leave the system
    // on the old folder. When the new Base Dir was refused, both texts are still equal and the
    // copy changes nothing.
    if (followsDefault)
    {
        SetText(s.szSystemPattern, s.szDefaultPattern);
    }
    // Comes after all the patterns are stored so that it works from the new ones, and runs whether
    // or not the system follows the default.
    ExpandSystemFolders(m_system.manufacturer, m_system.system, m_system.version);
    // Set on every OK, even when no value differs from before.
    s.bChanged = 1;
}

// The settings are written before the base class ends the dialog, so a caller that sees Run return
// true can already read the new values.
void COptionsDlg::accept()
{
    ApplyToSettings();
    QDialog::accept();
}

// Runs the dialog modally; it lives on the stack for just that time. False means the edited
// controls were dropped, but changes made through the emulator button may still have been kept.
bool COptionsDlg::Run(QWidget* parent, const LoadedSystem& system, FolderBrowser browse,
                      FilePicker picker)
{
    COptionsDlg dialog(parent, system, std::move(browse), std::move(picker));
    return dialog.exec() == QDialog::Accepted;
}
