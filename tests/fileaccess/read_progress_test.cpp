// The progress of a large member moves while it is read: a plain file, a gzip member, a zip
// member (deflated and stored) and a 7z member of 64 MiB, and a RAR member of 16 MiB, tell the
// run's progress sink how far they got, in steps, from the start to the end, whichever way they are
// read (whole or in pieces).

#include "fileaccess/archive_stream.h"
#include "fileaccess/crc32.h"
#include "platform/current_run.h"
#include "platform/read_progress.h"
#include "tests/fileaccess/rar_test_encoder.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/tool_runner.h"
#include "tests/support/zip_builder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr std::size_t kMember = std::size_t(64) << 20;

// Content that deflates quickly and still takes real work: a pseudo-random stream in which
// every byte repeats a few times.
const ZipBytes& BigContent()
{
    static const ZipBytes s_content = []
    {
        ZipBytes data(kMember);
        std::uint32_t x = 2463534242u;
        for (std::size_t i = 0; i < data.size(); i += 4)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const auto b = static_cast<std::uint8_t>(x & 0x3F);
            for (std::size_t k = i; k < i + 4 && k < data.size(); ++k)
            {
                data[k] = b;
            }
        }
        return data;
    }();
    return s_content;
}

// Raw deflate at the fastest level (the builder's own is the best, far too slow for 64 MiB).
ZipBytes FastDeflate(const ZipBytes& data)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    ZipBytes out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The content deflated once, shared by the gzip file and the zip archive.
const ZipBytes& BigDeflated()
{
    static const ZipBytes s_deflated = FastDeflate(BigContent());
    return s_deflated;
}

ZipBytes Le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

