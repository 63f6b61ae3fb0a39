#pragma once

// Test helpers of the window tests: a temporary home folder the process works in, a database
// container written from KDB texts, generated databases with files on disk that match them, and
// Prompts that answer from a script instead of a user.

#include "ui/window/window_prompts.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A fresh folder under the temporary folder that becomes the current directory (the home
// folder) with settings loaded from its Karvo.ini; the old directory comes back and the folder
// is removed at the end.
class TempHome
{
public:
    explicit TempHome(const std::string& ini = std::string());
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    [[nodiscard]] const std::string& Path() const { return m_path; } // ends with "/"
    // Writes `content` to `relative` (folders made as needed).
    void Write(const std::string& relative, const std::string& content) const;
    // Reads the file `relative`, or an empty string.
    [[nodiscard]] std::string Read(const std::string& relative) const;
    [[nodiscard]] bool Exists(const std::string& relative) const;
    // Files below `relative`, as paths relative to it, sorted.
    [[nodiscard]] QStringList Files(const std::string& relative) const;
    // Loads the settings from the folder's Karvo.ini again.
    void LoadSettings() const;
    // Makes the folder the current directory again (after another TempHome took it).
    void Enter() const;

private:
    std::string m_path;
    std::string m_previous;
};

// A stored (uncompressed) zip archive with `members` (name, content).
[[nodiscard]] std::string
ZipArchive(const std::vector<std::pair<std::string, std::string>>& members);

// One entry of a generated KDB database.
struct KdbEntry
{
    std::string name;
    std::string publisher;
    std::string flags; // the flag field ("a", "cr h" ...)
    std::string part;  // the part field ("1|2|A")
    int genre = 0;
    std::vector<std::pair<std::string, std::string>> files; // file name, content
};

// The KDB text of a database of manufacturer `maker` with `entries`.
// With `sets` the database matches multi-file sets (rebuilds gather them).
[[nodiscard]] std::string KdbText(const std::string& maker, const std::vector<KdbEntry>& entries,
                                  const std::string& author = "Karvo tests <tests@example.org>",
                                  bool sets = false);

// `count` entries "Title <n>" (no other field) with one file each, "file<n>.bin", whose contents
// differ.
[[nodiscard]] std::vector<KdbEntry> NumberedEntries(unsigned count);

// Karvo.ini text of a home folder whose runs move files (renames on, lists written, both list
// filters on, every flag shown), with `options` (lines "Key=value\r\n") added to [Options].
[[nodiscard]] std::string RenamingIni(const std::string& options = std::string());

// The folder the screenshots of the tests go to: build/<preset>/window-screens/, and a
// subfolder named after the platform (xcb/) for every platform other than offscreen.
[[nodiscard]] QString ScreensDir();

class CMainFrame;
class ScriptedPrompts;

// A main window on `home` as the program opens one, with the settings as they are (TempHome
// loaded them; call LoadSettings after changing Karvo.ini or when another home was used): the
// home folder made the current directory again, the tree filled (no splash), and with `system`
// (from 1) that system selected. Its prompts are a ScriptedPrompts, given in `prompts` when
// asked for. Null when the system cannot be selected.
[[nodiscard]] std::unique_ptr<CMainFrame> OpenWindow(const TempHome& home, int system = 0,
                                                     ScriptedPrompts** prompts = nullptr);

// Answers the window's questions from a script; a question without an answer fails the test.
class ScriptedPrompts final : public Prompts
{
public:
    void Inform(QWidget* parent, const QString& text) override;
    QMessageBox::StandardButton Ask(QWidget* parent, const QString& text,
                                    QMessageBox::StandardButtons buttons) override;
    QString BrowseFolder(QWidget* parent, const QString& start) override;
    QStringList OpenFiles(QWidget* parent, const QString& title, const QString& filter) override;
    QString SaveFile(QWidget* parent, const QString& filter, const QString& suffix) override;
    bool OpenLink(const QUrl& link) override;
    void About(QWidget* parent, const QString& text) override;

    std::deque<QMessageBox::StandardButton> answers; // for Ask
    std::deque<QString> folders;                     // for BrowseFolder ("" cancels)
    std::deque<QStringList> openFiles;               // for OpenFiles
    std::deque<QString> saveFiles;                   // for SaveFile
    bool linkOpens = true;
    std::function<void()> whileInforming; // runs while a box is "open" (before Inform returns)
    std::function<void()> whileAsking;    // runs while a question is "open" (before Ask answers)

    // What was shown and asked, in order.
    QStringList informed;
    QStringList asked;
    QStringList browseStarts;
    std::vector<QUrl> links;
    QStringList about;
    // Boxes and questions that were asked for on a thread other than the window's (a bug: a
    // widget is made on the wrong thread).
    int offThread = 0;

private:
    void NoteThread();
};
