#pragma once

// A new file written in its destination folder that takes its final name only when it is
// complete, so that a kill at any moment never leaves a partial file under a final name.
//
// Where the file system offers it, the file is anonymous while it is written (O_TMPFILE): it
// vanishes with the process when it never gets a name. Elsewhere it lies under a hidden name of
// our own, "<folder>.karvo-<kind>-XXXXXX", which RemoveStaleTemporaries removes in a later run.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/types.h>

class TempFile
{
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // Closes the file; a file that was not given its final name is removed.
    ~TempFile();

    // Creates the file in `folder` (a folder text ending with "/", or empty for the current
    // folder) with the permission bits a new file created there gets (0666 less the umask, or
    // what the folder's default ACL gives). `kind` names our temporaries ("zip", "list"):
    // lowercase letters. Returns 0 or an errno value. The process umask is never changed.
    [[nodiscard]] int Create(const std::string& folder, const char* kind);
    // Likewise with the permission bits `mode`, applied whatever the umask (a copy that keeps
    // its original's bits, a file rewritten with the bits it had).
    [[nodiscard]] int Create(const std::string& folder, const char* kind, mode_t mode);

    int Descriptor() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // The file's present name: the hidden temporary name, or "" while it is anonymous.
    const std::string& Path() const { return m_path; }
    // The name pattern, for messages: "<folder>.karvo-<kind>-XXXXXX".
    const std::string& Pattern() const { return m_pattern; }

    // Writes all of `data` at the present position. Returns 0 or an errno value.
    [[nodiscard]] int Write(const void* data, std::size_t size);
    // Flushes the data to the disk (fsync). Returns 0 or an errno value.
    [[nodiscard]] int Sync();
    // Closes the descriptor (the file keeps whatever name it has). Returns 0 or an errno value.
    int Close();

    // Gives the file the name `path` unless that name exists (EEXIST then). The file must still
    // be open when it is anonymous. Returns 0 or an errno value; on success the file is kept.
    [[nodiscard]] int LinkNoReplace(const std::string& path);
    // Gives the file the name `path`, atomically replacing a file of that name. An anonymous
    // file first gets a hidden temporary name (a kill right then leaves it under that name, for
    // RemoveStaleTemporaries). Returns 0 or an errno value; on success the file is kept.
    [[nodiscard]] int Replace(const std::string& path);
    // Gives an anonymous file a hidden temporary name of its own and keeps it (a finished
    // archive that could not take its final name stays there). Returns 0 or an errno value.
    [[nodiscard]] int KeepUnderTemporaryName();

private:
    int Open(const std::string& folder, const char* kind, mode_t mode, bool exactMode);
    int NameIt();

    int m_fd = -1;
    bool m_anonymous = false;
    bool m_kept = false;
    std::string m_folder;
    std::string m_pattern;
    std::string m_path;
};

// True when the last path component `name` is one of our temporary names,
// ".karvo-<kind>-" followed by six letters or digits.
bool IsTemporaryName(const std::string& name);

// Removes our own temporaries (IsTemporaryName, regular files, last changed before `beforeNs`,
// nanoseconds since 1970) from `folder` (ending with "/"). Returns how many were removed.
int RemoveStaleTemporaries(const std::string& folder, std::int64_t beforeNs);

// When this process started, in nanoseconds since 1970: temporaries changed before it are left
// over from earlier runs.
std::int64_t ProcessStartTime();

// Whether Create may use anonymous files (tests switch it off to exercise the named form).
void AllowAnonymousTemporaries(bool allow);
