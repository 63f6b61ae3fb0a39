#include "core/loader.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/container.h"
#include "core/dat_clrmame.h"
#include "core/dat_logiqx.h"
#include "core/dat_romcenter.h"
#include "core/database.h"
#include "core/kdb_reader.h"
#include "core/matching.h"
#include "core/string_pool.h"
#include "core/text_encoding.h"
#include "core/text_scan.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/settings_record.h"

namespace
{
// Reads the body that follows the header, by the kind the header reader found. This is the
// one place where the database formats are told apart. Returns the records read, or -1 for a
// kind no reader handles.
int ReadBody(int kind, DatabaseText& text)
{
    switch (kind)
    {
    case static_cast<int>(HeaderKind::Kdb):
        return krv_ReadKdb();
    case static_cast<int>(HeaderKind::RomCenter):
        return krv_ReadRomCenterDat();
    case static_cast<int>(HeaderKind::ClrMame):
        return krv_ReadClrMameDat(text);
    case kReadKindLogiqx:
        return krv_ReadLogiqxDat(text);
    default:
        return -1;
    }
}

void RemoveTerminator()
{
    PodArray<DbEntry>& entries = EntryArray();
    if (!entries.Empty() && IsTerminator(entries.Back()))
        entries.PopBack();
}

// Puts the terminator back when a load ends without an index pass.
void RestoreTerminator()
{
    PodArray<DbEntry>& entries = EntryArray();
    if (entries.Empty() || !IsTerminator(entries.Back()))
    {
        DbEntry end{};
        end.nIndex = -1;
        (void)entries.Append(end); // without memory, krv_GetEntry gives a blank terminator
    }
}

// Reads a database's header from `text`: as a whole text (its encoding detected over it), or as
// the start of a text whose `encoding` is given (a Logiqx dat's header is not read then: such a
// text is read whole).
int ReadHeaderIn(char* text, size_t length, std::optional<TextEncoding> encoding)
{
    DbHeader& h = LoadedHeader();
    int kind = 0;
    if (IsLogiqxDat(std::string_view(text, length)))
    {
        if (encoding)
            return kReadKindLogiqx;
        kind = krv_ReadLogiqxHeader(text, length);
    }
    else
        kind = encoding ? krv_ReadHeader(text, length, *encoding) : krv_ReadHeader(text, length);
    if (h.szMnftr[0] == '\0')
        SetHeaderText(h.szMnftr, kMnftrChars, MessageText(98));
    StripManufacturer(h.szSystem, h.szMnftr);
    return kind;
}

// The messages, log lines and status texts of a run held back in their order, until it is known
// whether they are to be given at all (a load from a member read while it arrives: a member
// that turns out damaged gives none).
class HeldMessages final : public MessageSink
{
public:
    explicit HeldMessages(MessageSink& to) : m_to(to) {}

    void Message(const RunMessage& message) override { Hold(Held{Held::Kind::Shown, message, 0}); }
    void Log(int level, std::string_view line) override
    {
        Hold(Held{Held::Kind::Logged, RunMessage{0, {}, std::string(line)}, level});
    }
    void Status(std::string_view text) override
    {
        Hold(Held{Held::Kind::Status, RunMessage{0, {}, std::string(text)}, 0});
    }
    bool Ask(std::string_view question) override { return m_to.Ask(question); }

    [[nodiscard]] size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held.size();
    }

    // Gives the held ones from `from` up to `to` to the sink they were meant for.
    void Release(size_t from, size_t to)
    {
        for (size_t i = from; i < to && i < m_held.size(); ++i)
        {
            const Held& held = m_held[i];
            switch (held.kind)
            {
            case Held::Kind::Shown:
                m_to.Message(held.message);
                break;
            case Held::Kind::Logged:
                m_to.Log(held.level, held.message.text);
                break;
            case Held::Kind::Status:
                m_to.Status(held.message.text);
                break;
            }
        }
    }

private:
    struct Held
    {
        enum class Kind
        {
            Shown,
            Logged,
            Status,
        } kind;
        RunMessage message; // for a log line or a status text: its text
        int level;
    };

    void Hold(Held held)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.push_back(std::move(held));
    }

    MessageSink& m_to;
    std::mutex m_mutex; // the body's messages come from a thread of the reader's
    std::vector<Held> m_held;
};

