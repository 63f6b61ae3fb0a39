/*
 * Gives window tests a throwaway working directory, generated database and archive bytes, and a
 * main window whose dialogs are answered from queues. A test builds a TempHome first, writes files
 * into it, then calls OpenWindow and fills the queues of the ScriptedPrompts it gets back before
 * triggering an action. The current directory and the settings belong to the whole process, so the
 * home constructed or entered last decides where relative paths lead.
 */
#include "window_testkit.h"

#include "core/have_lists.h"
#include "fileaccess/crc32.h"
#include "fileaccess/md5.h"
#include "ui/settings.h"
#include "ui/window/main_frame.h"
#include "ui/window/system_view.h"

#include <QGuiApplication>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

// ::LoadSettings is given no path, so the ini has to be written and the folder entered before it
// runs.
TempHome::TempHome(const std::string& ini)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/karvo-window-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr)
    {
        std::abort();
    }
    m_path = std::string(made) + "/";
    // Taken before the switch below. Nested homes must end in reverse order, or a destructor
    // returns to the wrong folder.
    m_previous = fs::current_path().string();
    if (!ini.empty())
    {
        Write("Karvo.ini", ini);
    }
    fs::current_path(m_path);
    InstallHaveListOperations();
    LoadSettings();
}

TempHome::~TempHome()
{
    // The error_code overloads keep filesystem failures from throwing out of the destructor, which
    // would end the process.
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
    fs::remove_all(m_path, ignored);
}

