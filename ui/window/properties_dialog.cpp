/*
 * Shows the loaded system's description and lets the user change its folder, working on the shared
 * settings record. Run refuses when no system is loaded; otherwise it shows a modal dialog whose
 * constructor copies the current folder into the edit field. Nothing goes back to the record until
 * OK, where accept calls ApplyToSettings to store, expand and write the folder. The emulator
 * button is a separate path that does not wait for OK.
 */
#include "ui/window/properties_dialog.h"

#include "ui/settings.h"
#include "ui/window/frontend_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

CDatabasePropertiesDlg::CDatabasePropertiesDlg(QWidget* parent, LoadedSystem system,
                                               FolderBrowser browse, FilePicker picker)
    : QDialog(parent), m_system(std::move(system)), m_browse(std::move(browse)),
      m_picker(std::move(picker))
{
    setWindowTitle(tr("Database Properties"));
    setObjectName(QStringLiteral("databaseProperties"));

    // Both names go into one arg call, so a "%2" inside the manufacturer's name stays as text
    // instead of being replaced by the system's name.
    auto* names =
        new QLabel(QStringLiteral("%1 %2").arg(QString::fromStdString(m_system.manufacturer),
                                               QString::fromStdString(m_system.system)),
                   this);
    names->setObjectName(QStringLiteral("systemNames"));
    QFont bold = names->font();
    bold.setBold(true);
    names->setFont(bold);
    names->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* entries = new QLabel(tr("%n entries", nullptr, static_cast<int>(m_system.entries)), this);
    entries->setObjectName(QStringLiteral("entryCount"));

    auto* author = new QLabel(
        tr("Author: %1 [v %2]")
            .arg(QString::fromStdString(m_system.author), QString::fromStdString(m_system.version)),
        this);
    author->setObjectName(QStringLiteral("author"));
    author->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* folderLabel = new QLabel(tr("System folder:"), this);
    // The field shows the expanded folder, but OK stores its text as the pattern. Confirming
    // without an edit therefore still turns a pattern with placeholders into a fixed folder.
    m_folder = new QLineEdit(FromSettings(Settings().szSystemDir), this);
    m_folder->setObjectName(QStringLiteral("systemFolder"));
    // The limit leaves room for the terminating null, but not for the "/" that OK may append: a
    // text of kPathSize - 1 characters without one grows to kPathSize.
    m_folder->setMaxLength(static_cast<int>(kPathSize - 1));
    m_folder->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    m_folder->setToolTip(tr("Where this system's files go. OK keeps this folder for the system "
                            "in Karvo.ini (unless it is the Base Dir of the Options exactly), so "
                            "it no longer follows the Base Dir."));
    folderLabel->setBuddy(m_folder);

    auto* browseButton = BrowseButton(this, "systemFolderBrowse");
    connect(browseButton, &QToolButton::clicked, this, &CDatabasePropertiesDlg::Browse);

    auto* emulator = new QPushButton(tr("&Emu Options"), this);
    emulator->setObjectName(QStringLiteral("emulatorOptions"));
    // Without this, Enter would open the emulator dialog while this button has the focus, instead
    // of confirming with OK.
    emulator->setAutoDefault(false);
    emulator->setToolTip(tr("The emulator that starts this system's entries. Written to "
                            "Karvo.ini when that dialog is confirmed, even if this one is then "
                            "cancelled."));
    // The system key is read at the click, and the result is dropped because that dialog stores
    // its own values.
    connect(emulator, &QPushButton::clicked, this,
            [this]
            { (void)CFrontendOptionsDlg::RunForSystem(this, Settings().szSystemKey, m_picker); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    // accept is virtual, so this connection reaches the override below and the folder is applied
    // before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browseButton);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(emulator);
    bottom->addStretch(1);
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(names);
    layout->addWidget(entries);
    layout->addWidget(author);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addWidget(folderLabel);
    layout->addLayout(folderRow);
    layout->addStretch(1);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
}

void CDatabasePropertiesDlg::Browse()
{
    PickInto(this, m_folder, m_browse, m_folder->text());
}

bool CDatabasePropertiesDlg::ApplyToSettings()
{
    CoreSettings& s = Settings();
    // A folder too long for its field is refused, not cut: the next run says which.
    (void)SetSetting(s.szSystemPattern, FolderText(ToSettings(m_folder->text())),
                     "the folder of the Database Properties dialog", false);
    // Must follow the new pattern, since the folders in use are derived from it.
    ExpandSystemFolders(m_system.manufacturer, m_system.system, m_system.version);
    bool written = SaveSystemFolder();
    if (s.bEmuChanged != 0)
    {
        // The call stands left of && so that the keys are written even when saving the folder
        // failed; either failure leaves the result false.
        written = WriteEmulatorKeys("Default") && written;
    }
    if (!written)
    {
        ReportSettingsNotWritten(this);
    }
    return written;
}

void CDatabasePropertiesDlg::accept()
{
    (void)ApplyToSettings();
    // Closes as accepted even when writing failed; the user has been told by then.
    QDialog::accept();
}

bool CDatabasePropertiesDlg::Run(QWidget* parent, const LoadedSystem& system, FolderBrowser browse,
                                 FilePicker picker)
{
    if (!system.loaded || Settings().szSystemKey[0] == '\0')
    {
        QMessageBox::information(parent, QStringLiteral("Karvo"),
                                 tr("No database is loaded!  Open one of the folders on the left "
                                    "and select a system."));
        return false;
    }
    CDatabasePropertiesDlg dialog(parent, system, std::move(browse), std::move(picker));
    // By the time exec returns, accept has already applied the folder, so the caller only has to
    // refresh what it shows.
    return dialog.exec() == QDialog::Accepted;
}
