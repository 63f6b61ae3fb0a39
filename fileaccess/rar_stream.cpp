/*
 * Walks a list of entries built once by Open: NextMember moves a cursor along the linked list and
 * publishes that entry's name, size and CRC, and ReadMember extracts the entry the cursor stands
 * on. The cursor is null both before the first entry and past the last, and m_started tells the
 * two apart.
 */
#include "fileaccess/rar_stream.h"

RarStream::RarStream() : ArchiveStream(ArchiveKind::Rar, true) {}

bool RarStream::Open(const char* path)
{
    m_archivePath = path;
    m_list = ListRar(path);
    m_current = nullptr;
    m_started = false;
    memberName = "";
    return m_list != nullptr;
}

bool RarStream::NextMember()
{
    if (!m_started)
    {
        m_current = m_list.get();
        m_started = true;
    }
    else if (m_current != nullptr)
    {
        // Past the last entry the cursor stays null, so later calls keep returning false until
        // Rewind or Open clears m_started.
        m_current = m_current->next;
    }
    if (m_current == nullptr)
    {
        return false;
    }
    memberName = m_current->name.c_str();
    memberSize = m_current->fullUnpackedSize;
    memberCrc = m_current->fileCrc;
    directoryValid = true;
    return true;
}

std::size_t RarStream::ReadMember(void* buffer, std::size_t capacity)
{
    if (m_current == nullptr || buffer == nullptr || capacity < memberSize)
    {
        return 0;
    }
    std::uint32_t size = 0;
    if (!ExtractRar(static_cast<std::uint8_t*>(buffer), capacity, size, memberName,
                    m_archivePath.c_str()) ||
        size != memberSize)
    {
        return 0;
    }
    return size;
}

void RarStream::CloseMembers()
{
    m_current = nullptr;
    m_started = true; // nothing more to enumerate
    memberName = "";
    m_list.reset();
}

bool RarStream::Rewind()
{
    m_current = nullptr;
    m_started = false;
    return m_list != nullptr;
}
