/*
 * Builds zip archives byte by byte in memory and turns the text a Python script prints into values
 * that tests can compare. MemberSpec entries go through BuildZip to a string, WriteFile puts such
 * a string on disk, and PyCheck runs the script over paths and fills a CheckReport keyed by those
 * paths. LocalAt decodes a local header straight from archive bytes, without an outside tool. The
 * functions share no state.
 */
#pragma once

// Helpers of the zip writer tests: building small zip archives with chosen features, reading
// files, running outside tools (Python's zipfile through tests/data/zipw/zipcheck.py, unzip,
// zipinfo, 7z) and reading their verdicts.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

#include "fileaccess/zip_format.h"
#include "tests/support/tool_runner.h"

namespace zipw
{
// Input for BuildZip, which works out the CRC, sizes and offset itself. The constructor covers the
// common choices; extra, comment and flags are set afterwards.
struct MemberSpec
{
    MemberSpec(std::string n, std::string d, bool z = false, bool dd = false)
        : name(std::move(n)), data(std::move(d)), deflate(z), descriptor(dd)
    {
    }
    std::string name;
    std::string data;
    bool deflate = false;
    bool descriptor = false; // CRC and sizes only in a data descriptor after the data (bit 3)
    std::string extra;       // the same extra field in both headers
    std::string comment;     // member comment in the central directory
    std::uint16_t flags = 0; // further flag bits
};

inline std::string Le16(std::uint16_t v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

inline std::string Le32(std::uint32_t v)
{
    return Le16(static_cast<std::uint16_t>(v)) + Le16(static_cast<std::uint16_t>(v >> 16));
}

inline std::string RawDeflate(const std::string& data)
{
    z_stream z = {};
    // Negative window bits make zlib write bare deflate data without its own header and checksum,
    // which is the form a zip member holds.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Room for the largest possible result, so that the single deflate call with Z_FINISH can
    // complete; the string is cut to the bytes written afterwards.
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::uint32_t Crc(const std::string& data)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A zip archive of the members, with an archive comment and bytes in front of it (offsets
// count from the start of the file, as self-extractors have them).
inline std::string BuildZip(const std::vector<MemberSpec>& members, const std::string& comment = "",
                            const std::string& prefix = "")
{
    std::string out = prefix;
    std::string dir;
    for (const MemberSpec& m : members)
    {
        const std::string packed = m.deflate ? RawDeflate(m.data) : m.data;
        const std::uint32_t crc = Crc(m.data);
        const auto flags = static_cast<std::uint16_t>(m.flags | (m.descriptor ? 8 : 0));
        const std::uint16_t method = m.deflate ? 8 : 0;
        // Taken before the header is appended and with the prefix already in out: behind a 10-byte
        // prefix the first member has offset 10, not 0.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::string common = Le16(flags) + Le16(method) + Le16(0x6A21) + Le16(0x5A4C);
        out += Le32(kZipLocalHeaderSignature) + Le16(20) + common;
        if (m.descriptor)
        {
            // Bit 3 is set in the flags, so the local header holds zeros and a reader takes the
            // values from behind the data or from the central directory.
            out += Le32(0) + Le32(0) + Le32(0);
        }
        else
        {
            out += Le32(crc) + Le32(static_cast<std::uint32_t>(packed.size())) +
                   Le32(static_cast<std::uint32_t>(m.data.size()));
        }
        out += Le16(static_cast<std::uint16_t>(m.name.size())) +
               Le16(static_cast<std::uint16_t>(m.extra.size())) + m.name + m.extra + packed;
        if (m.descriptor)
        {
            out += Le32(kZipDataDescriptorSignature) + Le32(crc) +
                   Le32(static_cast<std::uint32_t>(packed.size())) +
                   Le32(static_cast<std::uint32_t>(m.data.size()));
        }
        // The central entry carries the real CRC and sizes even for a descriptor member. 0x031E
        // declares a Unix host, so the high half of 0x81A40000, octal 100644, reads as a regular
        // file with mode rw-r--r--.
        dir += Le32(kZipCentralHeaderSignature) + Le16(0x031E) + Le16(20) + common + Le32(crc) +
               Le32(static_cast<std::uint32_t>(packed.size())) +
               Le32(static_cast<std::uint32_t>(m.data.size())) +
               Le16(static_cast<std::uint16_t>(m.name.size())) +
               Le16(static_cast<std::uint16_t>(m.extra.size())) +
               Le16(static_cast<std::uint16_t>(m.comment.size())) + Le16(0) + Le16(0) +
               Le32(0x81A40000u) + Le32(offset) + m.name + m.extra + m.comment;
    }
    const auto dirOffset = static_cast<std::uint32_t>(out.size());
    out += dir;
    // No zip64 records are written: the member count must fit 16 bits, and sizes and offsets 32
    // bits, since the casts drop higher bits.
    const auto count = static_cast<std::uint16_t>(members.size());
    out += Le32(kZipEndRecordSignature) + Le16(0) + Le16(0) + Le16(count) + Le16(count) +
           Le32(static_cast<std::uint32_t>(dir.size())) + Le32(dirOffset) +
           Le16(static_cast<std::uint16_t>(comment.size())) + comment;
    return out;
}

// The assertions return from this function only; a test that must stop after a failed write has to
// ask for it, for instance with HasFatalFailure.
inline void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

inline std::optional<std::string> ReadFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
    {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    {
        bytes.append(buffer, n);
    }
    std::fclose(f);
    return bytes;
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Takes two digits per byte, so 6162 gives ab; a single digit left at the end is ignored.
inline std::string Unhex(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// One member as Python's zipfile read it back.
struct Checked
{
    std::string name;
    std::string crc;
    std::uint64_t size = 0;
    std::string md5;
    bool operator==(const Checked&) const = default;
    bool operator<(const Checked& o) const
    {
        return std::tie(name, crc, size, md5) < std::tie(o.name, o.crc, o.size, o.md5);
    }
};

// Results of one PyCheck run. A path without an entry counts as not OK and has no names, so these
// lookups do not throw for it.
struct CheckReport
{
    std::map<std::string, std::string> verdict;          // path -> "OK" or the reason
    std::map<std::string, std::vector<Checked>> members; // path -> members in order
    bool Ok(const std::string& path) const
    {
        auto it = verdict.find(path);
        return it != verdict.end() && it->second == "OK";
    }
    std::vector<std::string> Names(const std::string& path) const
    {
        std::vector<std::string> names;
        auto it = members.find(path);
        if (it != members.end())
        {
            for (const Checked& c : it->second)
            {
                names.push_back(c.name);
            }
        }
        return names;
    }
};

// Checks archives (or, after "--tree", every file under folders) with Python's zipfile.
inline CheckReport PyCheck(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"python3", KARVO_TEST_DATA "/zipw/zipcheck.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    int rc = RunToolCapture(argv, out);
    EXPECT_EQ(rc, 0) << out;
    CheckReport report;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
    {
        std::vector<std::string> f;
        std::size_t start = 0;
        // Splits at tabs and keeps empty fields. The rest after the last tab is added below the
        // loop, so f[0] exists even for an empty line.
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        {
            f.push_back(line.substr(start, tab - start));
        }
        f.push_back(line.substr(start));
        if (f[0] == "ARCHIVE" && f.size() >= 3)
        {
            // The fields are tag, path, status and an optional reason: a status other than OK is
            // stored as its reason, or as BAD when there is none.
            report.verdict[f[1]] = f[2] == "OK" ? "OK" : (f.size() > 3 ? f[3] : "BAD");
            // Creates an empty list, so that an archive without members can still be looked up
            // with at().
            report.members[f[1]];
        }
        else if (f[0] == "MEMBER" && f.size() == 6)
        {
            // Names arrive in hex, so a tab or line break inside a name cannot split the row.
            report.members[f[1]].push_back({Unhex(f[2]), f[3], std::stoull(f[4]), f[5]});
        }
    }
    return report;
}

// The 30-byte local header at offset of an archive's bytes, decoded.
struct LocalView
{
    std::uint16_t flags, method;
    std::uint32_t crc, compressedSize, size;
    std::uint16_t nameLength, extraLength;
};

inline LocalView LocalAt(const std::string& bytes, std::size_t offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    // The result is filled by position, so these reads must keep the order of the LocalView
    // fields. The offsets count from the signature, and 30 bytes must be present from there on.
    return {ZipGet16(p + 6),  ZipGet16(p + 8),  ZipGet32(p + 14), ZipGet32(p + 18),
            ZipGet32(p + 22), ZipGet16(p + 26), ZipGet16(p + 28)};
}
} // namespace zipw
