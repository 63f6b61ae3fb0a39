// kdbdump: prints the catalogue of a home folder (the database container "karvo.kdb" and the
// dat files of "_Dat") and, for one system, every entry's fields, files and names in the three
// name forms.
//
//   kdbdump [-l] HOME [SYSTEM]
//
// SYSTEM is a catalogue number or a catalogue name (any case). The settings file of HOME is
// read for the name format; nothing is written there (with -l the log "karvo.log" is).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "core/catalogue.h"
#include "core/database.h"
#include "core/db_tables.h"
#include "core/loader.h"
#include "core/name_builder.h"
#include "ui/session.h"
#include "ui/settings.h"

namespace
{
// Filling the catalogue is a side effect of this walk: FindSystem and PrintSystem read it through
// CatalogueCount and CatalogueAt, so main calls this first. One cursor is stepped: the first call
// passes true, the following ones false, until null comes back.
void PrintCatalogue(const char* home)
{
    std::printf("Catalogue of %s\n", home);
    for (const CatalogueEntry* e = krv_Catalogue(true, true, true, nullptr); e != nullptr;
         e = krv_Catalogue(false, true, true, nullptr))
    {
        std::printf("%4d  %-9s  %-40s  group=%s  version=%s  media=%d (%s)\n", e->nIndex,
                    e->bInContainer != 0 ? "container" : "dat", e->pszName,
                    e->pszGroup != nullptr ? e->pszGroup : "-",
                    e->pszVersion != nullptr ? e->pszVersion : "-", e->nMedia,
                    MediaName(e->nMedia));
    }
    std::printf("%zu databases\n", CatalogueCount());
}

// Text that is a number as a whole is returned unchecked, so the caller must test its range.
// Anything else is compared with the names, and 0 means that none matched.
int FindSystem(const char* wanted)
{
    char* end = nullptr;
    const long number = std::strtol(wanted, &end, 10);
    // The first test refuses text without leading digits, the second text with something after
    // them: "12" is number 12, while "12 Games" is looked up as a name. A name made of digits
    // alone therefore cannot be asked for by name.
    if (end != wanted && *end == '\0')
        return static_cast<int>(number);
    for (size_t i = 1; i <= CatalogueCount(); ++i)
        if (strcasecmp(CatalogueAt(static_cast<int>(i))->pszName, wanted) == 0)
            return static_cast<int>(i);
    return 0;
}

// Each byte gives two lower-case digits, high half first: 0x3f becomes "3" and then "f".
std::string Md5Text(const DbFile& f)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : f.md5)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The form reaches krv_BuildName through the global options, so they are changed for the one call
// and put back. A form of 0 leaves both name bits off, which is the standard name.
std::string NameIn(const DbEntry& e, uint32_t form)
{
    CoreSettings& s = Settings();
    const uint32_t saved = s.dwGlobalOpts;
    s.dwGlobalOpts = (saved & ~(OPT_NAME_GAME | OPT_NAME_CUSTOM)) | form;
    char name[1024];
    const bool built = krv_BuildName(name, sizeof name, e);
    // Restored before the result is looked at, so that a name that could not be built leaves the
    // options as they were too.
    s.dwGlobalOpts = saved;
    return built ? name : "";
}

