/*
 * Fills DatabaseText buffers from the members of an archive or from loose files, or hands a zip
 * member on in pieces without holding it whole. Each buffer comes from AllocateText, which ends it
 * with a zero byte that the length leaves out. The container functions open the archive anew on
 * each call and step forward with NextMember, since members are reached in order. Failures come
 * back as false, a null text or MemberPieces::Failed; out of memory is also reported as a message.
 */
#include "core/container.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "core/parallel_run.h"
#include "fileaccess/archive_stream.h"
#include "fileaccess/crc32.h"
#include "fileaccess/input_file.h"
#include "platform/current_run.h"
#include "platform/large_block.h"
#include "platform/message_codes.h"
#include "platform/messages.h"

namespace
{
// Reads the current member of `stream` whole. A zip member must have the CRC32 its directory
// gives: deflate data can be damaged and still decode to the stated size.
bool ReadCurrentMember(ArchiveStream& stream, DatabaseText& text)
{
    const size_t size = stream.memberSize;
    if (!AllocateText(text, size))
        return false;
    // An empty member is a success: the text holds just its zero byte, and neither the read nor
    // the CRC check runs.
    if (size == 0)
        return true;
    if (stream.ReadMember(text.data.get(), size) != size ||
        (stream.Kind() == ArchiveKind::Zip &&
         Crc32Update(text.data.get(), size, 0) != stream.memberCrc))
    {
        // Drops the partly filled or damaged buffer, so that a failed read leaves no text behind.
        text = DatabaseText{};
        return false;
    }
    return true;
}
} // namespace

// Pairs with AllocateLargeBlock in AllocateText; the block must not go to delete[] or free.
void TextMemoryDeleter::operator()(char* text) const noexcept
{
    FreeLargeBlock(text);
}

bool AllocateText(DatabaseText& text, size_t length)
{
    text = DatabaseText{};
    // Keeps `length + 1` below from wrapping round to 0, which would give a tiny block for a huge
    // text.
    if (length >= static_cast<size_t>(-1) / 2)
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(-1));
        return false;
    }
    text.data.reset(static_cast<char*>(AllocateLargeBlock(length + 1)));
    if (!text.data)
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(length + 1));
        return false;
    }
    text.data[length] = '\0';
    text.length = length;
    return true;
}

bool ForEachContainerMember(const char* path, bool readText,
                            const std::function<void(const char* name, DatabaseText* text)>& visit)
{
    std::unique_ptr<ArchiveStream> stream = OpenArchive(path, CurrentRun().options->compatibility);
    if (!stream)
        return false;
    while (stream->NextMember())
    {
        if (!readText)
        {
            visit(stream->memberName, nullptr);
            continue;
        }
        DatabaseText text;
        const bool read = ReadCurrentMember(*stream, text);
        // A member that can't be read is still visited, with a null text, and the walk goes on.
        // The text dies after the visit unless the visitor moves it out.
        visit(stream->memberName, read ? &text : nullptr);
    }
    return true;
}

bool ReadContainerMember(const char* path, int position, DatabaseText& text,
                         std::string& memberName)
{
    if (position < 1)
        return false;
    std::unique_ptr<ArchiveStream> stream = OpenArchive(path, CurrentRun().options->compatibility);
    if (!stream)
        return false;
    // Positions count from 1: position 3 takes three NextMember calls, and running out of members
    // earlier is a failure.
    for (int i = 0; i < position; ++i)
        if (!stream->NextMember())
            return false;
    memberName = stream->memberName;
    return ReadCurrentMember(*stream, text);
}

MemberPieces
ReadContainerMemberPieces(const char* path, int position,
                          const std::function<void(const char* name, uint64_t size)>& opened,
                          const std::function<bool(const char* data, size_t size)>& sink)
{
    if (position < 1)
        return MemberPieces::Failed;
    std::unique_ptr<ArchiveStream> stream = OpenArchive(path, CurrentRun().options->compatibility);
    if (!stream)
        return MemberPieces::Failed;
    // Decided before `opened` is called, so on NotPieces the caller has received nothing and can
    // read the member another way.
    if (stream->Kind() != ArchiveKind::Zip)
        return MemberPieces::NotPieces;
    for (int i = 0; i < position; ++i)
        if (!stream->NextMember())
            return MemberPieces::Failed;
    opened(stream->memberName, stream->memberSize);
    std::uint32_t crc = 0;
    std::uint64_t delivered = 0;
    const bool read = stream->ReadMemberPieces(
        [&](const unsigned char* data, size_t size)
        {
            crc = Crc32Update(data, size, crc);
            delivered += size;
            return sink(reinterpret_cast<const char*>(data), size);
        });
    // Size and CRC are known to match only after the last piece, so the sink has by then received
    // data that may prove bad; on Failed the caller must discard it.
    return read && delivered == stream->memberSize && crc == stream->memberCrc
               ? MemberPieces::Delivered
               : MemberPieces::Failed;
}

WholeFileReading& WholeFileReadSettings()
{
    static WholeFileReading settings;
    return settings;
}

bool ReadWholeFile(const char* path, DatabaseText& text)
{
    // Regular files only, opened without waiting: a named pipe under a dat's name is refused.
    InputFile file;
    if (!file.Open(path))
        return false;
    const std::int64_t end = file.Length();
    if (end < 0)
        return false;
    if (!AllocateText(text, static_cast<size_t>(end)))
        return false;
    // A large file is read in parts, each on a thread of its own: faulting in the buffer's
    // fresh pages and copying into them is most of the time, and it is shared out that way.
    const WholeFileReading& settings = WholeFileReadSettings();
    // At least one part, as the next line divides by it.
    const size_t parts = text.length >= settings.partsFrom ? std::max(settings.parts, 1u) : 1;
    // Rounded up so that the parts cover the whole text: 10 bytes in 4 parts give a step of 3 and
    // reads of 3, 3, 3 and 1.
    const size_t step = (text.length + parts - 1) / parts;
    // One char per part, not vector<bool>, whose packed bits would make threads write to the same
    // byte.
    std::vector<char> got(parts, 0);
    RunInParallel(parts, parts,
                  [&](size_t part)
                  {
                      const size_t begin = std::min(text.length, part * step);
                      const size_t count = std::min(text.length - begin, step);
                      got[part] = file.ReadAt(static_cast<std::int64_t>(begin),
                                              text.data.get() + begin, count) == count
                                      ? 1
                                      : 0;
                  });
    if (std::find(got.begin(), got.end(), 0) != got.end())
    {
        text = DatabaseText{};
        return false;
    }
    // Must follow AllocateText, which resets the whole DatabaseText.
    text.source = std::move(file);
    return true;
}

bool ReadFileStart(const char* path, size_t limit, DatabaseText& text, bool& whole)
{
    whole = true;
    // Regular files only, opened without waiting, as ReadWholeFile.
    InputFile file;
    if (!file.Open(path) || !AllocateText(text, limit))
        return false;
    const size_t got = file.ReadAt(0, text.data.get(), limit);
    size_t length = got;
    // A file of exactly `limit` bytes still counts as whole. A longer one is cut after its last
    // complete line, or kept to `limit` when it has no line end.
    if (got == limit && file.Length() > static_cast<std::int64_t>(limit))
    {
        whole = false;
        const std::string_view start(text.data.get(), got);
        const size_t lastEnd = start.rfind('\n');
        if (lastEnd != std::string_view::npos)
            length = lastEnd + 1;
    }
    text.length = length;
    text.data[length] = '\0';
    return true;
}
