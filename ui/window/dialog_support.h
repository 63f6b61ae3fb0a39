#pragma once

// What the option dialogs share: the folder and program pickers behind their "..." buttons, the
// rule for folder texts typed into them, and the loaded system they describe.
//
// The dialogs never call the engine: whoever opens them says which system is loaded
// (LoadedSystem) and may hand in its own folder browser (the main window's, which remembers the
// last folder chosen). Tests hand in pickers that answer at once.

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLineEdit;
class QToolButton;
class QWidget;

// Asks for a folder, starting at `start` (a folder text, its trailing "/" may be there or not).
// Returns the chosen folder with "/" appended, or nothing when the user cancelled.
using FolderBrowser = std::function<std::optional<QString>(QWidget* parent, const QString& start)>;

// Asks for an existing file, starting at `start`. Returns its full path, or nothing when the user
// cancelled.
using FilePicker = std::function<std::optional<QString>(QWidget* parent, const QString& start)>;

// The desktop's folder dialog (folders only), starting at `start` without its trailing "/".
std::optional<QString> StandardFolderBrowser(QWidget* parent, const QString& start);

// The desktop's open-file dialog for an existing file, any file type.
std::optional<QString> StandardFilePicker(QWidget* parent, const QString& start);

// The loaded system as the dialogs show it and expand folder patterns with (its section in
// Karvo.ini is the system key of the settings record). Empty texts when no system is loaded.
struct LoadedSystem
{
    std::string manufacturer; // %m
    std::string system;       // %s
    std::string version;      // %v
    std::string author;
    std::size_t entries = 0;
    bool loaded = false; // a database is loaded (its texts may still be empty)
};

// A folder typed into a dialog as it is stored: every "\" turned into "/", and "/" appended
// when the text is not empty and does not end in one.
std::string FolderText(std::string_view typed);

// The "..." button beside a folder or program text, named `name` for tests, with `what` (the
// folder dialog when empty) as its tooltip and accessible name.
QToolButton* BrowseButton(QWidget* parent, const char* name, const QString& what = QString());

// Asks `pick`, starting at `start` (the home folder when empty), and puts the answer into
// `edit`; a cancelled picker leaves the text as it is.
void PickInto(QWidget* parent, QLineEdit* edit, const FolderBrowser& pick, QString start);

// Says in a warning box that "Karvo.ini" could not be written, naming its path.
void ReportSettingsNotWritten(QWidget* parent);

// A QString of UTF-8 text held by the settings record, and back.
inline QString FromSettings(const char* text)
{
    return QString::fromUtf8(text);
}
inline std::string ToSettings(const QString& text)
{
    return text.toUtf8().toStdString();
}
