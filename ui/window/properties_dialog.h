#pragma once

// The "Database Properties" dialog of the loaded system: its names, author and version, the
// number of entries, its folder, and its own emulator.
//
// Unlike the Options dialog it writes "Karvo.ini" at once: OK writes the system's folder to the
// system's section (when it differs from the default folder pattern) and the [Default] emulator
// keys when they are waiting to be written; the "&Emu Options" dialog writes the system's
// emulator keys when it is confirmed, even if this dialog is then cancelled.

#include "ui/window/dialog_support.h"

#include <QDialog>

class QLabel;
class QLineEdit;

class CDatabasePropertiesDlg : public QDialog
{
    Q_OBJECT

public:
    // A dialog for `system` (the loaded one) showing the system folder of the settings record.
    // "..." asks `browse`; the emulator dialog's "..." asks `picker`.
    CDatabasePropertiesDlg(QWidget* parent, LoadedSystem system,
                           FolderBrowser browse = StandardFolderBrowser,
                           FilePicker picker = StandardFilePicker);

    // OK: applies the shown folder (ApplyToSettings), then closes.
    void accept() override;

    // The shown folder becomes the system's folder pattern ("/" appended when missing) and is
    // expanded, with the backup folder, for the system; the folder is written as Dir of the
    // system's section when it differs from the default pattern, and the [Default] emulator keys
    // when they are marked as changed. Returns false (after saying so in a message box) when
    // "Karvo.ini" could not be written.
    bool ApplyToSettings();

    // Shows the dialog for `system` and applies it on OK. Returns true on OK. With no system
    // loaded (none described as loaded, or an empty system key: a failed load leaves a key) it
    // says so in a message box instead and returns false.
    static bool Run(QWidget* parent, const LoadedSystem& system,
                    FolderBrowser browse = StandardFolderBrowser,
                    FilePicker picker = StandardFilePicker);

private:
    void Browse();

    LoadedSystem m_system;
    FolderBrowser m_browse;
    FilePicker m_picker;
    QLineEdit* m_folder = nullptr;
};
