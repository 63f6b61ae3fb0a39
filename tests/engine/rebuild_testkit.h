#pragma once

// Helpers of the rebuild tests: a small set database written as a KDB text into a container
// and loaded through the catalogue, member contents, a recorder for the "Full rebuild?"
// question, and readers of the results (Python's zipfile through the zip writer's testkit).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/database.h"
#include "core/loader.h"
#include "core/name_builder.h"
#include "engine/rebuild.h"
#include "fileaccess/md5.h"
#include "platform/outlets.h"
#include "tests/engine/zip_writer_testkit.h"
#include "tests/support/kdb_helpers.h"
#include "ui/session.h"
#include "ui/settings.h"

namespace rebuildkit
{
// Made-up member content: `size` bytes from a seed, compressible but not trivially.
inline std::string Content(int seed, std::size_t size)
{
    std::string out(size, '\0');
    std::uint32_t x = 0x9E3779B9u * static_cast<std::uint32_t>(seed + 1);
    for (std::size_t i = 0; i < size; ++i)
    {
        x = x * 1664525u + 1013904223u;
        out[i] = static_cast<char>((i % 7 == 0) ? (x >> 24) : ('a' + (x >> 28)));
    }
    return out;
}

inline std::string Md5Hex(const std::string& data)
{
    std::uint8_t digest[Md5::kDigestSize];
    Md5Digest(data.data(), data.size(), digest);
    std::string hex;
    char two[3];
    for (std::uint8_t b : digest)
    {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

inline std::string CrcHex(const std::string& data)
{
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", zipw::Crc(data));
    return hex;
}

// One file of a set: its name in the database (may be empty) and its content.
struct SetFile
{
    std::string name;
    std::string data;
};

struct SetSpec
{
    std::string title;
    std::vector<SetFile> files;
};

// Disk `disk` (1 to 3) of the three-disk set number `set` of ThreeDiskSets.
inline std::string SetDisk(int set, int disk)
{
    return Content(1000 + set * 3 + disk, 20000 + 3000 * disk + 97 * set);
}

// `count` three-disk sets "Set 0", "Set 1", ... of a.adf, b.adf and c.adf (the kill tests').
inline std::vector<SetSpec> ThreeDiskSets(int count)
{
    std::vector<SetSpec> out;
    for (int s = 0; s < count; ++s)
        out.push_back(
            {"Set " + std::to_string(s),
             {{"a.adf", SetDisk(s, 1)}, {"b.adf", SetDisk(s, 2)}, {"c.adf", SetDisk(s, 3)}}});
    return out;
}

// The container member name, manufacturer and system of the test database; the set archives
// go to "<home>Karvo/Sets/".
inline constexpr const char* kMember = "Karvo Sets";
inline constexpr const char* kSystemFolder = "Karvo/Sets/";

// A version-96 KDB text for the sets with the matching mode `multi`.
inline std::string SetsKdb(int multi, const std::vector<SetSpec>& sets)
{
    std::string text = KdbHeader("96", {"Mnftr: Karvo", "Types: adf dms bin", "Media: 0",
                                        "Multi: " + std::to_string(multi), "Versn: 1"});
    for (const SetSpec& set : sets)
    {
        std::vector<std::string> f(18);
        f[0] = set.title;
        f.insert(f.end(), {"0", "0", ""});
        for (const SetFile& file : set.files)
        {
            f.insert(f.end(), {CrcHex(file.data), std::to_string(file.data.size()), "00", file.name,
                               Md5Hex(file.data)});
        }
        text += RecordLine(f) + "\r\n";
    }
    return text;
}

// Writes "karvo.kdb" with the sets into the current directory and loads it. Returns the
// number of records loaded.
inline int LoadSets(int multi, const std::vector<SetSpec>& sets)
{
    WriteStoredZip("karvo.kdb", {{kMember, SetsKdb(multi, sets)}});
    krv_FreeData(false);
    krv_FreeCatalogue();
    if (krv_Catalogue(true, true, false, nullptr) == nullptr)
    {
        return 0;
    }
    return krv_LoadData(1, true);
}

// The loaded entry whose name starts with `title`.
inline DbEntry* FindEntry(const std::string& title)
{
    for (std::size_t i = 0; i < EntryCount(); ++i)
    {
        DbEntry& e = krv_GetEntry(i);
        if (std::string(Pool().Text(e.iName)) == title)
        {
            return &e;
        }
    }
    return nullptr;
}

inline std::string StandardName(const DbEntry& e)
{
    char buffer[2048];
    krv_BuildName(buffer, sizeof buffer, e);
    return buffer;
}

// Records every question asked and gives a fixed answer, as the question outlet in use.
class QuestionRecorder final : public QuestionOutlet
{
public:
    explicit QuestionRecorder(bool answer) : m_answer(answer) { m_old = SetQuestionOutlet(this); }
    ~QuestionRecorder() override { SetQuestionOutlet(m_old); }
    QuestionRecorder(const QuestionRecorder&) = delete;
    QuestionRecorder& operator=(const QuestionRecorder&) = delete;

    bool Ask(std::string_view text) override
    {
        asked.emplace_back(text);
        return m_answer;
    }
    std::vector<std::string> asked;

private:
    bool m_answer;
    QuestionOutlet* m_old;
};

// A member as read back: name and the MD5 of its data.
using NamedData = std::pair<std::string, std::string>;

// The members of one archive as Python's zipfile reads them, in order, each with the MD5 of
// its data; fails the test when the archive does not pass testzip().
inline std::vector<NamedData> Members(const std::string& path)
{
    const zipw::CheckReport report = zipw::PyCheck({path});
    EXPECT_TRUE(report.Ok(path)) << path << ": "
                                 << (report.verdict.count(path) ? report.verdict.at(path) : "?");
    std::vector<NamedData> out;
    if (report.members.count(path) != 0)
    {
        for (const zipw::Checked& c : report.members.at(path))
        {
            out.emplace_back(c.name, c.md5);
        }
    }
    return out;
}

// True when unzip -t accepts the archive (or unzip is not installed).
inline bool UnzipAccepts(const std::string& path)
{
    std::string out;
    const int rc = RunToolCapture({"unzip", "-t", "-qq", path}, out);
    EXPECT_EQ(rc, 0) << path << ": " << out;
    return rc == 0;
}

// Every regular file below root, relative to it.
inline std::set<std::string> FilesBelow(const std::string& root)
{
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    {
        if (e.is_regular_file())
        {
            out.insert(std::filesystem::relative(e.path(), root).string());
        }
    }
    return out;
}
} // namespace rebuildkit
