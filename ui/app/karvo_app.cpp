#include "ui/app/karvo_app.h"

#include "core/catalogue.h"
#include "core/database.h"
#include "core/have_lists.h"
#include "platform/messages.h"
#include "platform/outlets.h"
#include "platform/version.h"
#include "ui/batch.h"
#include "ui/settings.h"
#ifdef KARVO_HAVE_WINDOW
#include "ui/app/window_module.h"
#endif

#include <cerrno>
#include <cstdio>
#include <sys/resource.h>

namespace
{

// String 61219 of the program's own texts.
constexpr const char* kInvalidLanguageText =
    "INI file contains an invalid language, using default language setting!";

// One step below the priority the program was started with.
void LowerPriority()
{
    // -1 is also a valid priority, so only errno, cleared beforehand, tells a failed call from it.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (current == -1 && errno != 0)
    {
        return;
    }
    (void)setpriority(PRIO_PROCESS, 0, current + 1);
}

// The catalogue's system names, for the note of a start without a window.
void PrintSystems(std::FILE* out)
{
    if (CatalogueCount() == 0)
    {
        (void)krv_Catalogue(false, false, true, nullptr);
    }
    const std::size_t count = CatalogueCount();
    if (count == 0)
    {
        std::fprintf(out, "There is no \"karvo.kdb\" and no \"_Dat/*.dat\" in %s.\n",
                     Settings().szHomeDir);
        return;
    }
    std::fputs("Systems of this home folder:", out);
    // Catalogue numbers start at 1, so the loop includes count itself. Two systems A and B print
    // as: Systems of this home folder: "A", "B".
    for (std::size_t i = 1; i <= count; ++i)
    {
        const CatalogueEntry* entry = CatalogueAt(static_cast<int>(i));
        std::fprintf(out, "%s \"%s\"", i == 1 ? "" : ",", entry->pszName);
    }
    std::fputs("\n", out);
}

} // namespace

void CKarvoApp::ChooseLanguage()
{
    CoreSettings& s = Settings();
    if (s.iLanguage == 0)
    {
        return;
    }
    if (s.iLanguage > 0 && s.iLanguage < kLanguageCount)
    {
        // The translated window texts belong to the window; numbered messages follow the
        // language index on their own.
        return;
    }
    // Negative indexes and those from kLanguageCount up end here. The reset to 0 does not set
    // bChanged, so it does not by itself cause a save.
    CurrentMessageOutlet().Show(kInvalidLanguageText);
    s.iLanguage = 0;
}

bool CKarvoApp::InitInstance(int argc, const char* const* argv)
{
    // The outlets come first, so that whatever the later steps ask or report already goes through
    // the batch's own.
    SetQuestionOutlet(&BatchQuestionOutlet());
    SetStatusOutlet(&BatchStatusOutlet());
    InstallHaveListOperations();
    LoadSettings();
    // These copies have to be taken after LoadSettings and before ParseTokens; at any other point
    // they would no longer show what the file alone gave.
    m_fileOpts = Settings().dwGlobalOpts;
    m_fileIncoming = Settings().szIncomingDir;
    m_fileBackup = Settings().szBackupPattern;
    m_request = ParseTokens(ArgumentTokens(argc, argv));
    m_commandLineOpts = Settings().dwGlobalOpts;
    ChooseLanguage();
    LowerPriority();

    const CoreSettings& s = Settings();
    // With help asked for as well, help wins: this branch is passed over and BatchCheck returns
    // Help.
    if (m_request.bVersion && (s.dwGlobalOpts & OPT_HELP) == 0)
    {
        std::printf("Karvo %s\n", KarvoVersion());
        return false;
    }
    const bool batchAsked = (s.dwGlobalOpts & OPT_ALL_DATS) != 0 || s.szSystemKey[0] != '\0';
    m_askedSystem = s.szSystemKey; // a load replaces the system key, also when it fails
    switch (BatchCheck())
    {
    case BatchOutcome::Help:
        PrintOptionTable(stdout);
        return false;
    case BatchOutcome::Ran:
        if (BatchStopSignal() != 0)
        {
            // The shell's convention for a run ended by a signal: SIGINT, number 2, gives 130. A
            // batch that reached its own end leaves 0.
            m_status = 128 + BatchStopSignal();
        }
        return false;
    case BatchOutcome::Failed:
        m_status = 1;
        return false;
    case BatchOutcome::Continue:
        break;
    }
    // Only BatchOutcome::Continue gets this far, so a batch that was asked for has found no such
    // system or could not load it.
    m_batchFailed = batchAsked;
    return true;
}

