#pragma once

// The "KARVO Options" dialog: the option bits of the settings record, the log level, the naming
// styles, the compatibility and the three folders, with the [Default] emulator one button away.
//
// The dialog reads the settings record when it is made and changes it only on OK (the emulator
// button's dialog stores its own values when that one is confirmed). Nothing is written to
// "Karvo.ini" here: OK marks the record as changed, and the file is written at exit.

#include "ui/window/dialog_support.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

class COptionsDlg : public QDialog
{
    Q_OBJECT

public:
    // A dialog showing the settings record. `system` is the loaded system (its names expand the
    // folder patterns on OK); the "..." buttons ask `browse`, the emulator dialog's "..." asks
    // `picker`.
    COptionsDlg(QWidget* parent, LoadedSystem system, FolderBrowser browse = StandardFolderBrowser,
                FilePicker picker = StandardFilePicker);

    // OK: applies the shown values to the settings record, then closes.
    void accept() override;

    // Puts the shown values into the settings record: the option bits of the dialog's controls
    // replace the old ones except OPT_SHOW_HAVE, OPT_SHOW_MISSING, bits 17 and 19 and
    // OPT_READ_CONTENTS, which stay as they are (every other bit, those of the command line
    // among them, is cleared); compatibility, warning level and the three folders (with "/"
    // appended when missing) are taken; the system and backup folders are expanded again; the
    // record is marked as changed.
    void ApplyToSettings() const;

    // Shows the dialog and applies it on OK. Returns true on OK.
    static bool Run(QWidget* parent, const LoadedSystem& system = {},
                    FolderBrowser browse = StandardFolderBrowser,
                    FilePicker picker = StandardFilePicker);

private:
    struct BitBox
    {
        QCheckBox* box;
        std::uint32_t bit;
    };

    QCheckBox* AddBitBox(const char* name, const QString& text, std::uint32_t bit,
                         const QString& tip);
    QComboBox* AddList(class QFormLayout* form, const char* name, const QString& label,
                       const QStringList& items, int current, const QString& tip);
    QLineEdit* AddFolderRow(class QFormLayout* form, const char* name, const QString& label,
                            const char* text, const QString& tip);
    void Browse(QLineEdit* edit);
    void ShowWarningLevel(int level);

    LoadedSystem m_system;
    FolderBrowser m_browse;
    FilePicker m_picker;
    std::vector<BitBox> m_bitBoxes;
    QCheckBox* m_limitSubdirs = nullptr;
    QSlider* m_warnings = nullptr;
    QLabel* m_warningsMeaning = nullptr;
    QComboBox* m_naming = nullptr;
    QComboBox* m_zipNames = nullptr;
    QComboBox* m_compatibility = nullptr;
    QLineEdit* m_baseDir = nullptr;
    QLineEdit* m_incomingDir = nullptr;
    QLineEdit* m_backupDir = nullptr;
};
