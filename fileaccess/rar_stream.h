#pragma once

// A RAR archive as an ArchiveStream: one member per file header, listed when the stream is
// opened. The stream holds no open file: every read lets the RAR reader open the archive again
// and extract the member by its name.

#include "fileaccess/archive_stream.h"
#include "fileaccess/rar_reader.h"

#include <cstddef>
#include <string>

class RarStream final : public ArchiveStream
{
public:
    RarStream();

    // Lists the archive at `path`; true when it has at least one member.
    [[nodiscard]] bool Open(const char* path) override;
    // The next entry of the list: its stored name, unpacked size and file CRC.
    [[nodiscard]] bool NextMember() override;
    // Extracts the current member (found again by its name) into `buffer`; returns memberSize,
    // or 0 when `capacity` is short, the extraction fails or it delivers another size (the name
    // matched an earlier entry of the same name).
    [[nodiscard]] std::size_t ReadMember(void* buffer, std::size_t capacity) override;
    // Frees the list; NextMember then returns false.
    void CloseMembers() override;
    // The next NextMember starts again at the first entry; false when the list was freed.
    bool Rewind() override;

private:
    std::string m_archivePath;
    RarList m_list;
    RarEntry* m_current = nullptr;
    bool m_started = false;
};
