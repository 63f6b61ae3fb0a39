/*
 * Looks up the window's texts by number and fills in their placeholders. Two constant tables hold
 * the English texts, one for general strings and one for the prompts of menu commands; Find
 * searches either of them. Text and Prompt pass the English text found to Qt's translation, and
 * Format builds on Text by replacing the placeholders with its arguments. Nothing is cached, so a
 * call made after a translator was installed already gives the translated text.
 */
#include "ui/window/window_strings.h"

#include <QCoreApplication>
#include <QStringList>

#include <iterator>

namespace
{

// One row of a table. The text is more than a default: it is also the key under which a
// translation is found, so changing its wording detaches it from existing translations.
struct NumberedText
{
    int id;
    const char* text;
};

// QT_TRANSLATE_NOOP leaves the literal as it is and only marks it for Qt's translation tools; its
// context must be the "WindowString" that Text and Prompt pass to translate. Rows without the
// macro are not collected by those tools. Placeholders are filled by position, so a translation
// must keep their order: in "%u files saved to %s" the count comes first and the path second,
// whatever the language.
constexpr NumberedText kStrings[] = {
    {WindowString::DocumentString, "Karvo\n\nKarvo\n\n\nKarvo.Document\nKarvo Document"},
    {WindowString::AppTitle, "Karvo"},
    {WindowString::Ready, QT_TRANSLATE_NOOP("WindowString", "Ready")},
    {WindowString::SystemsCount, QT_TRANSLATE_NOOP("WindowString", "Systems: %u")},
    {WindowString::EntriesCount, QT_TRANSLATE_NOOP("WindowString", "Entries: %u")},
    {WindowString::DisplayedCount, QT_TRANSLATE_NOOP("WindowString", "Entries Displayed: %u")},
    {WindowString::FilesSaved, QT_TRANSLATE_NOOP("WindowString", "%u files saved to %s")},
    {WindowString::NoDatabase,
     QT_TRANSLATE_NOOP(
         "WindowString",
         "No database is loaded!  Open one of the folders on the left and select a system.")},
    {WindowString::KeepHaveList,
     QT_TRANSLATE_NOOP(
         "WindowString",
         "KARVO can detect duplicate files and move them into a 'dupes' dir.  Do you want KARVO to "
         "remember which files you have?  Pressing 'NO' will empty your 'have' list and will only "
         "move files into the 'dupes' dir if you actually have two of them.")},
    {WindowString::NoAuthor,
     QT_TRANSLATE_NOOP("WindowString", "Whoever made this datfile did not include his name!")},
    {WindowString::MailLink, "mailto:%s?subject=Karvo dbase: %s %s"},
    {WindowString::NoMailer,
     QT_TRANSLATE_NOOP("WindowString", "There is no default e-mail application!")},
    {WindowString::InfoSystem, "%s %s"},
    {WindowString::InfoAuthor, QT_TRANSLATE_NOOP("WindowString", "Author: %s [v %s]")},
    {WindowString::SelectUpdate,
     QT_TRANSLATE_NOOP("WindowString", "Please select the Database Update file to use.")},
    {WindowString::InvalidLanguage,
     QT_TRANSLATE_NOOP("WindowString",
                       "INI file contains an invalid language, using default language setting!")},
    {WindowString::NewVersion, QT_TRANSLATE_NOOP("WindowString", "New version available : %s")},
    {WindowString::CannotConnect,
     QT_TRANSLATE_NOOP("WindowString", "Cannot connect to LORIC site, try again later!")},
    {WindowString::RunInEmulator, QT_TRANSLATE_NOOP("WindowString", "&Run \"%s\" in emulator")},
    {WindowString::MissingFiles, QT_TRANSLATE_NOOP("WindowString", "Missing files")},
    {WindowString::NoEmulator, QT_TRANSLATE_NOOP("WindowString", "No Emulator")},
    {WindowString::DatabaseMissing,
     QT_TRANSLATE_NOOP("WindowString", "Database file missing!  Get karvo.kdb!")},
    {WindowString::SomethingWrong,
     QT_TRANSLATE_NOOP("WindowString", "Something went wrong!  Sorry.")},
    {WindowString::Connecting, QT_TRANSLATE_NOOP("WindowString", "Connecting...")},
    {WindowString::NoNewVersion, QT_TRANSLATE_NOOP("WindowString", "No new version")},
    {WindowString::StartTitle, "KARVO src - Core v2.28 Release Nov  3 2003 15:30:54"},
    {WindowString::UpdateFilter, QT_TRANSLATE_NOOP("WindowString", "Karvo DB Updates (*.udb)")},
    {WindowString::TextFilter, QT_TRANSLATE_NOOP("WindowString", "Text files (*.txt)")},
    {WindowString::ListTitle, QT_TRANSLATE_NOOP("WindowString", "Karvo - %s %s")},
    {WindowString::QuickFilter, QT_TRANSLATE_NOOP("WindowString", "Filter names")},
    {WindowString::Completeness, QT_TRANSLATE_NOOP("WindowString", "%u of %u files")},
    {WindowString::RunStopped,
     QT_TRANSLATE_NOOP("WindowString", "%s stopped: %u files handled, %u not looked at.")},
    {WindowString::RunFinished, QT_TRANSLATE_NOOP("WindowString", "%s: %u files handled.")},
    {WindowString::RunLabel, QT_TRANSLATE_NOOP("WindowString", "%s of %s ...")},
    {WindowString::UpdateDone,
     QT_TRANSLATE_NOOP("WindowString", "%u of %u update files merged into karvo.kdb")},
    {WindowString::CannotWrite, QT_TRANSLATE_NOOP("WindowString", "Cannot write %s: %s")},
};

// Prompts of the menu items, by command id.
constexpr NumberedText kPrompts[] = {
    {57665, QT_TRANSLATE_NOOP(
                "WindowString",
                "Quit.  Stop.  Halt.  Leave.  Hasta la siesta.  Adidas.  Say yer Nora.  A river "
                "dirt-cheap.")},
    {59393, QT_TRANSLATE_NOOP("WindowString", "Show or hide the status bar")},
    {59392, QT_TRANSLATE_NOOP("WindowString", "Show or hide the information window")},
    {32771, QT_TRANSLATE_NOOP("WindowString", "Display items by using large icons")},
    {32772, QT_TRANSLATE_NOOP("WindowString", "Display items by using small icons")},
    {59410, QT_TRANSLATE_NOOP("WindowString", "Display items in a list")},
    {59411, QT_TRANSLATE_NOOP("WindowString",
                              "Display detailed information about each item in the window")},
    {32773, QT_TRANSLATE_NOOP("WindowString", "Change the options of Karvo")},
    {32774, QT_TRANSLATE_NOOP("WindowString", "Change the frontend options (emulator) of Karvo")},
    {32836, QT_TRANSLATE_NOOP("WindowString", "Give the columns of the list their first widths")},
    {32829, QT_TRANSLATE_NOOP("WindowString",
                              "Rename or scan the files of a folder against the selected system")},
    {32830, QT_TRANSLATE_NOOP("WindowString", "Gather the files of each set into one zip archive")},
    {32831, QT_TRANSLATE_NOOP("WindowString", "Rename the incoming folder against every system")},
    {32832, QT_TRANSLATE_NOOP("WindowString",
                              "Rebuild the sets of the incoming folder against every system")},
    {32834, QT_TRANSLATE_NOOP("WindowString", "Merge database update files into karvo.kdb")},
    {32835, QT_TRANSLATE_NOOP("WindowString", "Ask the Karvo site whether a newer version is out")},
    {57667, QT_TRANSLATE_NOOP("WindowString", "List Help topics")},
    {57666, QT_TRANSLATE_NOOP("WindowString", "Show the index of the Help topics")},
    {57664, QT_TRANSLATE_NOOP("WindowString",
                              "Display program information, version number and copyright")},
    {32796,
     QT_TRANSLATE_NOOP("WindowString", "Display more information about the selected database")},
    {32797,
     QT_TRANSLATE_NOOP("WindowString", "Save a text-formatted list of all files in the database")},
    {32798, QT_TRANSLATE_NOOP("WindowString", "Starts your default e-mail program")},
    {32799, QT_TRANSLATE_NOOP("WindowString", "Properties of the selected entry")},
    {32800, QT_TRANSLATE_NOOP("WindowString", "Hide or show alternate files")},
    {32801, QT_TRANSLATE_NOOP("WindowString", "Hide or show known bad files")},
    {32802, QT_TRANSLATE_NOOP("WindowString", "Hide or show cracked files")},
    {32803, QT_TRANSLATE_NOOP("WindowString", "Hide or Show files fixed to run on an emulator")},
    {32804, QT_TRANSLATE_NOOP("WindowString", "Hide or show hacked files")},
    {32805, QT_TRANSLATE_NOOP("WindowString", "Hide or show modified files")},
    {32806, QT_TRANSLATE_NOOP("WindowString", "Hide or show files  with additional 'cheat' code")},
    {32807, QT_TRANSLATE_NOOP("WindowString", "Hide or show unofficial translations (fan-trans)")},
    {32808,
     QT_TRANSLATE_NOOP("WindowString", "Hide or show files verified by redumping or recopying")},
    {32809, QT_TRANSLATE_NOOP("WindowString", "Hide or show verified files")},
    {32810, QT_TRANSLATE_NOOP("WindowString", "Hide or show overdumped files")},
    {32811, QT_TRANSLATE_NOOP("WindowString", "Hide or show pirated files")},
    {32812, QT_TRANSLATE_NOOP("WindowString",
                              "Hide or show files which are not yet renamed (ZZZ_UNK...)")},
    {32813, QT_TRANSLATE_NOOP("WindowString", "Copy protected files")},
    {32814, QT_TRANSLATE_NOOP("WindowString", "Files that run with slowdown")},
    {32815, QT_TRANSLATE_NOOP("WindowString", "Files with intro demos")},
    {32826, QT_TRANSLATE_NOOP("WindowString", "Hide or show entries with files missing")},
    {32827, QT_TRANSLATE_NOOP("WindowString", "Hide or show entries of which you have every file")},
    {32837, QT_TRANSLATE_NOOP("WindowString", "Start the emulator on the selected entry")},
};

// Searches from the first row on, so the order of the rows is free, but of two rows with the same
// id only the first is ever found. The tables are searched separately, so a number may stand in
// both without a clash.
const char* Find(const NumberedText* begin, const NumberedText* end, int id)
{
    for (const NumberedText* row = begin; row != end; ++row)
    {
        if (row->id == id)
        {
            return row->text;
        }
    }
    // Null tells an unknown id from a row with an empty text; both callers turn it into an empty
    // QString.
    return nullptr;
}

} // namespace