int CKarvoApp::RunWithoutWindow()
{
    CoreSettings& s = Settings();
    if (m_batchFailed && (s.dwGlobalOpts & OPT_ALL_DATS) == 0)
    {
        const char* asked = m_askedSystem.c_str();
        // Uses the name saved before the batch, since the settings record may hold another key by
        // now. A result of 0 separates an unknown name from a system that is listed but did not
        // load.
        if (FindCatalogueSystem(asked) == 0)
        {
            std::fprintf(stderr, "No batch ran: no system of the catalogue is named \"%s\".\n",
                         asked);
        }
        else
        {
            std::fprintf(stderr, "No batch ran: the system \"%s\" did not load.\n", asked);
        }
    }
    else if (m_batchFailed)
    {
        std::fputs("No batch ran: the first system of the catalogue did not load.\n", stderr);
    }
    std::fputs("This build of Karvo has no window. It works as a batch from its command line:\n"
               "  karvo [options] \"<system>\"   renames the incoming folder against one system\n"
               "  karvo -a [options]           ... against every system\n"
               "  add -b to rebuild sets into zip archives instead; karvo -h lists the options.\n",
               stderr);
    PrintSystems(stderr);
    // The window's very first start sets the first-start options (and would open the Options
    // dialog); they are saved at exit, so the next batch works with them.
    if (ApplyFirstRunDefaults())
    {
        // ExitInstance looks at this flag when it decides whether to save.
        s.bChanged = 1;
        std::fprintf(stderr,
                     "First start: Karvo.ini now holds the first-start options (GlobalOpts=%X:"
                     " renames on, Warnings=%d); see the README before the first run.\n",
                     s.dwGlobalOpts, s.iWarningLevel);
    }
    m_status = m_batchFailed ? 1 : 0;
    return m_status;
}

// A save completes the settings file with the values in force, the command line's among them;
// later runs would work with those without being asked for them, so the program names them.
void CKarvoApp::SayWhatTheCommandLineLeftInTheSettings() const
{
    const CoreSettings& s = Settings();
    // Keeps the bits that the command line set, the file lacked and the record still has. With 200
    // in the file, 240 after the command line and 240 now, 40 is left.
    const std::uint32_t added = m_commandLineOpts & ~m_fileOpts & s.dwGlobalOpts;
    std::string what;
    if (added != 0)
    {
        std::string letters;
        for (const CommandLineOption& row : CommandLineOptions())
        {
            // One shared bit is enough, so an option of several bits is named even if the file
            // already had some of them.
            if ((row.dwBits & added) != 0)
            {
                letters += letters.empty() ? "-" : " -";
                letters += row.cLetter;
            }
        }
        char opts[16];
        std::snprintf(opts, sizeof opts, "%X", s.dwGlobalOpts);
        what = letters + " (GlobalOpts=" + opts + ")";
    }
    const auto value = [&what](const char* key, const std::string& before, const char* now)
    {
        // The std::string on the left makes this a comparison of text, not of pointers. A value
        // that is empty now is not named.
        if (before != now && now[0] != '\0')
        {
            what += (what.empty() ? "" : ", ") + std::string(key) + "=" + now;
        }
    };
    value("RenameDir", m_fileIncoming, s.szIncomingDir);
    value("BackupDir", m_fileBackup, s.szBackupPattern);
    if (!what.empty())
    {
        std::fprintf(stderr,
                     "Karvo.ini was completed and keeps what this command line added, for later "
                     "runs too: %s. Edit Karvo.ini to take it out.\n",
                     what.c_str());
    }
}

int CKarvoApp::ExitInstance()
{
    CoreSettings& s = Settings();
    // Help, version, all-systems and rebuild runs leave the file untouched even when something
    // changed; a rename against a single system may still save.
    const bool noSave =
        (s.dwGlobalOpts & (OPT_HELP | OPT_ALL_DATS | OPT_REBUILD)) != 0 || m_request.bVersion;
    if ((s.bChanged != 0 || s.bEmuChanged != 0) && !noSave)
    {
        if (!SaveSettings())
        {
            std::fprintf(stderr, "Karvo: the settings could not be written to %s\n",
                         SettingsFilePath().c_str());
            // A failed save turns only a status of 0 into 1; an earlier one, such as 130 after
            // SIGINT, is kept.
            if (m_status == 0)
            {
                m_status = 1;
            }
        }
        else
        {
            SayWhatTheCommandLineLeftInTheSettings();
        }
    }
    (void)krv_FreeData(false);
    krv_FreeCatalogue();
    s.pszEmuOpts.reset();
    // Cleared last, so that messages from the save and the release above still find the batch
    // outlets.
    SetQuestionOutlet(nullptr);
    SetStatusOutlet(nullptr);
    return m_status;
}

int CKarvoApp::RunWindow([[maybe_unused]] const char* programName)
{
#ifdef KARVO_HAVE_WINDOW
    // The module's status replaces the one held so far. In a build without the window, m_status is
    // returned unchanged.
    m_status = RunWindowModule(programName);
#endif
    return m_status;
}

int RunKarvo(int argc, const char* const* argv)
{
    CKarvoApp app;
    if (app.InitInstance(argc, argv))
    {
#ifdef KARVO_HAVE_WINDOW
        if (WindowDisplayAvailable())
        {
            (void)app.RunWindow(argc > 0 && argv[0] != nullptr ? argv[0] : "karvo");
        }
        else
        {
            (void)app.RunWithoutWindow();
        }
#else
        (void)app.RunWithoutWindow();
#endif
    }
    // Also reached when InitInstance returned false, because the outlets and the engine data are
    // released there.
    return app.ExitInstance();
}
