#include "core/matching.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/database.h"
#include "core/pod_array.h"
#include "core/string_pool.h"
#include "platform/current_run.h"
#include "platform/messages.h"

namespace
{
// A lookup key: (CRC32, low 32 bits of the size) in the low word and the size's high 32 bits in
// the high word, or the 16 MD5 bytes in both words.
struct Key
{
    uint64_t a;
    uint64_t b;

    friend bool operator==(const Key& x, const Key& y) { return x.a == y.a && x.b == y.b; }
    friend bool operator<(const Key& x, const Key& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
};

Key CrcKey(uint32_t crc, uint64_t size)
{
    return Key{crc | (size << 32), size >> 32};
}

Key Md5Key(const uint8_t* md5)
{
    Key key{};
    std::memcpy(&key.a, md5, 8);
    std::memcpy(&key.b, md5 + 8, 8);
    return key;
}

uint64_t HashKey(const Key& key)
{
    uint64_t h = key.a ^ (key.b * 0x9E3779B97F4A7C15ull);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h;
}

struct Posting
{
    Key key;
    uint32_t position;
};

// Ascending entry positions, [begin, end).
struct Span
{
    const uint32_t* begin = nullptr;
    const uint32_t* end = nullptr;

    [[nodiscard]] size_t Size() const { return static_cast<size_t>(end - begin); }
};

// A hash table from key to the ascending, distinct positions of the entries holding the key.
class PostingTable
{
public:
    // Sorts `postings` in place and builds the table from them; false when out of memory.
    bool Build(PodArray<Posting>& postings)
    {
        Clear();
        std::sort(postings.begin(), postings.end(),
                  [](const Posting& x, const Posting& y)
                  { return x.key == y.key ? x.position < y.position : x.key < y.key; });
        size_t keys = 0;
        for (size_t i = 0; i < postings.Size(); ++i)
            if (i == 0 || !(postings[i].key == postings[i - 1].key))
                ++keys;
        size_t capacity = 16;
        while (capacity < keys * 2)
            capacity *= 2;
        if (!m_slots.Reserve(capacity) || !m_positions.Reserve(postings.Size()))
        {
            Clear();
            return false;
        }
        for (size_t i = 0; i < capacity; ++i)
            (void)m_slots.Append(Slot{});
        m_mask = capacity - 1;
        Slot* slot = nullptr;
        for (size_t i = 0; i < postings.Size(); ++i)
        {
            const Posting& p = postings[i];
            if (i == 0 || !(p.key == postings[i - 1].key))
            {
                slot = &m_slots[FreeSlot(p.key)];
                slot->key = p.key;
                slot->begin = static_cast<uint32_t>(m_positions.Size());
            }
            else if (p.position == m_positions.Back())
            {
                continue; // the same key twice in one entry
            }
            (void)m_positions.Append(p.position);
            ++slot->count;
        }
        return true;
    }

    [[nodiscard]] Span Find(const Key& key) const
    {
        if (m_slots.Empty())
            return Span{};
        for (size_t i = HashKey(key) & m_mask;; i = (i + 1) & m_mask)
        {
            const Slot& slot = m_slots[i];
            if (slot.count == 0)
                return Span{};
            if (slot.key == key)
            {
                const uint32_t* first = m_positions.Data() + slot.begin;
                return Span{first, first + slot.count};
            }
        }
    }

    void Clear()
    {
        m_slots.Release();
        m_positions.Release();
        m_mask = 0;
    }

private:
    struct Slot
    {
        Key key;
        uint32_t begin;
        uint32_t count; // 0: free
    };

    size_t FreeSlot(const Key& key) const
    {
        size_t i = HashKey(key) & m_mask;
        while (m_slots[i].count != 0)
            i = (i + 1) & m_mask;
        return i;
    }