QString WindowString::Text(int id)
{
    const char* text = Find(std::begin(kStrings), std::end(kStrings), id);
    // translate gives back the English text when no installed translator knows it, so a missing
    // translation still shows something readable. An unknown id gives an empty text and no error.
    return text != nullptr ? QCoreApplication::translate("WindowString", text) : QString();
}

// Walks through the format once, copying plain characters and putting the next argument in place
// of each %s, %u or %d. The three codes act alike, since the arguments are texts already; numbers
// must be converted by the caller. Arguments are inserted as they are and not scanned again: "%u
// files saved to %s" with "12" and "/tmp/50%s.txt" gives "12 files saved to /tmp/50%s.txt".
QString WindowString::Format(int id, const QStringList& args)
{
    // An unknown id gives an empty format, so the result is empty whatever the arguments.
    const QString format = Text(id);
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i)
    {
        const QChar c = format[i];
        // A "%" at the very end has no code after it and is copied as it stands.
        if (c == u'%' && i + 1 < format.size())
        {
            const QChar code = format[i + 1];
            if (code == u's' || code == u'u' || code == u'd')
            {
                // Too few arguments leave gaps instead of failing: "%s: %u files handled." with
                // only "Scan" gives "Scan:  files handled." Arguments beyond the last placeholder
                // are ignored.
                out += next < args.size() ? args[next] : QString();
                ++next;
                // Steps over the code letter; the loop's own step then passes on to the character
                // after it.
                ++i;
                continue;
            }
            // "%%" stands for one percent sign and uses no argument, so "%%s" comes out as "%s".
            if (code == u'%')
            {
                out += u'%';
                ++i;
                continue;
            }
        }
        // Also reached by a "%" before any other character: "%x" stays "%x", the "x" being copied
        // in the next pass.
        out += c;
    }
    return out;
}

// Works like Text, but on the table keyed by menu command ids. The prompts go out without Format,
// so a "%" in one of them would be shown as written.
QString WindowString::Prompt(int id)
{
    const char* text = Find(std::begin(kPrompts), std::end(kPrompts), id);
    return text != nullptr ? QCoreApplication::translate("WindowString", text) : QString();
}
