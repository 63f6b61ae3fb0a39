// A Windows host for the signature plug-ins: loads one DLL with LoadLibrary, looks the nine
// exports up by name and calls each of them as the outside host does, checking the results
// against the tables in tests/data/plugins.
//
//   windows_host --probe                      prints "probe ok" (can this machine run us?)
//   windows_host <dll> <plugin> <data folder> exits with 0 when every check passed
#include "plugins/signature_plugin.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

// MaxFields is one more than the five columns of the widest table, so a row with too many columns
// gives 6 and is not taken for a valid one. A line has to fit in 511 characters with its line end,
// or fgets returns it in pieces.
enum
{
    MaxLine = 512,
    MaxFields = 6
};

// Checks go on after a failure, so one run reports everything; main turns the count into the exit
// code.
static int s_failures = 0;

static void Fail(const char* what, const char* detail, const char* got, const char* expected)
{
    // A null text is replaced because passing NULL for %s is undefined.
    printf("FAIL %s %s: got \"%s\", expected \"%s\"\n", what, detail, got ? got : "(null)",
           expected ? expected : "(null)");
    ++s_failures;
}

// Splits a line of a tab-separated table in place. Returns the number of fields; comment
// lines and blank lines have none.
static int SplitLine(char* line, char** fields)
{
    // The tables are opened in binary mode, so a CR before the LF is still there and is cut too.
    // Without a line end, strcspn gives the length and the terminator is merely written again.
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] == '#' || line[0] == '\0')
    {
        return 0;
    }
    int count = 0;
    char* field = line;
    while (count < MaxFields)
    {
        // The fields point into line and are valid until the next line is read into it. Empty
        // fields are kept, which strtok would not do: "a", two tabs and "b" give three fields, the
        // middle one empty.
        fields[count++] = field;
        char* tab = strchr(field, '\t');
        if (tab == NULL)
        {
            break;
        }
        *tab = '\0';
        field = tab + 1;
    }
    return count;
}

// The caller closes the table. On NULL the failure is already reported, so the caller can just
// return.
static FILE* OpenTable(const char* folder, const char* name)
{
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    FILE* table = fopen(path, "rb");
    if (table == NULL)
    {
        Fail("open", path, NULL, "a table");
    }
    return table;
}

// GetProcAddress through the generic function pointer type, from which a cast to the export's
// own type is clean.
typedef void (*AnyFunction)(void);
static AnyFunction Lookup(HMODULE library, const char* name)
{
    return (AnyFunction)GetProcAddress(library, name);
}

static int IsSignatureText(const char* text)
{
    // The length test is needed before the loop: strchr also finds the terminator of the digit
    // string, so a '\0' in text would otherwise pass as a digit.
    if (text == NULL || strlen(text) != 8)
    {
        return 0;
    }
    for (int i = 0; i < 8; ++i)
    {
        if (strchr("0123456789abcdef", text[i]) == NULL)
        {
            return 0;
        }
    }
    return 1;
}

static void CheckTexts(HMODULE library, const char* plugin, const char* folder)
{
    FILE* table = OpenTable(folder, "texts.tsv");
    if (table == NULL)
    {
        return;
    }
    char line[MaxLine];
    char* fields[MaxFields];
    int checked = 0;
    while (fgets(line, sizeof line, table) != NULL)
    {
        // The count is tested first because the fields are not set for comment and blank lines.
        // Rows of the other plug-in are skipped.
        if (SplitLine(line, fields) != 3 || strcmp(fields[0], plugin) != 0)
        {
            continue;
        }
        PluginTextFunction function = (PluginTextFunction)Lookup(library, fields[1]);
        if (function == NULL)
        {
            Fail("export", fields[1], NULL, "present");
            continue;
        }
        const char* text = function();
        if (text == NULL || strcmp(text, fields[2]) != 0)
        {
            Fail("text", fields[1], text, fields[2]);
        }
        ++checked;
    }
    fclose(table);
    // A row whose export is missing is not counted either, so it leads to a second failure here. A
    // plug-in name that the table does not know ends up here with 0 rows.
    if (checked != 8)
    {
        Fail("texts", plugin, "fewer rows", "8 rows");
    }
}

