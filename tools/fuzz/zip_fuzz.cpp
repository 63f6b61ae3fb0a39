// Fuzz target for the zip reader and the zip stream: the input is written to a file (the
// reader works on files), then listed (zip64 records and fields included) and every entry is
// extracted: whole when of a plausible size, else piece by piece. An entry of a plausible size
// is also read in pieces (a stream inflate, where the whole read inflates in one call): the run
// aborts when the two give different results or different bytes.

#include "fileaccess/archive_stream.h"
#include "fileaccess/zip_reader.h"
#include "tools/fuzz/fuzz_input_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

constexpr std::uint32_t s_maxMember = 1u << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzInputFile s_input("zip");
    if (!s_input.Write("", data, size))
    {
        return 0;
    }
    const char* path = s_input.Path();
    std::vector<std::uint8_t> buffer;

    if (ZipReaderPtr reader = OpenZip(path, [](const char*, const char*, const char*) {}))
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            while (const ZipEntry* e = NextZipEntry(*reader))
            {
                if (e->uncompressedSize <= s_maxMember)
                {
                    buffer.assign(e->uncompressedSize, 0);
                    const int whole = ReadZipEntry(*reader, *e, buffer.data(), buffer.size());
                    std::vector<std::uint8_t> pieces;
                    const int inPieces =
                        ReadZipEntryPieces(*reader, *e,
                                           [&](const unsigned char* bytes, std::size_t count)
                                           {
                                               pieces.insert(pieces.end(), bytes, bytes + count);
                                               return true;
                                           });
                    if (whole != inPieces || (whole == kZipOk && pieces != buffer))
                    {
                        std::abort();
                    }
                }
                else
                {
                    std::uint64_t delivered = 0;
                    static_cast<void>(ReadZipEntryPieces(*reader, *e,
                                                         [&](const unsigned char*, std::size_t size)
                                                         {
                                                             delivered += size;
                                                             return delivered <=
                                                                    e->uncompressedSize;
                                                         }));
                }
            }
            RewindZip(*reader);
        }
        static_cast<void>(ZipComment(*reader));
        CloseZip(reader);
    }

    if (auto stream = OpenArchive(path, 0))
    {
        while (stream->NextMember())
        {
            if (stream->memberSize <= s_maxMember)
            {
                buffer.assign(stream->memberSize, 0);
                static_cast<void>(stream->ReadMember(buffer.data(), buffer.size()));
            }
        }
        stream->CloseMembers();
        static_cast<void>(stream->NextMember());
    }
    return 0;
}