ZipBytes Gzip(const ZipBytes& data, const ZipBytes& deflated)
{
    ZipBytes out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
    out.insert(out.end(), deflated.begin(), deflated.end());
    for (const ZipBytes& part : {Le32(Crc32Update(data.data(), data.size(), 0)),
                                 Le32(static_cast<std::uint32_t>(data.size()))})
    {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A zip archive of one member, stored or (given its deflated bytes) deflated.
ZipBytes Zip(const ZipBytes& data, const ZipBytes* deflated)
{
    ZipTestEntry entry;
    entry.name = "big.bin";
    entry.data = data;
    if (deflated != nullptr)
    {
        entry.method = 8;
        entry.storedData = *deflated;
        entry.compressedSize = static_cast<std::uint32_t>(entry.storedData->size());
    }
    ZipTestArchive archive;
    archive.entries.push_back(std::move(entry));
    return BuildZip(archive);
}

ZipBytes Rar(const ZipBytes& data)
{
    rartest::EncMember member;
    member.name = "big.bin";
    member.data.assign(data.begin(), data.end());
    rartest::EncOptions options;
    options.chainDepth = 1;
    const rartest::Bytes archive = rartest::Rar20Encoder(options).Archive({member});
    return ZipBytes(archive.begin(), archive.end());
}

// Every Reading call, and where the file count stood.
class CountingProgress final : public ProgressSink
{
public:
    void Reading(std::uint64_t done, std::uint64_t total) override
    {
        calls.emplace_back(done, total);
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
};

// Checks that the calls went from (0, total) to (total, total) in steps of at most two
// progress steps, growing every time.
void ExpectSteadyProgress(const CountingProgress& sink, std::uint64_t total)
{
    ASSERT_GE(sink.calls.size(), total / (2 * kReadProgressStep));
    EXPECT_EQ(sink.calls.front(), std::make_pair(std::uint64_t{0}, total));
    EXPECT_EQ(sink.calls.back(), std::make_pair(total, total));
    for (std::size_t i = 1; i < sink.calls.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.calls[i].second, total);
        EXPECT_GT(sink.calls[i].first, sink.calls[i - 1].first);
        EXPECT_LE(sink.calls[i].first - sink.calls[i - 1].first, 2 * kReadProgressStep);
    }
}

class ReadProgressTest : public ::testing::Test
{
protected:
    // Runs `read` as a run whose options say `options`, reporting to m_sink.
    template <typename Read> void InRun(std::uint32_t options, Read read)
    {
        RunOptions runOptions;
        runOptions.globalOpts = options;
        RunSystem system;
        RunHandles handles = CurrentRun();
        handles.options = &runOptions;
        handles.system = &system;
        handles.progress = &m_sink;
        CurrentRunScope scope(handles);
        read();
    }

    std::string Write(const std::string& name, const ZipBytes& bytes)
    {
        const std::string path = m_dir.Path() + name;
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

    TempCurrentDir m_dir;
    CountingProgress m_sink;
};

// The content of `size` bytes: the front of the big content.
ZipBytes Front(std::size_t size)
{
    return ZipBytes(BigContent().begin(), BigContent().begin() + static_cast<std::ptrdiff_t>(size));
}

struct BigCase
{
    const char* what;
    ZipBytes (*make)(); // the file's bytes
    std::size_t size;   // of the member
    std::int32_t compatibility;
};

// The RAR member is smaller: the test's own RAR packer takes long over 64 MiB.
constexpr std::size_t kRarMember = std::size_t(16) << 20;

const BigCase kBigCases[] = {
    {"plain file", [] { return BigContent(); }, kMember, 0},
    {"gzip member", [] { return Gzip(BigContent(), BigDeflated()); }, kMember, 1},
    {"deflated zip member", [] { return Zip(BigContent(), &BigDeflated()); }, kMember, 0},
    {"stored zip member", [] { return Zip(BigContent(), nullptr); }, kMember, 0},
    {"RAR member", [] { return Rar(Front(kRarMember)); }, kRarMember, 0},
};

} // namespace

TEST_F(ReadProgressTest, ALargeMemberMovesTheProgressWhileItIsRead)
{
    for (const BigCase& c : kBigCases)
    {
        SCOPED_TRACE(c.what);
        const std::uint32_t contentCrc = Crc32Update(BigContent().data(), c.size, 0);
        const std::string path = Write("big", c.make());
        for (const bool pieces : {false, true})
        {
            SCOPED_TRACE(pieces ? "in pieces" : "whole");
            m_sink.calls.clear();
            std::uint32_t crc = 0;
            InRun(OPT_PROGRESS,
                  [&]
                  {
                      auto stream = OpenArchive(path.c_str(), c.compatibility);
                      ASSERT_TRUE(stream);
                      ASSERT_TRUE(stream->NextMember());
                      ASSERT_EQ(stream->memberSize, c.size);
                      if (pieces)
                      {
                          ASSERT_TRUE(stream->ReadMemberPieces(
                              [&](const unsigned char* data, std::size_t size)
                              {
                                  crc = Crc32Update(data, size, crc);
                                  return true;
                              }));
                          return;
                      }
                      ZipBytes buffer(c.size);
                      ASSERT_EQ(stream->ReadMember(buffer.data(), buffer.size()), c.size);
                      crc = Crc32Update(buffer.data(), buffer.size(), 0);
                  });
            EXPECT_EQ(crc, contentCrc);
            ExpectSteadyProgress(m_sink, c.size);
        }
    }
}

TEST_F(ReadProgressTest, A7zMemberMovesTheProgressWhileItIsRead)
{
    if (FindTool("7z").empty())
    {
        GTEST_SKIP() << "7z is not installed";
    }
    Write("big.bin", BigContent());
    const std::string archive = m_dir.Path() + "big.7z";
    ASSERT_EQ(RunTool({"7z", "a", "-mx1", "-bd", archive, m_dir.Path() + "big.bin"}), 0);
    InRun(OPT_PROGRESS,
          [&]
          {
              auto stream = OpenArchive(archive.c_str(), 0);
              ASSERT_TRUE(stream);
              ASSERT_TRUE(stream->NextMember());
              ZipBytes buffer(kMember);
              ASSERT_EQ(stream->ReadMember(buffer.data(), buffer.size()), kMember);
          });
    ExpectSteadyProgress(m_sink, kMember);
}

TEST_F(ReadProgressTest, SmallMembersAndRunsWithoutProgressAreNotReported)
{
    struct Case
    {
        const char* what;
        ZipBytes bytes;
        std::uint32_t options;
    };
    const ZipBytes small(kReadProgressStep - 1, 7);
    const ZipBytes smallDeflated = FastDeflate(small);
    const Case cases[] = {
        {"small plain file", small, OPT_PROGRESS},
        {"small zip member", Zip(small, &smallDeflated), OPT_PROGRESS},
        {"large file, no progress shown", BigContent(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = Write("file", c.bytes);
        m_sink.calls.clear();
        InRun(c.options,
              [&]
              {
                  auto stream = OpenArchive(path.c_str(), 0);
                  ASSERT_TRUE(stream);
                  ASSERT_TRUE(stream->NextMember());
                  ZipBytes buffer(stream->memberSize);
                  ASSERT_EQ(stream->ReadMember(buffer.data(), buffer.size()), buffer.size());
              });
        EXPECT_TRUE(m_sink.calls.empty()) << m_sink.calls.size() << " calls";
    }
}