    PodArray<Slot> m_slots;
    PodArray<uint32_t> m_positions;
    size_t m_mask = 0;
};

// The index and the state of the arrays it was built from.
struct MatchIndex
{
    bool valid = false;
    bool byMd5 = false;
    const DbEntry* entries = nullptr;
    size_t entryCount = 0;
    const DbFile* files = nullptr;
    size_t fileCount = 0;
    bool firstBuilt = false; // firstFiles holds the entries' first files
    bool allBuilt = false;   // allFiles holds every file of every entry
    bool failed = false;     // memory ran out: scan until the next invalidation
    PostingTable firstFiles;
    PostingTable allFiles;
};

// One index for (CRC32, size) keys and one for MD5 keys: databases loaded together may compare
// differently, and each keeps its index while the other is used.
struct MatchIndexes
{
    bool enabled = true;
    MatchIndex forms[2];
};

// The indexes of the current database, made on first use.
MatchIndexes& Indexes()
{
    std::shared_ptr<void>& slot = CurrentDatabase().matchIndex;
    if (!slot)
        slot = std::make_shared<MatchIndexes>();
    return *static_cast<MatchIndexes*>(slot.get());
}

MatchIndex& IndexFor(bool byMd5)
{
    return Indexes().forms[byMd5 ? 1 : 0];
}

// The files of entry `e` when it has any that lie inside the file array, else none.
bool HasFiles(const DbEntry& e)
{
    if (e.nFiles == 0 || e.pFiles == nullptr)
        return false;
    const PodArray<DbFile>& files = FileArray();
    const DbFile* begin = files.Data();
    return e.pFiles >= begin && e.nFiles <= files.Size() &&
           static_cast<size_t>(e.pFiles - begin) <= files.Size() - e.nFiles;
}

// Number of records before the first record whose CRC is 0.
size_t ListLength(const DbFile* list)
{
    size_t n = 0;
    if (list != nullptr)
        while (list[n].crc != 0)
            ++n;
    return n;
}

Key DatabaseKey(const DbFile& f, bool byMd5)
{
    return byMd5 ? Md5Key(f.md5) : CrcKey(f.crc, f.size);
}

// The keys under which database files that are the same file as `record` are filed: one with
// MD5, else (CRC, size) and, when different, (CRC, range length).
size_t RecordKeys(const DbFile& record, bool byMd5, Key (&keys)[2])
{
    if (byMd5)
    {
        keys[0] = Md5Key(record.md5);
        return 1;
    }
    keys[0] = CrcKey(record.crc, record.size);
    if (record.nRange == 0 || record.nRange == record.size)
        return 1;
    keys[1] = CrcKey(record.crc, record.nRange);
    return 2;
}

bool IndexCurrent(const MatchIndex& index, bool byMd5)
{
    const PodArray<DbFile>& files = FileArray();
    return index.valid && index.byMd5 == byMd5 && index.entries == EntryArray().Data() &&
           index.entryCount == EntryCount() && index.files == files.Data() &&
           index.fileCount == files.Size();
}

void ClearIndex(MatchIndex& index)
{
    index.firstFiles.Clear();
    index.allFiles.Clear();
    index.firstBuilt = index.allBuilt = index.failed = false;
}

void ResetIndex(MatchIndex& index, bool byMd5)
{
    ClearIndex(index);
    index.byMd5 = byMd5;
    index.entries = EntryArray().Data();
    index.entryCount = EntryCount();
    index.files = FileArray().Data();
    index.fileCount = FileArray().Size();
    index.valid = true;
}

bool BuildTable(PostingTable& table, bool allFiles, bool byMd5)
{
    const size_t count = EntryCount();
    size_t postingCount = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        if (HasFiles(e))
            postingCount += allFiles ? e.nFiles : 1;
    }
    PodArray<Posting> postings;
    if (!postings.Reserve(postingCount))
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        if (!HasFiles(e))
            continue;
        const uint32_t files = allFiles ? e.nFiles : 1;
        for (uint32_t f = 0; f < files; ++f)
            (void)postings.Append(
                Posting{DatabaseKey(e.pFiles[f], byMd5), static_cast<uint32_t>(i)});
    }
    return table.Build(postings);
}

// The table for first files or for all files, built when needed; null when the scan must be
// used instead.
const PostingTable* Table(bool allFiles, bool byMd5)
{
    if (!Indexes().enabled)
        return nullptr;
    MatchIndex& index = IndexFor(byMd5);
    if (!IndexCurrent(index, byMd5))
        ResetIndex(index, byMd5);
    if (index.failed)
        return nullptr;
    bool& built = allFiles ? index.allBuilt : index.firstBuilt;
    PostingTable& table = allFiles ? index.allFiles : index.firstFiles;
    if (!built)
    {
        if (!BuildTable(table, allFiles, byMd5))
        {
            LogLine(kLogDetail, "Match index: not enough memory, searching all entries");
            ClearIndex(index);
            index.failed = true;
            return nullptr;
        }
        built = true;
    }
    return &table;
}

// The candidate entries of `record` in ascending order without repeats, from the table's
// spans for its keys.
class Candidates
{
public:
    Candidates(const PostingTable& table, const DbFile& record, bool byMd5, size_t from)
    {
        Key keys[2];
        m_count = RecordKeys(record, byMd5, keys);
        for (size_t k = 0; k < m_count; ++k)
        {
            m_spans[k] = table.Find(keys[k]);
            m_total += m_spans[k].Size();
            m_spans[k].begin = std::lower_bound(m_spans[k].begin, m_spans[k].end, from,
                                                [](uint32_t p, size_t f) { return p < f; });
        }
    }