void TempHome::Write(const std::string& relative, const std::string& content) const
{
    // An absolute `relative` would replace m_path altogether, so it must not start with a slash.
    const fs::path path = fs::path(m_path) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string TempHome::Read(const std::string& relative) const
{
    // A file that can't be opened gives the same empty string as an empty file; Exists tells them
    // apart.
    std::ifstream in(fs::path(m_path) / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TempHome::Exists(const std::string& relative) const
{
    return fs::exists(fs::path(m_path) / relative);
}

QStringList TempHome::Files(const std::string& relative) const
{
    QStringList files;
    const fs::path root = fs::path(m_path) / relative;
    std::error_code error;
    // A missing root sets `error` at once and gives an empty list; an error on the way ends the
    // walk with what was found so far.
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
    {
        if (it->is_regular_file())
        {
            files << QString::fromStdString(fs::relative(it->path(), root).string());
        }
    }
    // Directory iteration has no defined order, so tests could not compare the list without this.
    files.sort();
    return files;
}

void TempHome::Enter() const
{
    fs::current_path(m_path);
}

void TempHome::LoadSettings() const
{
    // Reset first, so that keys missing from this ini don't keep values of an earlier home. The
    // call after it needs its `::`, or this method would call itself without end.
    ResetSettings();
    ::LoadSettings();
}

namespace
{

void Put16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value)
{
    // Low half first, for little-endian output: 0x04034B50 becomes the bytes 50 4B 03 04.
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string Hex(const std::uint8_t* bytes, std::size_t n)
{
    std::string text;
    char two[3];
    for (std::size_t i = 0; i < n; ++i)
    {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        text += two;
    }
    return text;
}

} // namespace

// Local headers and contents go straight to `out` while the central directory grows beside it,
// since it must follow the last member. Member "a" with content "hi" takes 30 + 1 + 2 = 33 bytes,
// so the next local header has offset 33. Counts and name lengths are written in 16 bits, sizes
// and offsets in 32.
std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string out;
    std::string directory;
    for (const auto& [name, content] : members)
    {
        const std::uint32_t crc = Crc32Update(content.data(), content.size(), 0);
        const auto offset = static_cast<std::uint32_t>(out.size());
        Put32(out, 0x04034B50);
        Put16(out, 10);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        // The DOS date 1980-01-01 (day 1, month 1 shifted left by 5). A fixed date makes equal
        // members give equal bytes.
        Put16(out, 0x21);
        Put32(out, crc);
        Put32(out, static_cast<std::uint32_t>(content.size()));
        Put32(out, static_cast<std::uint32_t>(content.size()));
        Put16(out, static_cast<unsigned>(name.size()));
        Put16(out, 0);
        out += name;
        out += content;
        Put32(directory, 0x02014B50);
        Put16(directory, 20);
        Put16(directory, 10);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0x21);
        Put32(directory, crc);
        Put32(directory, static_cast<std::uint32_t>(content.size()));
        Put32(directory, static_cast<std::uint32_t>(content.size()));
        Put16(directory, static_cast<unsigned>(name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += name;
    }
    // Taken before the directory is appended, as the end record needs the position where it
    // begins.
    const auto start = static_cast<std::uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(members.size()));
    Put16(out, static_cast<unsigned>(members.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, start);
    Put16(out, 0);
    return out;
}

// Each entry becomes one line of 25 fixed fields followed by five per file. Nothing is escaped, so
// a separator byte or line break inside a value would shift the fields.
std::string KdbText(const std::string& maker, const std::vector<KdbEntry>& entries,
                    const std::string& author, bool sets)
{
    std::string text = "KDBvs: 98\r\nMnftr: " + maker +
                       "\r\nTypes: bin\r\nImage: 0\r\nMedia: 2\r\nMulti: " + (sets ? "1" : "0") +
                       "\r\nVersn: 1.0\r\nAuthr: " + author + "\r\n--==--\r\n";
    // One raw byte, not UTF-8, so the text must be handled as bytes.
    const std::string sep = "\xAC";
    for (const KdbEntry& e : entries)
    {
        std::string fields[25];
        fields[1] = e.name;
        fields[2] = e.publisher;
        fields[3] = e.genre != 0 ? std::to_string(e.genre) : std::string();
        fields[7] = e.flags;
        fields[9] = e.part;
        fields[22] = "0";
        fields[23] = "0";
        for (int i = 0; i < 25; ++i)
        {
            text += (i == 0 ? "" : sep) + fields[i];
        }
        for (const auto& [file, content] : e.files)
        {
            // Checksums and size come from the content itself, so a file written to disk with the
            // same content matches its entry.
            std::uint8_t md5[16];
            Md5Digest(content.data(), content.size(), md5);
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08x", Crc32Update(content.data(), content.size(), 0));
            text += sep + crc + sep + std::to_string(content.size()) + sep + "00" + sep + file +
                    sep + Hex(md5, 16);
        }
        text += "\r\n";
    }
    return text;
}

std::vector<KdbEntry> NumberedEntries(unsigned count)
{
    std::vector<KdbEntry> entries;
    entries.reserve(count);
    for (unsigned i = 0; i < count; ++i)
    {
        KdbEntry e;
        e.name = "Title " + std::to_string(i);
        // The number is part of the content, so checksums differ too: entry 3 has "file3.bin"
        // holding "content of file number 3".
        e.files.emplace_back("file" + std::to_string(i) + ".bin",
                             "content of file number " + std::to_string(i) + "\n");
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string RenamingIni(const std::string& options)
{
    // `options` lands right before "[Default]", so its last line must end with "\r\n" or the
    // section header would be glued to it.
    return "[Options]\r\nGlobalOpts=C0283\r\nFlagMask=FFFFFFFF FFFFFFFF\r\nWarnings=3\r\n"
           "Language=0\r\nCompatibility=1\r\n" +
           options + "[Default]\r\nDir=%t%m/%s/\r\n";
}

// Needs a running QGuiApplication. It only builds the path and does not create the folder.
QString ScreensDir()
{
    const QString platform = QGuiApplication::platformName();
    QString dir = QStringLiteral(KARVO_SCREENS_DIR);
    if (platform != QStringLiteral("offscreen"))
    {
        dir += u'/' + platform;
    }
    return dir;
}

// The frame takes ownership of the prompts, so the pointer handed out is usable only while the
// frame lives, and not at all after a null result.
std::unique_ptr<CMainFrame> OpenWindow(const TempHome& home, int system, ScriptedPrompts** prompts)
{
    home.Enter();
    auto* scripted = new ScriptedPrompts;
    if (prompts != nullptr)
    {
        *prompts = scripted;
    }
    auto frame = std::make_unique<CMainFrame>(std::unique_ptr<Prompts>(scripted));
    frame->Start(false);
    if (system != 0 && !frame->SystemView()->SelectSystem(system))
    {
        return nullptr;
    }
    return frame;
}

void ScriptedPrompts::NoteThread()
{
    // Counted instead of failed here, so a test has to check offThread itself.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
    {
        ++offThread;
    }
}

void ScriptedPrompts::Inform(QWidget*, const QString& text)
{
    NoteThread();
    informed << text;
    if (whileInforming)
    {
        whileInforming();
    }
}

QMessageBox::StandardButton ScriptedPrompts::Ask(QWidget*, const QString& text,
                                                 QMessageBox::StandardButtons)
{
    NoteThread();
    asked << text;
    // Runs before the queue is looked at, so the callback may still push the answer to this very
    // question.
    if (whileAsking)
    {
        whileAsking();
    }
    if (answers.empty())
    {
        // qFail records the failure but does not leave the function, so an answer must still be
        // returned.
        QTest::qFail("a question nobody answers", __FILE__, __LINE__);
        return QMessageBox::Cancel;
    }
    const QMessageBox::StandardButton answer = answers.front();
    answers.pop_front();
    return answer;
}

QString ScriptedPrompts::BrowseFolder(QWidget*, const QString& start)
{
    browseStarts << start;
    // Unlike in Ask, an empty queue is no failure: it acts as a cancelled dialog, as in OpenFiles
    // and SaveFile.
    if (folders.empty())
    {
        return QString();
    }
    QString folder = folders.front();
    folders.pop_front();
    return folder;
}

QStringList ScriptedPrompts::OpenFiles(QWidget*, const QString&, const QString&)
{
    if (openFiles.empty())
    {
        return {};
    }
    QStringList files = openFiles.front();
    openFiles.pop_front();
    return files;
}

QString ScriptedPrompts::SaveFile(QWidget*, const QString&, const QString&)
{
    if (saveFiles.empty())
    {
        return QString();
    }
    QString file = saveFiles.front();
    saveFiles.pop_front();
    return file;
}

bool ScriptedPrompts::OpenLink(const QUrl& link)
{
    // Recorded even when linkOpens is false, so a test can check the link of a failed opening.
    links.push_back(link);
    return linkOpens;
}

void ScriptedPrompts::About(QWidget*, const QString& text)
{
    about << text;
}
