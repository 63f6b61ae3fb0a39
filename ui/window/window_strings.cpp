#include "ui/window/window_strings.h"

#include <QStringList>

#include <iterator>

namespace
{

struct NumberedText
{
    int id;
    const char* text;
};

constexpr NumberedText kStrings[] = {
    {WindowString::DocumentString, "Karvo\n\nKarvo\n\n\nKarvo.Document\nKarvo Document"},
    {WindowString::AppTitle, "Karvo"},
    {WindowString::Ready, "Ready"},
    {WindowString::SystemsCount, "Systems: %u"},
    {WindowString::EntriesCount, "Entries: %u"},
    {WindowString::DisplayedCount, "Entries Displayed: %u"},
    {WindowString::FilesSaved, "%u files saved to %s"},
    {WindowString::NoDatabase,
     "No database is loaded!  Open one of the folders on the left and select a system."},
    {WindowString::KeepHaveList,
     "KARVO can detect duplicate files and move them into a 'dupes' dir.  Do you want KARVO to "
     "remember which files you have?  Pressing 'NO' will empty your 'have' list and will only "
     "move files into the 'dupes' dir if you actually have two of them."},
    {WindowString::NoAuthor, "Whoever made this datfile did not include his name!"},
    {WindowString::MailLink, "mailto:%s?subject=Karvo dbase: %s %s"},
    {WindowString::NoMailer, "There is no default e-mail application!"},
    {WindowString::InfoSystem, "%s %s"},
    {WindowString::InfoAuthor, "Author: %s [v %s]"},
    {WindowString::SelectUpdate, "Please select the Database Update file to use."},
    {WindowString::InvalidLanguage,
     "INI file contains an invalid language, using default language setting!"},
    {WindowString::NewVersion, "New version available : %s"},
    {WindowString::CannotConnect, "Cannot connect to LORIC site, try again later!"},
    {WindowString::RunInEmulator, "&Run \"%s\" in emulator"},
    {WindowString::MissingFiles, "Missing files"},
    {WindowString::NoEmulator, "No Emulator"},
    {WindowString::DatabaseMissing, "Database file missing!  Get karvo.kdb!"},
    {WindowString::SomethingWrong, "Something went wrong!  Sorry."},
    {WindowString::Connecting, "Connecting..."},
    {WindowString::NoNewVersion, "No new version"},
    {WindowString::StartTitle, "KARVO src - Core v2.28 Release Nov  3 2003 15:30:54"},
    {WindowString::UpdateFilter, "Karvo DB Updates (*.udb)"},
    {WindowString::TextFilter, "Text files (*.txt)"},
    {WindowString::ListTitle, "Karvo - %s %s"},
    {WindowString::QuickFilter, "Filter names"},
    {WindowString::Completeness, "%u of %u files"},
    {WindowString::RunStopped, "%s stopped: %u files handled, %u not looked at."},
    {WindowString::RunFinished, "%s: %u files handled."},
    {WindowString::RunLabel, "%s of %s ..."},
    {WindowString::UpdateDone, "%u of %u update files merged into karvo.kdb"},
    {WindowString::CannotWrite, "Cannot write %s: %s"},
};

// Prompts of the menu items, by command id.
constexpr NumberedText kPrompts[] = {
    {57665, "Quit.  Stop.  Halt.  Leave.  Hasta la siesta.  Adidas.  Say yer Nora.  A river "
            "dirt-cheap."},
    {59393, "Show or hide the status bar"},
    {59392, "Show or hide the information window"},
    {32771, "Display items by using large icons"},
    {32772, "Display items by using small icons"},
    {59410, "Display items in a list"},
    {59411, "Display detailed information about each item in the window"},
    {32773, "Change the options of Karvo"},
    {32774, "Change the frontend options (emulator) of Karvo"},
    {32836, "Give the columns of the list their first widths"},
    {32829, "Rename or scan the files of a folder against the selected system"},
    {32830, "Gather the files of each set into one zip archive"},
    {32831, "Rename the incoming folder against every system"},
    {32832, "Rebuild the sets of the incoming folder against every system"},
    {32834, "Merge database update files into karvo.kdb"},
    {32835, "Ask the Karvo site whether a newer version is out"},
    {57667, "List Help topics"},
    {57666, "Show the index of the Help topics"},
    {57664, "Display program information, version number and copyright"},
    {32796, "Display more information about the selected database"},
    {32797, "Save a text-formatted list of all files in the database"},
    {32798, "Starts your default e-mail program"},
    {32799, "Properties of the selected entry"},
    {32800, "Hide or show alternate files"},
    {32801, "Hide or show known bad files"},
    {32802, "Hide or show cracked files"},
    {32803, "Hide or Show files fixed to run on an emulator"},
    {32804, "Hide or show hacked files"},
    {32805, "Hide or show modified files"},
    {32806, "Hide or show files  with additional 'cheat' code"},
    {32807, "Hide or show unofficial translations (fan-trans)"},
    {32808, "Hide or show files verified by redumping or recopying"},
    {32809, "Hide or show verified files"},
    {32810, "Hide or show overdumped files"},
    {32811, "Hide or show pirated files"},
    {32812, "Hide or show files which are not yet renamed (ZZZ_UNK...)"},
    {32813, "Copy protected files"},
    {32814, "Files that run with slowdown"},
    {32815, "Files with intro demos"},
    {32826, "Hide or show entries with files missing"},
    {32827, "Hide or show entries of which you have every file"},
    {32837, "Start the emulator on the selected entry"},
};

const char* Find(const NumberedText* begin, const NumberedText* end, int id)
{
    for (const NumberedText* row = begin; row != end; ++row)
    {
        if (row->id == id)
        {
            return row->text;
        }
    }
    return nullptr;
}

} // namespace

QString WindowString::Text(int id)
{
    const char* text = Find(std::begin(kStrings), std::end(kStrings), id);
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

QString WindowString::Format(int id, const QStringList& args)
{
    const QString format = Text(id);
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i)
    {
        const QChar c = format[i];
        if (c == u'%' && i + 1 < format.size())
        {
            const QChar code = format[i + 1];
            if (code == u's' || code == u'u' || code == u'd')
            {
                out += next < args.size() ? args[next] : QString();
                ++next;
                ++i;
                continue;
            }
            if (code == u'%')
            {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString WindowString::Prompt(int id)
{
    const char* text = Find(std::begin(kPrompts), std::end(kPrompts), id);
    return text != nullptr ? QString::fromUtf8(text) : QString();
}
