#pragma once

// The "Frontend Options" dialog: the emulator program and its option text, for the [Default]
// emulator (from the Options dialog and the View menu) or for the loaded system (from Database
// Properties).

#include "ui/window/dialog_support.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CFrontendOptionsDlg : public QDialog
{
    Q_OBJECT

public:
    // A dialog showing `path` and `options`. The "..." button asks `picker` for the program.
    CFrontendOptionsDlg(QWidget* parent, const QString& path, const QString& options,
                        FilePicker picker = StandardFilePicker);

    QString EmulatorPath() const;
    QString EmulatorOptions() const;

    // Puts the shown path and options into the settings record (options absent when empty).
    // Returns false when the option text could not be stored (message 13 has been reported).
    bool StoreInSettings() const;

    // Shows the dialog for the [Default] emulator, filled from the settings record. On OK the
    // record takes the path and options and is marked to write the [Default] emulator keys at
    // exit. Returns true on OK.
    static bool RunForDefault(QWidget* parent, FilePicker picker = StandardFilePicker);

    // Shows the dialog for the loaded system (section `systemKey` of Karvo.ini), filled from the
    // settings record. On OK the record takes the path and options and both are written to that
    // section at once (each only when not empty); a failed write is reported in a message box.
    // Returns true on OK.
    static bool RunForSystem(QWidget* parent, const std::string& systemKey,
                             FilePicker picker = StandardFilePicker);

private:
    void Browse();

    FilePicker m_picker;
    QLineEdit* m_path = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_changeDir = nullptr;
    QLineEdit* m_options = nullptr;
};
