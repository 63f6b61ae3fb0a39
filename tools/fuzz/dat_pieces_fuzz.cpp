// Any bytes as a clrmamepro or Logiqx XML dat, read twice: once in one pass and once cut into
// small pieces read on several threads (the first two bytes choose the piece size and the
// threads). Both readings must give the same count, header, texts with their indices, entries
// and files.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/dat_clrmame.h"
#include "core/dat_logiqx.h"
#include "core/database_pieces.h"
#include "core/kdb_reader.h"
#include "tools/fuzz/dat_fuzz_text.h"

namespace
{

struct Digest
{
    uint64_t value = 0xCBF29CE484222325ull;

    void Add(uint64_t v) { value = (value ^ v) * 0x100000001B3ull; }
    void Add(const char* text)
    {
        for (const char* p = text; p != nullptr && *p != '\0'; ++p)
            Add(static_cast<uint8_t>(*p));
        Add(0x1FFu);
    }
};

// Reads the input as the loader would and returns a digest of everything the reading gave.
uint64_t ReadAndDigest(const uint8_t* data, size_t size)
{
    std::vector<char> text = datfuzz::Text(data, size);
    int count = -1;
    if (IsLogiqxDat(std::string_view(text.data(), size)))
    {
        (void)krv_ReadLogiqxHeader(text.data(), size);
        count = krv_ReadLogiqxDat(text.data(), size);
    }
    else if (krv_ReadHeader(text.data(), size) == static_cast<int>(HeaderKind::ClrMame))
        count = krv_ReadClrMameDat();
    Digest d;
    d.Add(static_cast<uint64_t>(static_cast<int64_t>(count)));
    const DbHeader& h = LoadedHeader();
    d.Add(h.szSystem);
    d.Add(h.szVersion);
    d.Add(h.szAuthor);
    d.Add(static_cast<uint64_t>(h.nDatKind) << 8 | h.bHasMd5);
    for (size_t i = 1; i <= Pool().Count(); ++i)
        d.Add(Pool().Text(static_cast<TextIndex>(i)));
    for (const DbEntry& e : EntryArray())
        d.Add(static_cast<uint64_t>(e.iName) << 32 ^ static_cast<uint64_t>(e.nFiles) << 1 ^
              e.crcFirst);
    for (const DbFile& f : FileArray())
    {
        d.Add(f.pszName != nullptr ? f.pszName : "\x01");
        d.Add(f.size);
        d.Add(f.crc);
        for (uint8_t b : f.md5)
            d.Add(b);
    }
    (void)krv_FreeData(false);
    return d.value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    PieceSettings onePass;
    onePass.threads = 1;
    DatPieceSettings() = onePass;
    const uint64_t whole = ReadAndDigest(data + 2, size - 2);
    PieceSettings pieces;
    pieces.parallelFrom = 0;
    pieces.pieceBytes = 1 + data[0] % 97;
    pieces.threads = 2 + data[1] % 3;
    DatPieceSettings() = pieces;
    const uint64_t cut = ReadAndDigest(data + 2, size - 2);
    if (whole != cut)
        __builtin_trap();
    return 0;
}
