/*
 * Captures what the program shows or reports during a test, and gives the test a throwaway current
 * directory. Both helpers work by scope: the constructor swaps in the replacement and keeps the
 * previous state, and the destructor puts that state back. Nested recorders therefore have to be
 * destroyed in reverse order of creation.
 */
#include "tests/support/outlet_recorder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

OutletRecorder::OutletRecorder()
    : m_oldMessage(SetMessageOutlet(this)), m_oldStatus(SetStatusOutlet(&m_status)),
      m_oldProgress(SetProgressOutlet(this))
{
}

OutletRecorder::~OutletRecorder()
{
    SetMessageOutlet(m_oldMessage);
    SetStatusOutlet(m_oldStatus);
    SetProgressOutlet(m_oldProgress);
}

void OutletRecorder::Show(std::string_view text)
{
    messages.emplace_back(text);
}

void OutletRecorder::Start(std::uint64_t position, std::uint64_t total)
{
    progress.push_back("start " + std::to_string(position) + " " + std::to_string(total));
}

void OutletRecorder::Advance(std::uint64_t steps)
{
    progress.push_back("advance " + std::to_string(steps));
}

void OutletRecorder::Finish()
{
    progress.emplace_back("finish");
}

TempCurrentDir::TempCurrentDir()
{
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "karvo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern + "/";
    m_oldCwd = std::filesystem::current_path().string();
    std::filesystem::current_path(pattern);
}

TempCurrentDir::~TempCurrentDir()
{
    std::error_code ignored;
    // The process leaves the folder before it is removed. The error code overloads keep a failed
    // clean-up from throwing out of the destructor.
    std::filesystem::current_path(m_oldCwd, ignored);
    // Give back write permission that a test may have taken away, then remove everything.
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_path, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    {
        // A directory gets its permissions back before the iterator moves on and tries to enter
        // it. Links are passed over, because changing permissions through one would affect a
        // target that may lie outside the folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
        {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void TempCurrentDir::Write(const std::string& name, const std::string& content) const
{
    // A name starting with "/" is taken as it is; "a/b.txt" goes under the temporary folder, and
    // "a" is created when needed.
    const std::filesystem::path path = name.starts_with('/') ? name : m_path + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempCurrentDir::Read(const std::string& name) const
{
    const std::string path = name.starts_with('/') ? name : m_path + name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return "<missing>";
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempCurrentDir::Exists(const std::string& name) const
{
    const std::string path = name.starts_with('/') ? name : m_path + name;
    std::error_code ignored;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
    return std::filesystem::symlink_status(path, ignored).type() !=
           std::filesystem::file_type::not_found;
}
