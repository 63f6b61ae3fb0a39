// Fuzz target of the zip writer's directory reading and merging: the input is an archive used
// once as the source of a merge into a new set (all its members listed) and once as the existing
// target that a small valid archive is merged into. Whatever the input, the merge must not
// crash, and every archive it writes must read back with as many members as it reported, each
// under a name safe to unpack.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/zip_writer.h"
#include "engine/zip_writer_format.h"
#include "platform/paths.h"
#include "ui/settings.h"

namespace
{
std::string Folder()
{
    static const std::string folder = []
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "karvo-zipw-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            std::abort();
        }
        ResetSettings();
        Settings().dwGlobalOpts |= OPT_AUTOMATIC;
        std::snprintf(Settings().szBackupDir, sizeof Settings().szBackupDir, "%s/backup/",
                      pattern.c_str());
        return pattern + "/";
    }();
    return folder;
}

void Put(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
    {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
    {
        std::abort();
    }
    std::fclose(f);
}

// The members of the archive at path, or -1 when it has no readable directory.
long CountMembers(const std::string& path)
{
    auto in = ZipArchiveIn::Open(path);
    ZipDirectory dir;
    if (in == nullptr || ReadZipDirectory(*in, dir) != ZipDirStatus::Ok)
    {
        return -1;
    }
    for (const ZipDirEntry& e : dir.members)
    {
        if (SafeMemberName(e.name) != e.name)
        {
            std::abort(); // a name that would unpack outside its folder
        }
    }
    return static_cast<long>(dir.members.size());
}

// A valid archive of one stored member "m" holding "x".
const std::uint8_t kOneMember[] = {
    0x50, 0x4b, 0x03, 0x04, 0x0a, 0,    0,    0, 0, 0, 0,    0,    0,    0,    0x83, 0x16, 0xdc,
    0x8c, 1,    0,    0,    0,    1,    0,    0, 0, 1, 0,    0,    0,    'm',  'x',  0x50, 0x4b,
    0x01, 0x02, 0x1e, 3,    0x0a, 0,    0,    0, 0, 0, 0,    0,    0,    0,    0x83, 0x16, 0xdc,
    0x8c, 1,    0,    0,    0,    1,    0,    0, 0, 1, 0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0xa4, 0x81, 0,    0, 0, 0, 'm',  0x50, 0x4b, 0x05, 0x06, 0,    0,
    0,    0,    1,    0,    1,    0,    0x2f, 0, 0, 0, 0x20, 0,    0,    0,    0,    0};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string folder = Folder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    // The input as a source: every member it lists is asked for.
    const std::string source = folder + "in.zip";
    Put(source, data, size);
    std::vector<std::string> names;
    if (auto in = ZipArchiveIn::Open(source))
    {
        ZipDirectory dir;
        if (ReadZipDirectory(*in, dir) == ZipDirStatus::Ok)
        {
            for (const ZipDirEntry& e : dir.members)
            {
                names.push_back(e.name);
            }
        }
    }
    std::vector<ZipItem> items;
    for (const std::string& n : names)
    {
        items.push_back({n.c_str(), nullptr, 0});
    }
    items.push_back({});
    const int written =
        MergeZip(source, folder, "set.zip", items.data(), MERGE_TARGET, MERGE_ONLY_LISTED);
    if (written > 0 && CountMembers(folder + "set.zip") != written)
    {
        std::abort();
    }

    // The input as an existing target.
    const std::string target = folder + "old.zip";
    Put(target, data, size);
    Put(folder + "one.zip", kOneMember, sizeof kOneMember);
    const ZipItem one[] = {{"m", nullptr, 0}, {}};
    const int merged =
        MergeZip(folder + "one.zip", folder, "old.zip", one, MERGE_TARGET, MERGE_ONLY_LISTED);
    if (merged > 0 && CountMembers(target) != merged)
    {
        std::abort();
    }
    return 0;
}
