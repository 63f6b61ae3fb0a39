/*
 * Turns the lines of a RomCenter dat into header settings and into entries with their file
 * records. ReadRomCenterKey handles one header line per call, while krv_ReadRomCenterDat pulls the
 * body lines itself from the shared line scanner, which must already stand after the "[GAMES]"
 * line. The body reader appends file records at once but holds their entry open until the game
 * changes or the body ends. When memory runs out, the records of the open entry come off again, so
 * both arrays stay in step.
 */
#include "core/dat_romcenter.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/dat_plugins.h"
#include "core/dat_text.h"
#include "core/database.h"
#include "core/text_numbers.h"
#include "core/text_scan.h"
#include "platform/message_codes.h"
#include "platform/messages.h"

namespace
{

// Fields 1 to 9 of a file line (index 0 unused); missing fields are empty.
constexpr int kFields = 10;

// True when `text` is one or more decimal digits and nothing else.
bool IsDecimalText(const char* text)
{
    if (*text == '\0')
        return false;
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

// Works for an entry not yet appended because its records are the newest in the file array;
// `count` must not exceed the number it added.
void DropFiles(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        FileArray().PopBack();
}

// Appends `entry`; when memory runs out gives message 13 and takes the entry's file records
// back off the file array, which must stay the concatenation of the entries' files.
bool AppendEntry(const DbEntry& entry)
{
    if (EntryArray().Append(entry))
        return true;
    ReportMessage(kMsgOutOfMemory,
                  static_cast<unsigned>(sizeof(DbEntry) * (EntryArray().Size() + 1)));
    DropFiles(entry.nFiles);
    return false;
}

} // namespace

bool ReadRomCenterKey(const char* line)
{
    struct Key
    {
        const char* text;
        size_t length;
    };
    static constexpr Key s_keys[] = {
        {"refname=", 8}, {"Author=", 7}, {"Version=", 8}, {"plugin=", 7}};
    int which = -1;
    for (int i = 0; i < 4; ++i)
    {
        if (std::strncmp(line, s_keys[i].text, s_keys[i].length) == 0)
        {
            which = i;
            break;
        }
    }
    if (which < 0)
        return false;

    std::string scratch;
    std::string_view value = FieldText(line + s_keys[which].length, Lines().Encoding(), scratch);
    DbHeader& header = LoadedHeader();
    switch (which)
    {
    case 0:
        SetHeaderText(header.szSystem, kSystemChars, value);
        break;
    case 1:
        SetHeaderText(header.szAuthor, kAuthorChars, value);
        break;
    case 2:
        SetHeaderText(header.szVersion, kVersionChars, value);
        break;
    // An unknown plug-in hands the present type back, so the header keeps what it had.
    default:
        header.nNormType = static_cast<int32_t>(
            PluginNormType(value, static_cast<NormalisationType>(header.nNormType)));
        break;
    }
    return true;
}

int krv_ReadRomCenterDat()
{
    DbHeader& header = LoadedHeader();
    header.nDatKind = static_cast<int32_t>(DatKind::RomCenter);
    header.bHasMd5 = 0;
    const TextEncoding encoding = Lines().Encoding();
    const std::string_view separator = Lines().Separator();
    std::string scratch;

    DbEntry entry{};
    entry.iName = Pool().Intern("");
    std::string name;   // UTF-8 text of the entry's name
    std::string key[3]; // fields 2, 3 and 4 of the entry's lines, as written
    int count = 0;
    for (char* line = Lines().Next(); line != nullptr; line = Lines().Next())
    {
        if (std::strcmp(line, "[RESOURCES]") == 0)
            break;
        if (std::strncmp(line, separator.data(), separator.size()) != 0)
        {
            std::string text(FieldText(line, encoding, scratch));
            ReportMessage(kMsgEntryCorrupt, text.c_str());
            continue;
        }
        // Fields that a short line lacks become empty texts, so the code below can dereference
        // each one from 1 to 9. Skipping the leading separator makes the first piece field 1.
        const char* field[kFields] = {};
        Fields().Start(line + separator.size(), separator);
        for (int i = 1; i < kFields; ++i)
        {
            const char* next = Fields().HasMore() ? Fields().Next() : nullptr;
            field[i] = next != nullptr ? next : "";
        }

        // Only the previous line's key is compared, so lines for games A, A, B, A give three
        // entries, not two.
        if (key[0] != field[2] || key[1] != field[3] || key[2] != field[4])
        {
            // Only the blank entry set up before the loop can have no files here; it is discarded
            // when the first game with a key arrives.
            if (entry.nFiles > 0)
            {
                if (!AppendEntry(entry))
                    return count;
                ++count;
            }
            entry = DbEntry{};
            key[0] = field[2];
            key[1] = field[3];
            key[2] = field[4];
            name = FieldText(*field[4] != '\0' ? field[4] : field[2], encoding, scratch);
            entry.iName = Pool().Intern(name);
        }

        DbFile file{};
        // In the entry "Pong" a file "Pong.bin" is stored as ".bin". An empty result leaves
        // pszName null.
        const std::string_view stored =
            CompressFileName(FieldText(field[5], encoding, scratch), name);
        if (!stored.empty())
        {
            file.pszName = FileNameStore().Copy(stored);
            if (file.pszName == nullptr)
            {
                // Entries appended earlier stay and are counted; the open one is lost with its
                // records.
                ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(stored.size() + 1));
                DropFiles(entry.nFiles);
                return count;
            }
        }
        file.crc = ReadHex(field[6]);
        // A size field that is empty or starts with something like "-" counts as 0.
        file.size = HexDigit(*field[7]) >= 0 ? ReadSize(field[7]) : 0;
        // Field 9 names the file a clone shares with its parent; only a plain number there
        // is a second size.
        if (IsDecimalText(field[9]))
        {
            // Field 9 wins over field 7; the log line appears only when field 7 gave a size too.
            if (file.size != 0)
                LogLine(kLogMessage, "Check file size for %s : %s", name.c_str(),
                        file.pszName != nullptr ? file.pszName : "");
            file.size = ReadSize(field[9]);
        }
        if (!FileArray().Append(file))
        {
            ReportMessage(kMsgOutOfMemory,
                          static_cast<unsigned>(sizeof(DbFile) * (FileArray().Size() + 1)));
            DropFiles(entry.nFiles);
            return count;
        }
        // Has to run before nFiles is raised, since a zero count marks the first file.
        if (entry.nFiles == 0)
            entry.crcFirst = file.crc;
        ++entry.nFiles;
    }
    // No later line closes the last entry, so it is appended here.
    if (!AppendEntry(entry))
        return count;
    return count + 1;
}
