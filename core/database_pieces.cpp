#include "core/database_pieces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/parallel_run.h"
#include "platform/large_block.h"
#include "platform/message_codes.h"
#include "platform/messages.h"

namespace
{

// At most eight threads, and no more than the machine runs at once.
PieceSettings DefaultSettings()
{
    PieceSettings settings;
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores != 0 && cores < settings.threads)
        settings.threads = cores;
    return settings;
}

PieceSettings s_settings = DefaultSettings();

// Every text field of an entry.
constexpr TextIndex DbEntry::*s_textFields[] = {
    &DbEntry::iName,      &DbEntry::iVersion,      &DbEntry::iPublisher,    &DbEntry::iDate,
    &DbEntry::iLanguage,  &DbEntry::iCountry,      &DbEntry::iSystem,       &DbEntry::iLabel,
    &DbEntry::iComments,  &DbEntry::iAltNote,      &DbEntry::iBadNote,      &DbEntry::iCrackNote,
    &DbEntry::iFixNote,   &DbEntry::iHackNote,     &DbEntry::iModNote,      &DbEntry::iTrainNote,
    &DbEntry::iTransNote, &DbEntry::iVirusNote,    &DbEntry::iIntroNote,    &DbEntry::iSlowNote,
    &DbEntry::iVidNote,   &DbEntry::iSndNote,      &DbEntry::iSoNote,       &DbEntry::iCpNote,
    &DbEntry::iCNote,     &DbEntry::iSystemFolder, &DbEntry::iBackupFolder, &DbEntry::iSystemKey,
};

// Appends `part` to the current database, its file names taken into `names`. False when
// memory ran out (message 13 given; nothing of `part` appended).
bool Join(Database& part, TextArena& names)
{
    PodArray<DbEntry>& entries = EntryArray();
    PodArray<DbFile>& files = FileArray();
    PodArray<TextIndex> index;
    // Grown as appending one by one grows them, so that the capacities are those of a reading
    // in one pass.
    auto grow = [](auto& array, size_t more)
    {
        const size_t need = array.Size() + more;
        if (need <= array.Capacity())
            return true;
        size_t capacity = array.Capacity() < 16 ? 16 : array.Capacity();
        while (capacity < need)
            capacity *= 2;
        return array.Reserve(capacity);
    };
    if (!grow(entries, part.entries.Size()))
    {
        ReportMessage(
            kMsgOutOfMemory,
            static_cast<unsigned>(sizeof(DbEntry) * (entries.Size() + part.entries.Size())));
        return false;
    }
    if (!grow(files, part.files.Size()))
    {
        ReportMessage(kMsgOutOfMemory,
                      static_cast<unsigned>(sizeof(DbFile) * (files.Size() + part.files.Size())));
        return false;
    }
    if (!index.Reserve(part.pool.Count() + 1) || !names.Adopt(part.fileNames))
    {
        ReportMessage(kMsgOutOfMemory,
                      static_cast<unsigned>(sizeof(TextIndex) * (part.pool.Count() + 1)));
        return false;
    }
    // The part's texts in the order it interned them: each gets the index that reading the
    // whole body in one pass gives it. The part's pool hashed them already (on its thread); the
    // slots they go to are fetched some texts ahead.
    StringPool& pool = Pool();
    const size_t texts = part.pool.Count();
    constexpr size_t ahead = 16;
    (void)index.Append(0);
    for (size_t i = 1; i <= texts; ++i)
    {
        if (i + ahead <= texts)
            pool.Prefetch(part.pool.StoredHash(static_cast<TextIndex>(i + ahead)));
        const auto at = static_cast<TextIndex>(i);
        (void)index.Append(pool.Intern(std::string_view(part.pool.Text(at), part.pool.Length(at)),
                                       part.pool.StoredHash(at)));
    }
    for (DbEntry entry : part.entries)
    {
        for (TextIndex DbEntry::*field : s_textFields)
        {
            if (entry.*field != 0)
                entry.*field = index[entry.*field];
        }
        (void)entries.Append(entry);
    }
    for (const DbFile& file : part.files)
        (void)files.Append(file);
    DbHeader& header = LoadedHeader();
    header.bHasMd5 = header.bHasMd5 != 0 && part.header.bHasMd5 != 0 ? 1 : 0;
    part.entries.Clear();
    part.files.Clear();
    part.pool.Clear();
    return true;
}

