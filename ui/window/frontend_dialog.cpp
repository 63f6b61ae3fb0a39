/*
 * Builds a modal form for the emulator's path and option text and copies accepted values into the
 * shared settings record. Both static runners fill the form from that record and store back
 * through StoreInSettings. They differ in what follows: one raises a change flag for the default
 * emulator, the other writes at once under a section name. A cancelled dialog leaves the record as
 * it was.
 */
#include "ui/window/frontend_dialog.h"

#include "ui/settings.h"
#include "ui/window/dialog_support.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

CFrontendOptionsDlg::CFrontendOptionsDlg(QWidget* parent, const QString& path,
                                         const QString& options, FilePicker picker)
    : QDialog(parent), m_picker(std::move(picker))
{
    setWindowTitle(tr("Frontend Options"));
    setObjectName(QStringLiteral("frontendOptions"));

    auto* pathLabel = new QLabel(tr("&Full Path to emulator:"), this);
    m_path = new QLineEdit(path, this);
    m_path->setObjectName(QStringLiteral("emulatorPath"));
    m_path->setMaxLength(static_cast<int>(kPathSize - 1));
    m_path->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    m_path->setToolTip(tr("The emulator program that the entry list's Run command starts a "
                          "complete entry with. Left empty, entries cannot be run."));
    // The buddy lets the label's mnemonic, Alt+F in the untranslated text, move the focus into the
    // path field.
    pathLabel->setBuddy(m_path);

    auto* browse =
        BrowseButton(this, "browseEmulator", tr("Choose the emulator program in a file dialog."));
    connect(browse, &QToolButton::clicked, this, &CFrontendOptionsDlg::Browse);

    m_changeDir = new QCheckBox(tr("&Change to emulator dir before running"), this);
    m_changeDir->setObjectName(QStringLiteral("changeToEmulatorDir"));
    m_changeDir->setChecked(false);
    m_changeDir->setEnabled(false);
    m_changeDir->setToolTip(tr("Not available: the emulator always starts in the home folder. "
                               "This box is not stored."));

    auto* optionsLabel = new QLabel(tr("&Option String (Ex: -mouse -joy)"), this);
    m_options = new QLineEdit(options, this);
    m_options->setObjectName(QStringLiteral("emulatorOptions"));
    m_options->setMaxLength(static_cast<int>(kEmuOptsReadSize - 1));
    m_options->setToolTip(tr("Extra words put on the emulator's command line after the file "
                             "to run, split as a shell would split them (quotes keep blanks)."));
    optionsLabel->setBuddy(m_options);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* pathRow = new QHBoxLayout;
    // The stretch of 1 gives spare width to the path field, so the button keeps its own size.
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(browse);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pathLabel);
    layout->addLayout(pathRow);
    layout->addWidget(m_changeDir);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addWidget(optionsLabel);
    layout->addWidget(m_options);
    layout->addStretch(1);
    layout->addWidget(buttons);
    // The dialog can grow but not shrink below what its widgets need, also with longer translated
    // labels.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
}

QString CFrontendOptionsDlg::EmulatorPath() const
{
    return m_path->text();
}

QString CFrontendOptionsDlg::EmulatorOptions() const
{
    return m_options->text();
}

// The path is stored first and its result dropped, so the return value speaks for the option text
// alone.
bool CFrontendOptionsDlg::StoreInSettings() const
{
    CoreSettings& s = Settings();
    (void)SetSetting(s.szEmuPath, ToSettings(EmulatorPath()), "the emulator path of the dialog",
                     false, SettingKind::Emulator);
    return SetEmulatorOptions(ToSettings(EmulatorOptions()));
}

void CFrontendOptionsDlg::Browse()
{
    // Hands over the text as it stands in the field, with edits not yet accepted, rather than the
    // path in the record.
    PickInto(this, m_path, m_picker, m_path->text());
}

namespace
{

// The record's emulator path and options as the dialog shows them.
QString CurrentOptions()
{
    const CoreSettings& s = Settings();
    // A null pointer means that no options are stored, and the field then starts empty.
    return s.pszEmuOpts ? FromSettings(s.pszEmuOpts.get()) : QString();
}

} // namespace

bool CFrontendOptionsDlg::RunForDefault(QWidget* parent, FilePicker picker)
{
    CFrontendOptionsDlg dialog(parent, FromSettings(Settings().szEmuPath), CurrentOptions(),
                               std::move(picker));
    if (dialog.exec() != QDialog::Accepted)
    {
        return false;
    }
    (void)dialog.StoreInSettings();
    // Set on every OK, even when neither text was changed.
    Settings().bEmuChanged = 1;
    return true;
}

bool CFrontendOptionsDlg::RunForSystem(QWidget* parent, const std::string& systemKey,
                                       FilePicker picker)
{
    CFrontendOptionsDlg dialog(parent, FromSettings(Settings().szEmuPath), CurrentOptions(),
                               std::move(picker));
    if (dialog.exec() != QDialog::Accepted)
    {
        return false;
    }
    (void)dialog.StoreInSettings();
    // WriteEmulatorKeys gets just the section name, so the values must already be in the record
    // when it runs.
    if (!WriteEmulatorKeys(systemKey))
    {
        ReportSettingsNotWritten(parent);
    }
    // OK counts as true even after a failed write, since the record has taken the values.
    // bEmuChanged is not set here, so a choice for one system does not mark the default keys.
    return true;
}