    // Number of postings under all keys (before `from` was applied).
    [[nodiscard]] size_t Total() const { return m_total; }

    // The next candidate position, or false when there is none.
    bool Next(uint32_t& position)
    {
        const uint32_t* best = nullptr;
        for (size_t k = 0; k < m_count; ++k)
            if (m_spans[k].begin != m_spans[k].end &&
                (best == nullptr || *m_spans[k].begin < *best))
                best = m_spans[k].begin;
        if (best == nullptr)
            return false;
        position = *best;
        for (size_t k = 0; k < m_count; ++k)
            if (m_spans[k].begin != m_spans[k].end && *m_spans[k].begin == position)
                ++m_spans[k].begin;
        return true;
    }

private:
    Span m_spans[2];
    size_t m_count = 0;
    size_t m_total = 0;
};

DbEntry& Terminator()
{
    return krv_GetEntry(EntryCount());
}

// Position of the first file of `e` that is the same file as `record`, or -1.
long FileMatching(const DbEntry& e, const DbFile& record, bool byMd5)
{
    for (uint32_t f = 0; f < e.nFiles; ++f)
        if (IsSameFile(e.pFiles[f], record, byMd5))
            return static_cast<long>(f);
    return -1;
}

bool HoldsEveryRecord(const DbEntry& e, const DbFile* list, size_t n, bool byMd5)
{
    for (size_t r = 0; r < n; ++r)
        if (FileMatching(e, list[r], byMd5) < 0)
            return false;
    return true;
}

// The first entry at a position in [from, end) whose first file (with `anyFile`: any of its
// files) is the same file as `record`; null when there is none.
DbEntry* FirstWithFile(size_t from, size_t end, const DbFile& record, bool byMd5, bool anyFile)
{
    if (const PostingTable* table = Table(anyFile, byMd5))
    {
        Candidates c(*table, record, byMd5, from);
        uint32_t position = 0;
        return c.Next(position) && position < end ? &krv_GetEntry(position) : nullptr;
    }
    for (size_t i = from; i < end; ++i)
    {
        DbEntry& e = krv_GetEntry(i);
        if (!HasFiles(e))
            continue;
        if (anyFile ? FileMatching(e, record, byMd5) >= 0 : IsSameFile(e.pFiles[0], record, byMd5))
            return &e;
    }
    return nullptr;
}

// The first entry at a position in [from, end) that holds every record of the list.
DbEntry* FirstHoldingAll(size_t from, size_t end, const DbFile* list, size_t n, bool byMd5)
{
    if (const PostingTable* table = Table(true, byMd5))
    {
        // Every record must be in the entry, so the candidates of any one record suffice; the
        // record with the fewest makes the shortest walk.
        size_t driver = 0;
        size_t fewest = static_cast<size_t>(-1);
        for (size_t r = 0; r < n; ++r)
        {
            const size_t total = Candidates(*table, list[r], byMd5, from).Total();
            if (total < fewest)
            {
                fewest = total;
                driver = r;
            }
        }
        Candidates c(*table, list[driver], byMd5, from);
        uint32_t position = 0;
        while (c.Next(position) && position < end)
        {
            DbEntry& e = krv_GetEntry(position);
            if (HoldsEveryRecord(e, list, n, byMd5))
                return &e;
        }
        return nullptr;
    }
    for (size_t i = from; i < end; ++i)
    {
        DbEntry& e = krv_GetEntry(i);
        if (HasFiles(e) && HoldsEveryRecord(e, list, n, byMd5))
            return &e;
    }
    return nullptr;
}
} // namespace

bool MatchByMd5()
{
    return MatchByMd5(LoadedHeader());
}

bool MatchByMd5(const DbHeader& header)
{
    return header.bHasMd5 != 0 && CurrentRun().options->Has(OPT_MD5);
}

MatchScope WholeDatabaseScope(int mode)
{
    return MatchScope{0, EntryCount(), mode, MatchByMd5()};
}

MatchScope ScopeOf(const LoadedDatabase& database, const DbHeader& header)
{
    return MatchScope{database.first, std::min(database.end, EntryCount()), header.nMulti,
                      MatchByMd5(header)};
}