// Puts the current database back as it was before the pieces were joined: `entries` entries,
// `files` files, the first `texts` texts of the pool (with their indices) and `hasMd5`.
void Restore(size_t entries, size_t files, size_t texts, uint8_t hasMd5)
{
    while (EntryArray().Size() > entries)
        EntryArray().PopBack();
    while (FileArray().Size() > files)
        FileArray().PopBack();
    StringPool& pool = Pool();
    if (pool.Count() > texts)
    {
        std::vector<std::string> kept;
        kept.reserve(texts);
        for (size_t i = 1; i <= texts; ++i)
            kept.emplace_back(pool.Text(static_cast<TextIndex>(i)),
                              pool.Length(static_cast<TextIndex>(i)));
        pool.Clear();
        for (const std::string& text : kept)
            (void)pool.Intern(text);
    }
    LoadedHeader().bHasMd5 = hasMd5;
}

// Packs the file names of `part` into one block of their exact size, so that the blocks it was
// read into leave no unused ends in the joined database. Leaves them as they are when memory
// runs out.
void PackFileNames(Database& part)
{
    size_t bytes = 0;
    for (const DbFile& file : part.files)
    {
        if (file.pszName != nullptr)
            bytes += std::strlen(file.pszName) + 1;
    }
    TextArena packed;
    if (bytes == 0 || !packed.ReserveExactly(bytes))
        return;
    for (DbFile& file : part.files)
    {
        if (file.pszName != nullptr)
            file.pszName = packed.Copy(file.pszName); // fits the block: never null
    }
    part.fileNames.Clear();
    (void)part.fileNames.Adopt(packed); // into an empty arena: never fails
}

struct Piece
{
    Database db;
    PieceOutcome outcome;
    bool ready = false;
};

} // namespace

PieceSettings& DatPieceSettings()
{
    return s_settings;
}

std::vector<PieceSpan>
CutIntoPieces(const char* text, size_t begin, size_t end, size_t pieceBytes,
              const std::function<bool(const char* line, const char* limit)>& isCut)
{
    std::vector<PieceSpan> pieces;
    const size_t step = std::max<size_t>(pieceBytes, 1);
    size_t start = begin;
    size_t from = begin + step;
    while (from < end)
    {
        // The first line start at or after `from` that opens a piece: a byte after a line
        // break that is no break itself.
        size_t cut = end;
        for (size_t at = from; at < end; ++at)
        {
            const char before = text[at - 1];
            if ((before == '\n' || before == '\r') && text[at] != '\n' && text[at] != '\r' &&
                isCut(text + at, text + end))
            {
                cut = at;
                break;
            }
        }
        if (cut >= end)
            break;
        pieces.push_back(PieceSpan{start, cut});
        start = cut;
        from = cut + step;
    }
    pieces.push_back(PieceSpan{start, end});
    return pieces;
}