enum class Streamed
{
    Loaded,
    Failed,      // nothing loaded, as for a member that cannot be read
    NotStreamed, // nothing done: the member is to be read whole
};

// Loads a KDB member of the container while it is inflated: the header read from its start, the
// body from its pieces as they arrive (KdbStream), with every message held back until the member
// has proved whole and sound. Then the held header messages are given, `afterHeader` runs (the
// step between the header and the body), then the body's messages. A member that is damaged
// (its deflate data or CRC32) undoes everything the reading gave (Failed: no message, as when
// the member is read whole); one that is not a KDB is undone for a whole reading; one that
// proves not to be UTF-8 after its start is read again in code page 1252. `read` gets the
// records read and `before` the size of the entry array the body was appended to.
Streamed LoadMemberStreamed(const Catalogue& catalogue, const CatalogueEntry& entry,
                            RunContext& context, const std::function<void()>& afterHeader,
                            int& read, size_t& before)
{
    DbHeader& h = LoadedHeader();
    const DbHeader cleared = h;
    const LineScanner scanner = Lines();
    PodArray<DbEntry>& entries = EntryArray();
    PodArray<DbFile>& files = FileArray();
    StringPool& pool = Pool();
    const bool hadTerminator = !entries.Empty() && IsTerminator(entries.Back());
    const size_t entriesBefore = entries.Size() - (hadTerminator ? 1 : 0);
    const size_t filesBefore = files.Size();
    const auto filesAt = reinterpret_cast<std::uintptr_t>(files.Data());
    const size_t textsBefore = pool.Count();
    std::optional<TextEncoding> encoding;
    for (;;)
    {
        HeldMessages held(*context.messages);
        size_t headerMessages = 0;
        int records = 0;
        KdbStream::Outcome outcome = KdbStream::Outcome::Failed;
        {
            RunHandles handles = context.Handles();
            handles.messages = &held;
            CurrentRunScope scope(handles);
            std::string memberName;
            auto readHeader = [&](char* text, size_t length, TextEncoding in)
            {
                RemoveTerminator();
                SetHeaderText(h.szSystem, kSystemChars, ToUtf8(memberName));
                const int kind = ReadHeaderIn(text, length, in);
                headerMessages = held.Count();
                return kind;
            };
            std::unique_ptr<KdbStream> stream;
            const MemberPieces delivery = ReadContainerMemberPieces(
                catalogue.ContainerPath().c_str(), entry.nIndex,
                [&](const char* name, uint64_t size)
                {
                    memberName = name;
                    stream.reset(new (std::nothrow) KdbStream(size, encoding, readHeader));
                },
                [&](const char* data, size_t size) { return stream && stream->Feed(data, size); });
            if (delivery == MemberPieces::NotPieces)
                return Streamed::NotStreamed;
            if (stream)
                outcome = stream->End(delivery == MemberPieces::Delivered, records);
        }
        if (outcome == KdbStream::Outcome::Read)
        {
            held.Release(0, headerMessages);
            afterHeader();
            held.Release(headerMessages, held.Count());
            read = records;
            before = entriesBefore;
            return Streamed::Loaded;
        }
        // Undo all the reading gave (the pool's and the file-name store's bytes stay allocated
        // until the database is freed).
        entries.Truncate(entriesBefore);
        if (hadTerminator)
            RestoreTerminator();
        files.Truncate(filesBefore);
        // The file array may have moved while it grew: the entries loaded before point into it
        // again where they pointed.
        if (reinterpret_cast<std::uintptr_t>(files.Data()) != filesAt)
            for (size_t i = 0; i < entriesBefore; ++i)
            {
                DbEntry& e = entries[i];
                if (e.pFiles != nullptr)
                    e.pFiles =
                        files.Data() +
                        (reinterpret_cast<std::uintptr_t>(e.pFiles) - filesAt) / sizeof(DbFile);
            }
        pool.Truncate(textsBefore);
        h = cleared;
        Lines() = scanner;
        if (outcome == KdbStream::Outcome::Restart && !encoding)
        {
            encoding = TextEncoding::Cp1252;
            continue;
        }
        return outcome == KdbStream::Outcome::Failed ? Streamed::Failed : Streamed::NotStreamed;
    }
}