void PrintSystem(int number)
{
    const CatalogueEntry* c = CatalogueAt(number);
    std::printf("\nSystem %d: %s\n", number, c != nullptr ? c->pszName : "(none)");
    // The load has to come before the lines below: they print the loaded header and the system key
    // and folder, which belong to the system loaded last.
    const int records = krv_LoadData(number, true);
    const DbHeader& h = LoadedHeader();
    std::printf("Header: system=%s manufacturer=%s types=%s version=%s author=%s mess=%s\n",
                h.szSystem, h.szMnftr, h.szTypes, h.szVersion, h.szAuthor, h.szMess);
    std::printf("        image=%d (%s) media=%d (%s) multi=%d kdb=%d kind=%d md5=%d norm=%d\n",
                h.nImage, ContentFormatName(static_cast<int>(ToContentFormat(h.nImage))), h.nMedia,
                MediaName(h.nMedia), h.nMulti, h.nKdbVersion, h.nDatKind, h.bHasMd5, h.nNormType);
    std::printf("System key: %s\nSystem folder: %s\nRecords read: %d\n", Settings().szSystemKey,
                Settings().szSystemDir, records);
    size_t files = 0;
    // The loop has no count to stop at; the terminator entry behind the last real one ends it.
    for (size_t i = 0;; ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        if (IsTerminator(e))
            break;
        std::printf("\n#%zu\n", i);
        for (int column = 0; column < kFieldCount; ++column)
        {
            const char* text = krv_GetField(e, column);
            if (text != nullptr && text[0] != '\0')
                std::printf("  %-10s %s\n", FieldTitle(column), text);
        }
        if (e.dwInfo != 0 || e.dwExtFlags != 0 || !e.dwFlags2.Empty())
            std::printf("  %-10s %s\n", "Flags2", krv_FlagText(nullptr, 0, e, true, true));
        if (IsHidden(e.dwInfo))
            std::printf("  %-10s yes\n", "Hidden");
        // An entry may carry a file count without a file array, so the pointer is tested as well.
        // Files are printed from 1 but indexed from 0.
        for (uint32_t k = 0; k < e.nFiles && e.pFiles != nullptr; ++k)
        {
            const DbFile& f = e.pFiles[k];
            std::printf("  File %u: crc=%08x size=%llu attr=%02x md5=%s name=%s\n", k + 1, f.crc,
                        static_cast<unsigned long long>(f.size), f.bAttr, Md5Text(f).c_str(),
                        f.pszName != nullptr ? f.pszName : "-");
        }
        files += e.nFiles;
        std::printf("  Standard:  %s\n", NameIn(e, 0).c_str());
        std::printf("  Game name: %s\n", NameIn(e, OPT_NAME_GAME).c_str());
        std::printf("  Custom:    %s\n", NameIn(e, OPT_NAME_CUSTOM).c_str());
    }
    std::printf("\n%zu entries, %zu files\n", EntryCount(), files);
}
} // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    bool log = false;
    if (arg < argc && std::strcmp(argv[arg], "-l") == 0)
    {
        log = true;
        ++arg;
    }
    if (arg >= argc || argc - arg > 2)
    {
        std::fprintf(stderr, "usage: kdbdump [-l] HOME [SYSTEM]\n");
        return 2;
    }
    // The home folder is entered before LoadSettings, which is given no path of its own.
    if (chdir(argv[arg]) != 0)
    {
        std::fprintf(stderr, "kdbdump: cannot enter %s\n", argv[arg]);
        return 1;
    }
    LoadSettings();
    // Set after loading, since the level from the settings file would otherwise replace it.
    if (!log)
        Settings().iWarningLevel = -1;
    // Cleared in memory only; the program ends without saving the settings.
    Settings().dwGlobalOpts &= ~(OPT_MAKE_LISTS | OPT_ALL_DATS | OPT_AUTOMATIC);
    PrintCatalogue(Settings().szHomeDir);
    int status = 0;
    if (arg + 1 < argc)
    {
        const int number = FindSystem(argv[arg + 1]);
        // Catches both results of FindSystem that cannot be used: 0 for an unknown name, and a
        // typed number outside 1 to the catalogue's count. Testing for less than 1 first keeps a
        // negative number out of the unsigned cast.
        if (number < 1 || static_cast<size_t>(number) > CatalogueCount())
        {
            std::fprintf(stderr, "kdbdump: no system %s in the catalogue\n", argv[arg + 1]);
            status = 1;
        }
        else
            PrintSystem(number);
    }
    // Reached with or without a system loaded, and also after a refused one.
    krv_FreeData(false);
    krv_FreeCatalogue();
    return status;
}
