/*
 * Builds KDB texts and small zip archives, and feeds a text into the process-wide database.
 * Record98 lines follow the header from KdbHeader to make a whole text, which LoadKdbText puts
 * through the header reader, the body reader and the index pass. WriteStoredZip works apart from
 * the database. ResetDatabaseState clears the shared settings, data, catalogue and header, so that
 * one test does not build on what another loaded.
 */
#include "tests/support/kdb_helpers.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

#include "core/catalogue.h"
#include "core/database.h"
#include "core/kdb_reader.h"
#include "core/loader.h"
#include "fileaccess/crc32.h"
#include "tests/support/hex_text.h"
#include "ui/settings.h"

std::string RecordLine(const std::vector<std::string>& fields, const std::string& sep)
{
    // The line starts with a separator too: fields a and b with separator | give "|a|b".
    std::string line = sep;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (i > 0)
            line += sep;
        line += fields[i];
    }
    return line;
}

std::vector<std::string> EmptyFields(int count)
{
    return std::vector<std::string>(static_cast<size_t>(count));
}

std::string KdbHeader(const std::string& version, const std::vector<std::string>& lines)
{
    std::string text;
    if (!version.empty())
        text += "KDBvs: " + version + "\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    text += "--==--\r\n";
    return text;
}

int LoadKdbText(const std::string& text, const char* system)
{
    krv_FreeData(false);
    ClearHeader();
    SetHeaderText(LoadedHeader().szSystem, kSystemChars, system);
    // krv_ReadKdb is given no text and relies on what krv_ReadHeader received, so this buffer has
    // to live until the body is read.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    const int kind = krv_ReadHeader(buffer.data(), text.size());
    if (kind != static_cast<int>(HeaderKind::Kdb))
        return -1;
    // Taken before the body is read, so that the index pass is given the position of the first new
    // entry.
    const size_t before = EntryArray().Size();
    const int count = krv_ReadKdb();
    (void)krv_IndexData(before);
    return count;
}

namespace
{
void Put16(std::string& out, unsigned v)
{
    // Low byte first, as the zip format requires: 0x0102 goes out as 02 01.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
} // namespace

void WriteStoredZip(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string data;
    std::string central;
    for (const auto& [name, content] : members)
    {
        const auto crc = static_cast<uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
        // Taken before the local header is appended, so it is the position of that header, which
        // the central directory entry has to give.
        const auto offset = static_cast<uint32_t>(data.size());
        data += "PK\x03\x04";
        Put16(data, 10); // version needed
        Put16(data, 0);  // flags
        Put16(data, 0);  // stored
        Put16(data, 0);
        // As a DOS date 0x21 is 1 January 1980: day 1 in the low five bits, month 1 above them,
        // year offset 0.
        Put16(data, 0x21); // time, date
        Put32(data, crc);
        Put32(data, static_cast<uint32_t>(content.size()));
        Put32(data, static_cast<uint32_t>(content.size()));
        Put16(data, static_cast<unsigned>(name.size()));
        Put16(data, 0);
        data += name;
        data += content;

        central += "PK\x01\x02";
        Put16(central, 20);
        Put16(central, 10);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, static_cast<uint32_t>(content.size()));
        Put32(central, static_cast<uint32_t>(content.size()));
        Put16(central, static_cast<unsigned>(name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, offset);
        central += name;
    }
    std::string end = "PK\x05\x06";
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<unsigned>(members.size()));
    Put16(end, static_cast<unsigned>(members.size()));
    Put32(end, static_cast<uint32_t>(central.size()));
    // The directory is written straight after the members, so its offset equals their total size.
    Put32(end, static_cast<uint32_t>(data.size()));
    Put16(end, 0);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    const std::string all = data + central + end;
    std::fwrite(all.data(), 1, all.size(), f);
    std::fclose(f);
}

void ResetDatabaseState()
{
    ResetSettings();
    krv_FreeData(false);
    EntryArray().Clear();
    krv_FreeCatalogue();
    ClearHeader();
}

std::string Record98(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& files)
{
    // The 24 fixed fields come first, then five for each file: two files make 34 fields.
    std::vector<std::string> fields = EmptyFields(24);
    fields[0] = name;
    fields[21] = "0";
    fields[22] = "0";
    for (const auto& [fileName, data] : files)
    {
        fields.insert(fields.end(),
                      {CrcHex(data), std::to_string(data.size()), "00", fileName, ""});
    }
    return RecordLine(fields) + "\r\n";
}

std::string SeededContent(const std::string& seed, std::size_t size)
{
    std::string text;
    while (text.size() < size)
    {
        // The running length goes into each line, so the lines of one text differ; the resize
        // below cuts the last one to the exact size.
        text += seed + " " + std::to_string(text.size()) + "\n";
    }
    text.resize(size);
    return text;
}