// Reads the text of entry `entry` of `catalogue` (from the container or the dat folder the
// catalogue was built from) and sets the system name from its name.
bool ReadDatabaseText(const Catalogue& catalogue, const CatalogueEntry& entry, DatabaseText& text)
{
    DbHeader& h = LoadedHeader();
    if (entry.bInContainer != 0)
    {
        std::string memberName;
        if (!ReadContainerMember(catalogue.ContainerPath().c_str(), entry.nIndex, text, memberName))
            return false;
        SetHeaderText(h.szSystem, kSystemChars, ToUtf8(memberName));
        return true;
    }
    SetHeaderText(h.szSystem, kSystemChars, entry.pszName);
    return ReadWholeFile(catalogue.DatPath(entry).c_str(), text);
}

// The status text of message 90: the records read, author and version.
void ShowLoadedStatus(unsigned records, const char* author, const char* version)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const std::string text = FormatText(MessageText(90), records, author, version);
#pragma GCC diagnostic pop
    ShowStatus("%s", text.c_str());
}

// A dat names no matching mode. A dat game of several roms (an arcade set, a CD image with its
// cue sheet, the disks of a program) is found only as a set: such a dat is matched in the
// multi-file mode, a dat of single-rom games in the single-file mode.
void ChooseDatMatchingMode(size_t entriesBefore)
{
    DbHeader& h = LoadedHeader();
    if (h.nDatKind == static_cast<int32_t>(DatKind::Kdb) || h.nMulti != kMatchSingle)
        return;
    const PodArray<DbEntry>& entries = EntryArray();
    for (size_t i = entriesBefore; i < entries.Size(); ++i)
    {
        if (entries[i].nFiles > 1)
        {
            h.nMulti = kMatchMultiFile;
            LogLine(kLogNote, "%s holds games of several files: they are matched as sets",
                    h.szSystem);
            return;
        }
    }
}
} // namespace

void StripManufacturer(char* system, const char* manufacturer)
{
    const size_t n = std::strlen(manufacturer);
    if (n == 0 || std::strncmp(system, manufacturer, n) != 0)
        return;
    const char* rest = system + n;
    while (*rest == ' ' || *rest == '-')
        ++rest;
    if (*rest != '\0')
        std::memmove(system, rest, std::strlen(rest) + 1);
}

int ReadDatabaseHeader(char* text, size_t length)
{
    return ReadHeaderIn(text, length, std::nullopt);
}

int krv_IndexData(size_t entriesBefore)
{
    InvalidateMatchIndex();
    const RunSystem& system = *CurrentRun().system;
    const TextIndex systemFolder = Pool().Intern(system.folder);
    const TextIndex backupFolder = Pool().Intern(system.backupFolder);
    const TextIndex systemKey = Pool().Intern(system.key);

    PodArray<DbEntry>& entries = EntryArray();
    PodArray<DbFile>& files = FileArray();
    DbEntry end{};
    end.nIndex = -1;
    if (!entries.Append(end))
    {
        ReportMessage(kMsgOutOfMemory,
                      static_cast<unsigned>(sizeof(DbEntry) * (entries.Size() + 1)));
        return -1;
    }
    const size_t walked = entries.Size() - 1;
    size_t pos = 0;
    bool aligned = true;
    for (size_t i = 0; i < walked; ++i)
    {
        DbEntry& e = entries[i];
        const bool fits = pos <= files.Size() && e.nFiles <= files.Size() - pos;
        if (aligned && e.nFiles > 0 && (!fits || e.crcFirst != files[pos].crc))
        {
            ReportMessage(kMsgDataMisaligned);
            aligned = false;
        }
        // Every pFiles is set, also after a misalignment, so that none points into an
        // array that has moved since.
        e.pFiles = fits ? files.Data() + pos : nullptr;
        e.nIndex = static_cast<int32_t>(i);
        if (i >= entriesBefore)
        {
            e.iSystemFolder = systemFolder;
            e.iBackupFolder = backupFolder;
            e.iSystemKey = systemKey;
        }
        pos = fits ? pos + e.nFiles : files.Size();
    }
    RecordLoadedDatabase(entriesBefore, walked);
    if (!aligned)
        return -1;
    const long long added = static_cast<long long>(walked) - static_cast<long long>(entriesBefore);
    if (added <= 0)
        LogLine(0, "dropped some entries: %u, %u", static_cast<unsigned>(entriesBefore),
                static_cast<unsigned>(walked));
    return static_cast<int>(added);
}

