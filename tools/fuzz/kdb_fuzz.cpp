// Fuzz target of the KDB reader: any bytes as a database text, read through the header and
// body readers and the index pass, then every entry shown through the column texts and the
// three name forms.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/database.h"
#include "core/kdb_reader.h"
#include "core/loader.h"
#include "core/name_builder.h"
#include "platform/outlets.h"
#include "ui/settings.h"

namespace
{
class QuietOutlet final : public MessageOutlet, public StatusOutlet
{
public:
    void Show(std::string_view) override {}
};

QuietOutlet s_quiet;

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    SetMessageOutlet(&s_quiet);
    SetStatusOutlet(&s_quiet);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    CoreSettings& s = Settings();
    s.iWarningLevel = -1; // no log file
    // The first byte chooses "All Dats" mode and the name options.
    const uint8_t mode = size > 0 ? data[0] : 0;
    s.dwGlobalOpts = ((mode & 1) != 0 ? OPT_ALL_DATS : 0) | ((mode & 2) != 0 ? OPT_NAME_GAME : 0) |
                     ((mode & 4) != 0 ? OPT_NAME_CUSTOM : 0);
    SetText(s.szNameFmt, "%n <v%v ><(%d) ><(%y)><(%p)><(%s)><(%i)><(%c)><(%?)><(%b)>%f<(%m)>%g"
                         "<(%l)><[%e]>%%%x<");

    krv_FreeData(false);
    EntryArray().Clear();
    ClearHeader();
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const int kind = krv_ReadHeader(text.data(), size);
    if (kind == static_cast<int>(HeaderKind::Kdb))
    {
        const size_t before = EntryArray().Size();
        (void)krv_ReadKdb();
        (void)krv_IndexData(before);
    }
    LoadedHeader().nMedia = mode >> 4;
    for (size_t i = 0;; ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        if (IsTerminator(e))
            break;
        for (int c = 0; c < kFieldCount; ++c)
        {
            const char* field = krv_GetField(e, c);
            if (field != nullptr)
                (void)std::strlen(field);
        }
        char name[300];
        (void)krv_BuildName(name, sizeof name, e);
        (void)krv_FlagText(nullptr, 0, e, true, true);
        for (uint32_t k = 0; k < e.nFiles && e.pFiles != nullptr; ++k)
            if (e.pFiles[k].pszName != nullptr)
                (void)std::strlen(e.pFiles[k].pszName);
    }
    return 0;
}