int ReadInPieces(size_t pieces, unsigned threads, const PieceReader& read,
                 const std::function<void(size_t number)>& joined)
{
    const size_t entriesBefore = EntryArray().Size();
    const size_t filesBefore = FileArray().Size();
    const size_t textsBefore = Pool().Count();
    const uint8_t hasMd5Before = LoadedHeader().bHasMd5;
    const size_t used = std::min<size_t>(std::max(threads, 1u), pieces);

    std::vector<std::unique_ptr<Piece>> slots(pieces);
    // Pieces joined already, kept for the next ones with the capacity of their arrays.
    std::vector<std::unique_ptr<Piece>> spare;
    std::mutex spareMutex;
    auto readPiece = [&](size_t number)
    {
        std::unique_ptr<Piece> piece;
        {
            const std::lock_guard<std::mutex> lock(spareMutex);
            if (!spare.empty())
            {
                piece = std::move(spare.back());
                spare.pop_back();
            }
        }
        if (piece == nullptr)
            piece = std::make_unique<Piece>();
        piece->db.header = DbHeader{};
        DatabaseScope scope(piece->db);
        piece->db.header.bHasMd5 = 1;
        piece->outcome = read(number);
        if (piece->outcome.usable)
            PackFileNames(piece->db);
        slots[number] = std::move(piece);
    };

    // This thread joins the pieces in order (and reads some itself while the next is not
    // ready); pieces read ahead of the joining wait at most used + 2 places, which bounds their
    // memory.
    TextArena names;
    int count = 0;
    bool usable = true;
    auto joinPiece = [&](size_t number)
    {
        std::unique_ptr<Piece> piece = std::move(slots[number]);
        usable = piece->outcome.usable;
        const bool fits = usable && Join(piece->db, names);
        if (fits)
            count += piece->outcome.count;
        {
            const std::lock_guard<std::mutex> lock(spareMutex);
            spare.push_back(std::move(piece));
        }
        if (fits && joined)
            joined(number);
        return fits;
    };
    RunInParallelInOrder(pieces, used, used + 2, readPiece, joinPiece);

    if (!usable)
    {
        Restore(entriesBefore, filesBefore, textsBefore, hasMd5Before);
        return -1;
    }
    if (!FileNameStore().Adopt(names))
    {
        // The file names stay where they are; an entry's files must not point nowhere.
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(sizeof(char*)));
        Restore(entriesBefore, filesBefore, textsBefore, hasMd5Before);
        return 0;
    }
    return count;
}

TextRelease::TextRelease(DatabaseText& text, size_t keep)
    : m_text(text), m_keep(std::min(keep, text.length)), m_released(m_keep)
{
}

void TextRelease::ReleaseBefore(size_t offset)
{
    if (!m_text.source.IsOpen())
        return;
    // Whole units of the address space (huge pages for a large text), so that no page the
    // system holds is split and no part is left between two releases.
    const uintptr_t unit = std::max<size_t>(DatPieceSettings().releaseBytes, 1);
    const auto base = reinterpret_cast<uintptr_t>(m_text.data.get());
    const uintptr_t begin = (base + m_released + unit - 1) / unit * unit;
    const uintptr_t end = (base + std::min(offset, m_text.length)) / unit * unit;
    if (end <= begin)
        return;
    char* const from = m_text.data.get() + (begin - base);
    char* const released = ReleaseBlockPages(from, end - begin);
    if (released != from) // else less than a page: it goes with the next part
        m_released = static_cast<size_t>(released - m_text.data.get());
}

bool TextRelease::PutBack()
{
    if (m_released == m_keep)
        return true;
    if (m_text.source.Length() != static_cast<std::int64_t>(m_text.length))
        return false;
    // In parts on several threads, as ReadWholeFile reads a large file.
    const size_t count = m_released - m_keep;
    const WholeFileReading& settings = WholeFileReadSettings();
    const size_t parts = count >= settings.partsFrom ? std::max(settings.parts, 1u) : 1;
    const size_t step = (count + parts - 1) / parts;
    std::vector<char> got(parts, 0);
    RunInParallel(parts, parts,
                  [&](size_t part)
                  {
                      const size_t begin = m_keep + std::min(count, part * step);
                      const size_t bytes = std::min(m_released - begin, step);
                      got[part] = m_text.source.ReadAt(static_cast<std::int64_t>(begin),
                                                       m_text.data.get() + begin, bytes) == bytes
                                      ? 1
                                      : 0;
                  });
    if (std::find(got.begin(), got.end(), 0) != got.end())
        return false;
    m_released = m_keep;
    return true;
}