static void CheckSignatures(PluginSignatureFunction getSignature, const char* plugin,
                            const char* folder)
{
    FILE* table = OpenTable(folder, "signatures.tsv");
    if (table == NULL)
    {
        return;
    }
    char line[MaxLine];
    char* fields[MaxFields];
    int checked = 0;
    while (fgets(line, sizeof line, table) != NULL)
    {
        if (SplitLine(line, fields) != 5 || strcmp(fields[0], plugin) != 0)
        {
            continue;
        }
        char path[MAX_PATH];
        snprintf(path, sizeof path, "%s/%s", folder, fields[1]);
        // The four places start with marker values, so a place that the plug-in leaves unwritten
        // fails its comparison below.
        const char* extension = "untouched";
        uint64_t size = 0xdeadbeefcafef00dULL;
        uint32_t first = 0xdeadbeefU;
        uint32_t second = 0xdeadbeefU;
        const char* signature = getSignature(path, "", &extension, &size, &first, &second);
        char sizeText[32];
        snprintf(sizeText, sizeof sizeText, "%llu", (unsigned long long)size);
        // strcmp runs only after IsSignatureText has ruled out a null text.
        if (!IsSignatureText(signature) || strcmp(signature, fields[2]) != 0)
        {
            Fail("signature", fields[1], signature, fields[2]);
        }
        if (strcmp(sizeText, fields[3]) != 0)
        {
            Fail("size", fields[1], sizeText, fields[3]);
        }
        if (strcmp(extension, fields[4]) != 0)
        {
            Fail("extension", fields[1], extension, fields[4]);
        }
        if (first != 0 || second != 0)
        {
            Fail("32-bit places", fields[1], "not 0", "0");
        }
        ++checked;
    }
    fclose(table);
    if (checked == 0)
    {
        Fail("signatures", plugin, "no rows", "rows");
    }

    // A missing file: null, the 32-bit places 0, the other places untouched.
    char missing[MAX_PATH];
    snprintf(missing, sizeof missing, "%s/no such file.bin", folder);
    const char* extension = "untouched";
    uint64_t size = 12345;
    uint32_t first = 7;
    uint32_t second = 9;
    // Passes NULL as the second argument where the calls above pass an empty string, so both forms
    // are exercised.
    const char* signature = getSignature(missing, NULL, &extension, &size, &first, &second);
    if (signature != NULL)
    {
        Fail("signature", "missing file", signature, NULL);
    }
    if (strcmp(extension, "untouched") != 0 || size != 12345 || first != 0 || second != 0)
    {
        Fail("places", "missing file", "changed", "32-bit places 0, others untouched");
    }
}

// Exits with 0 when all checks passed, 1 when the DLL did not load or a check failed, and 2 for
// wrong arguments.
int main(int argc, char** argv)
{
    // Answered before any DLL is loaded, so the probe tells about the machine and not about a
    // plug-in.
    if (argc == 2 && strcmp(argv[1], "--probe") == 0)
    {
        printf("probe ok\n");
        return 0;
    }
    if (argc != 4)
    {
        fprintf(stderr, "usage: windows_host <dll> <plugin> <data folder>\n");
        return 2;
    }
    HMODULE library = LoadLibraryA(argv[1]);
    if (library == NULL)
    {
        printf("FAIL LoadLibrary %s: error %lu\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    static const char* const names[] = {
        "GetPlugInName", "GetDescription",         "GetAuthor",  "GetEmail",    "GetWebPage",
        "GetVersion",    "GetDllInterfaceVersion", "GetDllType", "GetSignature"};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
    {
        if (Lookup(library, names[i]) == NULL)
        {
            Fail("export", names[i], NULL, "present");
        }
    }
    CheckTexts(library, argv[2], argv[3]);
    PluginSignatureFunction getSignature = (PluginSignatureFunction)Lookup(library, "GetSignature");
    // A missing GetSignature was already reported by the loop over the names, so skipping its
    // checks still ends in failure.
    if (getSignature != NULL)
    {
        CheckSignatures(getSignature, argv[2], argv[3]);
    }
    // Unloaded after the last check, because the texts that the exports return may lie in the
    // DLL's own memory.
    FreeLibrary(library);
    printf("%s %s: %s\n", argv[1], argv[2], s_failures == 0 ? "all checks passed" : "FAILED");
    return s_failures == 0 ? 0 : 1;
}