void LogMd5MatchingOff()
{
    if (!CurrentRun().options->Has(OPT_MD5))
        return;
    static constexpr uint8_t s_none[16] = {};
    for (const MatchScope& scope : LoadedScopes())
    {
        if (scope.byMd5 || scope.first >= scope.end)
            continue;
        size_t files = 0;
        size_t without = 0;
        for (size_t i = scope.first; i < scope.end; ++i)
        {
            const DbEntry& e = krv_GetEntry(i);
            if (!HasFiles(e))
                continue;
            files += e.nFiles;
            for (uint32_t f = 0; f < e.nFiles; ++f)
                if (std::memcmp(e.pFiles[f].md5, s_none, sizeof s_none) == 0)
                    ++without;
        }
        const TextIndex key = krv_GetEntry(scope.first).iSystemKey;
        LogLine(kLogFailure,
                "Wrn: MD5 matching is off for %s: %zu of its %zu files have no MD5 in the "
                "database; files are matched by CRC32 and size",
                key != 0 ? Pool().Text(key) : CurrentRun().system->key.c_str(), without, files);
    }
}

bool IsSameFile(const DbFile& dbFile, const DbFile& record, bool byMd5)
{
    if (byMd5)
        return std::memcmp(dbFile.md5, record.md5, sizeof dbFile.md5) == 0;
    return dbFile.crc == record.crc &&
           (dbFile.size == record.size || (record.nRange != 0 && dbFile.size == record.nRange));
}

DbEntry& krv_FindEntry(int start, const DbFile* list, int mode)
{
    return FindEntryIn(WholeDatabaseScope(mode), start, list);
}

DbEntry& FindEntryIn(const MatchScope& scope, int start, const DbFile* list)
{
    if (EntryArray().Empty())
        return krv_GetEntry(0);
    const size_t n = ListLength(list);
    if (start < -1)
        start = -1;
    const size_t end = std::min(scope.end, EntryCount());
    const size_t from = std::max(static_cast<size_t>(start + 1), scope.first);
    if (n == 0 || from >= end)
        return Terminator();
    const bool byMd5 = scope.byMd5;
    const int mode = scope.mode;

    if (mode == kMatchSingle && n == 1)
    {
        DbEntry* e = FirstWithFile(from, end, list[0], byMd5, false);
        return e != nullptr ? *e : Terminator();
    }
    if (mode == kMatchSingle)
    {
        for (size_t r = 0; r < n; ++r)
        {
            DbEntry* e = FirstWithFile(r == 0 ? from : scope.first, end, list[r], byMd5, false);
            if (e != nullptr && e->pFiles[0].bHave == 0)
            {
                e->pFiles[0].bHave = 1;
                ++e->nHave;
            }
        }
        return Terminator();
    }
    if (mode == kMatchPartial && n == 1)
    {
        DbEntry* e = FirstWithFile(from, end, list[0], byMd5, true);
        if (e == nullptr)
            return Terminator();
        const long file = FileMatching(*e, list[0], byMd5);
        e->wPart = static_cast<uint16_t>(((file + 1) & 0xFF) | ((e->nFiles & 0xFF) << 8));
        return *e;
    }
    DbEntry* e = FirstHoldingAll(from, end, list, n, byMd5);
    return e != nullptr ? *e : Terminator();
}

void krv_ResetHave()
{
    const size_t count = EntryCount();
    for (size_t i = 0; i < count; ++i)
    {
        DbEntry& e = krv_GetEntry(i);
        e.nHave = 0;
        if (HeaderAt(i).nMulti == kMatchPartial)
            e.wPart = 0;
    }
    for (DbFile& f : FileArray())
        f.bHave = 0;
}

void InvalidateMatchIndex()
{
    for (MatchIndex& index : Indexes().forms)
    {
        ClearIndex(index);
        index.valid = false;
    }
}

bool BuildMatchIndex()
{
    InvalidateMatchIndex();
    if (!Indexes().enabled)
        return true;
    bool built = true;
    for (const MatchScope& scope : LoadedScopes())
        built = Table(scope.mode != kMatchSingle, scope.byMd5) != nullptr && built;
    return built;
}

void SetMatchIndexEnabled(bool enabled)
{
    if (enabled != Indexes().enabled)
        InvalidateMatchIndex();
    Indexes().enabled = enabled;
}

std::vector<MatchScope> LoadedScopes()
{
    std::vector<MatchScope> scopes;
    const std::vector<LoadedDatabase>& loaded = LoadedDatabases();
    for (size_t d = 0; d < loaded.size(); ++d)
        scopes.push_back(
            ScopeOf(loaded[d], d + 1 == loaded.size() ? LoadedHeader() : loaded[d].header));
    if (scopes.empty())
        scopes.push_back(WholeDatabaseScope(LoadedHeader().nMulti));
    return scopes;
}
