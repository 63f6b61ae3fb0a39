<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>CDatabasePropertiesDlg</name>
    <message>
        <source>Database Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n entries</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Author: %1 [v %2]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System folder:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where this system&apos;s files go. OK keeps this folder for the system in Karvo.ini (unless it is the Base Dir of the Options exactly), so it no longer follows the Base Dir.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the folder in a folder dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Emu Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The emulator that starts this system&apos;s entries. Written to Karvo.ini when that dialog is confirmed, even if this one is then cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No database is loaded!  Open one of the folders on the left and select a system.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CFrontendOptionsDlg</name>
    <message>
        <source>Frontend Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Full Path to emulator:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The emulator program that the entry list&apos;s Run command starts a complete entry with. Left empty, entries cannot be run.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the emulator program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the emulator program in a file dialog.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Change to emulator dir before running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not available: the emulator always starts in the home folder. This box is not stored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Option String (Ex: -mouse -joy)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extra words put on the emulator&apos;s command line after the file to run, split as a shell would split them (quotes keep blanks).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>COptionsDlg</name>
    <message>
        <source>KARVO Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Core Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan &amp;Renames games</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename / Scan moves (or copies) every recognised file into its system folder under the entry&apos;s standard name. Off, a run only scans: it records which files you have and changes nothing on disk.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan renames &amp;Dupes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A second copy of a file you already have goes into the Dupes folder under the entry&apos;s standard name. Off, it keeps its own file name there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limit subdirs to 650 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not available: system folders are never split by size. This box is not stored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy files (don&apos;t move)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recognised files are copied into the system folder and the originals stay where they are. Off, they are moved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MD5 (slow)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>For databases that list MD5 checksums, files are matched by MD5 instead of by CRC32 and size. Every file is then read in full, which takes longer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recursive &amp;File search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename / Scan and Rebuild also look into the subfolders of the folder they work on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Inplace (don&apos;t move)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A recognised file gets its standard name in its own folder instead of being moved into the system folder. Rebuilds are not affected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Romeo File Lengths</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New names are cut to 128 characters, extension included; when a name is taken, a digit is put before the extension instead of leaving the file where it is.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UI Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Screenshots</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The information pane shows the title and in-game screenshots of the selected entry (PNG files named after the entry).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logfile (karvo.log)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kept in Karvo.ini only: karvo.log is written as the Warnings level says, with this box on or off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use Sounds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kept in Karvo.ini only: Karvo plays no sounds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make Lists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Karvo remembers which files you have: a system&apos;s saved have list is read when the system loads, and its have and miss lists in Reports/ are written again when another system is chosen. (A run always writes them.)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Progress Bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Count the files before a run starts and show how far it has got in a progress window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warnings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How much karvo.log records, from 0 (only error messages) to 5 (everything): 1 adds files that could not be moved, 2 duplicates, 3 every file renamed and every unknown file, 4 notes such as the lists written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LORIC Standard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Game Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The style of the standard names files get. LORIC Standard: the full name with every field and tag. Game Name: the title, version, flag tags, part and genre only. Custom: the name format of the NameFmt key in Karvo.ini.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename files:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do not change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Short names (8.1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What a rebuild calls the files it gathers into a set&apos;s zip archive. Do not change: the names they had. Full name: the entry&apos;s standard name with the database file&apos;s extension. Short names (8.1): the file names the database lists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename inside zips when rebuilding:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ClrMame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RomCenter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Karvo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How a file&apos;s contents are read before its checksums are compared. ClrMame: the bytes as they are. RomCenter: gzip files are opened and copier headers left out where the database asks for it. Karvo: DMS and MSA disk images are decoded as well (gzip files are taken as they are).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File conversion compatibility</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Base Dir:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where the files of each system go, for every system without a folder of its own (Database Properties): %t is the home folder, %m the manufacturer, %s the system name, %v the database version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incoming File Dir:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder of new files that Rename All and Rebuild All work on. Empty: the home folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup Dir</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where a rebuild or a database update keeps the archives it replaces and the damaged ones it sets aside. The same codes as Base Dir (%t, %m, %s, %v).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emu/Frontend options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The emulator that starts entries of systems without an emulator of their own. Its changes are kept even when this dialog is cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the folder in a folder dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0: only error messages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1: also files that could not be moved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2: also duplicates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3: also every file renamed and every unknown file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4: also notes such as the lists written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5: everything</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings could not be written to %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
