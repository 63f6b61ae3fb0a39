/*
 * Gates the first-start sequence on an all-zero option word and runs its modal steps one after
 * another, so the defaults are in the record before the Options dialog opens.
 */
#include "ui/window/first_start.h"

#include "platform/messages.h"
#include "ui/settings.h"
#include "ui/window/options_dialog.h"

#include <QMessageBox>

bool RunFirstStart(QWidget* parent, const LoadedSystem& system, FolderBrowser browse,
                   FilePicker picker)
{
    if (Settings().dwGlobalOpts != 0)
    {
        return false;
    }
    QMessageBox warning(QMessageBox::Warning, QStringLiteral("Karvo"),
                        QString::fromUtf8(MessageText(74)), QMessageBox::Ok, parent);
    warning.setObjectName(QStringLiteral("firstStartWarning"));
    (void)warning.exec();
    (void)ApplyFirstRunDefaults();
    Settings().bChanged = 1;
    (void)COptionsDlg::Run(parent, system, std::move(browse), std::move(picker));
    // True whatever the Options dialog returned.
    return true;
}