int LoadDatabase(RunContext& context, int number, bool loadBody, const SystemSetup& setup)
{
    RunScope scope(context);
    const RunOptions& options = context.options;
    DbHeader& h = LoadedHeader();
    // The header of the database loaded before (an All Dats run collects several): a load that
    // fails puts it back, so that the entries loaded before keep their own header.
    const DbHeader previous = h;
    int result = 0;
    auto finish = [&]()
    {
        if (result == 0)
        {
            if (!LoadedDatabases().empty())
                h = previous;
            else
                h.nDatKind = static_cast<int32_t>(DatKind::None);
        }
        ShowStatus("\n");
        return result;
    };

    if (number < 1)
    {
        ReportMessage(kMsgLoadIndexBelowOne);
        return finish();
    }
    // The context's catalogue (else the thread's); building it reads no headers, so the
    // header of what is loaded stays until this load clears it.
    Catalogue& catalogue = CurrentCatalogue();
    if (catalogue.Count() == 0)
        (void)catalogue.Next(false, false, true, nullptr);
    const CatalogueEntry* entry = catalogue.At(number);
    if (entry == nullptr || entry->pszName == nullptr)
        return 0;

    // Before this database's header is read: the name may come from the other dats' headers.
    const char* ownName = catalogue.OwnSystemName(number);
    ClearHeader();
    // The step between the header and the body.
    auto afterHeader = [&]()
    {
        if (ownName != nullptr)
        {
            SetHeaderText(h.szSystem, kSystemChars, ownName);
            LogLine(
                kLogResult, "%s: another dat's header names the same system; this one is \"%s %s\"",
                entry->pszFile != nullptr ? entry->pszFile : entry->pszName, h.szMnftr, h.szSystem);
        }
        context.system.key = std::string(h.szMnftr) + " " + h.szSystem;
        if (setup)
            setup(h, context.system);
    };
    auto beforeBody = [&]()
    {
        LogLine(4, "%s", context.system.folder.c_str());
        ShowStatus("%s", MessageText(6));
    };

    int read = 0;
    size_t before = 0;
    Streamed streamed = Streamed::NotStreamed;
    if (loadBody && entry->bInContainer != 0)
        streamed = LoadMemberStreamed(
            catalogue, *entry, context,
            [&]()
            {
                afterHeader();
                beforeBody();
            },
            read, before);
    if (streamed == Streamed::Failed)
        return finish();
    DatabaseText text;
    if (streamed == Streamed::NotStreamed)
    {
        if (!ReadDatabaseText(catalogue, *entry, text))
            return finish();
        RemoveTerminator();
        const int kind = ReadDatabaseHeader(text.data.get(), text.length);
        afterHeader();
        if (!loadBody)
        {
            RestoreTerminator();
            result = -1;
            return finish();
        }
        beforeBody();
        before = EntryArray().Size();
        read = kind == static_cast<int>(HeaderKind::Error) ? -1 : ReadBody(kind, text);
        // A file of the dat folder that no dat reader knows (a text of another kind, a binary
        // file) is taken for a KDB text whose header never ends and gives no record: it is no
        // database that can be loaded, and the user is told rather than shown an empty list. A
        // clrmamepro or RomCenter dat without games still loads as the empty system it is.
        if (entry->bInContainer == 0 && kind == static_cast<int>(HeaderKind::Kdb) && read == 0)
        {
            EntryArray().Truncate(before);
            read = -1;
        }
    }
    if (read < 0)
    {
        ReportMessage(kMsgDatabaseUnsupported);
        RestoreTerminator();
        return finish();
    }
    result = read;
    ChooseDatMatchingMode(before);
    ShowLoadedStatus(static_cast<unsigned>(result), h.szAuthor, h.szVersion);
    if (krv_IndexData(before) != -1 && options.Has(OPT_MAKE_LISTS))
        (void)CallReadHaveList();
    return finish();
}
