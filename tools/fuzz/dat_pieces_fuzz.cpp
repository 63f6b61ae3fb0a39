// Any bytes as a clrmamepro or Logiqx XML dat, read three times: once in one pass, once cut
// into small pieces read on several threads (the first two bytes choose the piece size and the
// threads), and once so again from a file, as the loader reads it, with the text given back
// after every piece joined (and read again from the file when the one pass is needed). All
// readings must give the same count, header, texts with their indices, entries and files.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/container.h"
#include "core/dat_clrmame.h"
#include "core/dat_logiqx.h"
#include "core/database_pieces.h"
#include "core/kdb_reader.h"
#include "tools/fuzz/dat_fuzz_text.h"
#include "tools/fuzz/fuzz_input_file.h"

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

// Reads the input as the loader would (from a file, with `file`) and returns a digest of
// everything the reading gave.
uint64_t ReadAndDigest(const uint8_t* data, size_t size, const FuzzInputFile* file = nullptr)
{
    std::vector<char> text = datfuzz::Text(data, size);
    DatabaseText whole;
    if (file != nullptr && (!file->Write({}, data, size) || !ReadWholeFile(file->Path(), whole) ||
                            whole.length != size))
        __builtin_trap();
    char* read = file != nullptr ? whole.data.get() : text.data();
    int count = -1;
    if (IsLogiqxDat(std::string_view(read, size)))
    {
        (void)krv_ReadLogiqxHeader(read, size);
        count = file != nullptr ? krv_ReadLogiqxDat(whole) : krv_ReadLogiqxDat(read, size);
    }
    else if (krv_ReadHeader(read, size) == static_cast<int>(HeaderKind::ClrMame))
        count = file != nullptr ? krv_ReadClrMameDat(whole) : krv_ReadClrMameDat();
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
    static const FuzzInputFile s_file("dat_pieces");
    pieces.releaseBytes = 1;
    DatPieceSettings() = pieces;
    if (ReadAndDigest(data + 2, size - 2, &s_file) != whole)
        __builtin_trap();
    return 0;
}
