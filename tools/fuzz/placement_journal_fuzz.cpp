// Fuzz target for the placement journal reader: the input after its first byte is the journal
// of a small loaded database, after a whole header of that database when bit 1 of the first
// byte is set (so that most inputs reach the records); bit 0 says whether the database carries
// MD5. After the read every entry's presence count must equal its number of present files, and
// what is left of the journal must read again without change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include "fileaccess/crc32.h"
#include "tools/fuzz/fuzz_presence_home.h"

namespace
{

template <typename T> void Put(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A whole header of the fuzz database's journal.
std::string Header()
{
    std::string header = "KRVJ";
    Put(header, uint32_t(1));
    Put(header, uint32_t(std::string(fuzzhome::kKey).size()));
    header += fuzzhome::kKey;
    Put(header, fuzzhome::kEntries);
    Put(header, Crc32Update(header.data(), header.size(), 0));
    return header;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzzhome::PresenceHome s_home("journal", ".jnl", false);
    static const std::string s_header = Header();
    if (size == 0)
        return 0;
    LoadedHeader().bHasMd5 = data[0] & 1;
    Settings().dwGlobalOpts = OPT_AUTOMATIC; // no message boxes
    if (!s_home.Write((data[0] & 2) != 0 ? s_header : std::string(), data + 1, size - 1))
        return 0;
    krv_ResetHave();
    (void)krv_ReadHaveList();
    const std::vector<uint8_t> first = fuzzhome::CheckedPresence();
    // What the read left (nothing, the journal as it was, or its whole records) gives the same.
    krv_ResetHave();
    (void)krv_ReadHaveList();
    if (fuzzhome::CheckedPresence() != first)
        std::abort();
    ::unlink(s_home.File().c_str());
    return 0;
}
