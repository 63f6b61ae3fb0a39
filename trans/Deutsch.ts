<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CDatabasePropertiesDlg</name>
    <message>
        <source>Database Properties</source>
        <translation>Datenbankeigenschaften</translation>
    </message>
    <message numerus="yes">
        <source>%n entries</source>
        <translation>
            <numerusform>%n Eintrag</numerusform>
            <numerusform>%n Einträge</numerusform>
        </translation>
    </message>
    <message>
        <source>Author: %1 [v %2]</source>
        <translation>Autor: %1 [v %2]</translation>
    </message>
    <message>
        <source>System folder:</source>
        <translation>Systemordner:</translation>
    </message>
    <message>
        <source>Where this system&apos;s files go. OK keeps this folder for the system in Karvo.ini (unless it is the Base Dir of the Options exactly), so it no longer follows the Base Dir.</source>
        <translation>Hierhin kommen die Dateien dieses Systems. OK hält diesen Ordner für das System in Karvo.ini fest (außer er ist genau der Basisordner der Optionen); danach folgt er dem Basisordner nicht mehr.</translation>
    </message>
    <message>
        <source>&amp;Emu Options</source>
        <translation>&amp;Emulator-Optionen</translation>
    </message>
    <message>
        <source>The emulator that starts this system&apos;s entries. Written to Karvo.ini when that dialog is confirmed, even if this one is then cancelled.</source>
        <translation>Der Emulator, der die Einträge dieses Systems startet. Wird in Karvo.ini geschrieben, sobald jener Dialog bestätigt wird, auch wenn dieser danach abgebrochen wird.</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>No database is loaded!  Open one of the folders on the left and select a system.</source>
        <translation>Keine Datenbank geladen!  Öffnen Sie links einen der Ordner und wählen Sie ein System.</translation>
    </message>
</context>
<context>
    <name>CFrontendOptionsDlg</name>
    <message>
        <source>Frontend Options</source>
        <translation>Frontend-Optionen</translation>
    </message>
    <message>
        <source>&amp;Full Path to emulator:</source>
        <translation>&amp;Vollständiger Pfad zum Emulator:</translation>
    </message>
    <message>
        <source>The emulator program that the entry list&apos;s Run command starts a complete entry with. Left empty, entries cannot be run.</source>
        <translation>Das Emulatorprogramm, mit dem der Befehl „Ausführen“ der Eintragsliste einen vollständigen Eintrag startet. Leer gelassen, können keine Einträge gestartet werden.</translation>
    </message>
    <message>
        <source>Choose the emulator program in a file dialog.</source>
        <translation>Das Emulatorprogramm in einem Dateidialog wählen.</translation>
    </message>
    <message>
        <source>&amp;Change to emulator dir before running</source>
        <translation>Vor dem Start in den Emulator&amp;ordner wechseln</translation>
    </message>
    <message>
        <source>Not available: the emulator always starts in the home folder. This box is not stored.</source>
        <translation>Nicht verfügbar: Der Emulator startet immer im Heimatordner. Dieses Feld wird nicht gespeichert.</translation>
    </message>
    <message>
        <source>&amp;Option String (Ex: -mouse -joy)</source>
        <translation>O&amp;ptionen (z. B. -mouse -joy)</translation>
    </message>
    <message>
        <source>Extra words put on the emulator&apos;s command line after the file to run, split as a shell would split them (quotes keep blanks).</source>
        <translation>Zusätzliche Wörter für die Befehlszeile des Emulators, nach der zu startenden Datei; sie werden wie von einer Shell getrennt (Anführungszeichen halten Leerzeichen zusammen).</translation>
    </message>
</context>
<context>
    <name>COptionsDlg</name>
    <message>
        <source>KARVO Options</source>
        <translation>KARVO-Optionen</translation>
    </message>
    <message>
        <source>Core Options</source>
        <translation>Kernoptionen</translation>
    </message>
    <message>
        <source>Scan &amp;Renames games</source>
        <translation>Spiele beim Scan &amp;umbenennen</translation>
    </message>
    <message>
        <source>Rename / Scan moves (or copies) every recognised file into its system folder under the entry&apos;s standard name. Off, a run only scans: it records which files you have and changes nothing on disk.</source>
        <translation>„Umbenennen / Scannen“ verschiebt (oder kopiert) jede erkannte Datei unter dem Standardnamen des Eintrags in ihren Systemordner. Ausgeschaltet wird nur gescannt: Der Lauf merkt sich, welche Dateien Sie haben, und ändert nichts auf der Platte.</translation>
    </message>
    <message>
        <source>Scan renames &amp;Dupes</source>
        <translation>&amp;Duplikate beim Scan umbenennen</translation>
    </message>
    <message>
        <source>A second copy of a file you already have goes into the Dupes folder under the entry&apos;s standard name. Off, it keeps its own file name there.</source>
        <translation>Eine zweite Kopie einer Datei, die Sie schon haben, kommt unter dem Standardnamen des Eintrags in den Ordner Dupes. Ausgeschaltet behält sie dort ihren eigenen Dateinamen.</translation>
    </message>
    <message>
        <source>Limit subdirs to 650 MB</source>
        <translation>Unterordner auf 650 MB begrenzen</translation>
    </message>
    <message>
        <source>Not available: system folders are never split by size. This box is not stored.</source>
        <translation>Nicht verfügbar: Systemordner werden nie nach Größe aufgeteilt. Dieses Feld wird nicht gespeichert.</translation>
    </message>
    <message>
        <source>Copy files (don&apos;t move)</source>
        <translation>Dateien kopieren (nicht verschieben)</translation>
    </message>
    <message>
        <source>Recognised files are copied into the system folder and the originals stay where they are. Off, they are moved.</source>
        <translation>Erkannte Dateien werden in den Systemordner kopiert, die Originale bleiben, wo sie sind. Ausgeschaltet werden sie verschoben.</translation>
    </message>
    <message>
        <source>MD5 (slow)</source>
        <translation>MD5 (langsam)</translation>
    </message>
    <message>
        <source>For databases that list MD5 checksums, files are matched by MD5 instead of by CRC32 and size. Every file is then read in full, which takes longer.</source>
        <translation>Bei Datenbanken mit MD5-Prüfsummen werden Dateien über MD5 statt über CRC32 und Größe zugeordnet. Jede Datei wird dann ganz gelesen, was länger dauert.</translation>
    </message>
    <message>
        <source>Recursive &amp;File search</source>
        <translation>&amp;Rekursive Dateisuche</translation>
    </message>
    <message>
        <source>Rename / Scan and Rebuild also look into the subfolders of the folder they work on.</source>
        <translation>„Umbenennen / Scannen“ und „Neu aufbauen“ sehen auch in den Unterordnern des bearbeiteten Ordners nach.</translation>
    </message>
    <message>
        <source>&amp;Inplace (don&apos;t move)</source>
        <translation>&amp;An Ort und Stelle (nicht verschieben)</translation>
    </message>
    <message>
        <source>A recognised file gets its standard name in its own folder instead of being moved into the system folder. Rebuilds are not affected.</source>
        <translation>Eine erkannte Datei erhält ihren Standardnamen in ihrem eigenen Ordner, statt in den Systemordner verschoben zu werden. Auf den Neuaufbau wirkt sich das nicht aus.</translation>
    </message>
    <message>
        <source>Romeo File Lengths</source>
        <translation>Romeo-Namenslängen</translation>
    </message>
    <message>
        <source>New names are cut to 128 characters, extension included; when a name is taken, a digit is put before the extension instead of leaving the file where it is.</source>
        <translation>Neue Namen werden auf 128 Zeichen gekürzt, einschließlich Erweiterung; ist ein Name vergeben, kommt eine Ziffer vor die Erweiterung, statt die Datei liegen zu lassen.</translation>
    </message>
    <message>
        <source>UI Options</source>
        <translation>Oberflächenoptionen</translation>
    </message>
    <message>
        <source>Show Screenshots</source>
        <translation>Screenshots anzeigen</translation>
    </message>
    <message>
        <source>The information pane shows the title and in-game screenshots of the selected entry (PNG files named after the entry).</source>
        <translation>Der Informationsbereich zeigt Titel- und Spielbild des gewählten Eintrags (PNG-Dateien, nach dem Eintrag benannt).</translation>
    </message>
    <message>
        <source>Logfile (karvo.log)</source>
        <translation>Logdatei (karvo.log)</translation>
    </message>
    <message>
        <source>Kept in Karvo.ini only: karvo.log is written as the Warnings level says, with this box on or off.</source>
        <translation>Wird nur in Karvo.ini gespeichert: karvo.log wird nach der Warnstufe geschrieben, ob dieses Feld an ist oder nicht.</translation>
    </message>
    <message>
        <source>Use Sounds</source>
        <translation>Klänge verwenden</translation>
    </message>
    <message>
        <source>Kept in Karvo.ini only: Karvo plays no sounds.</source>
        <translation>Wird nur in Karvo.ini gespeichert: Karvo spielt keine Klänge.</translation>
    </message>
    <message>
        <source>Make Lists</source>
        <translation>Listen erstellen</translation>
    </message>
    <message>
        <source>Karvo remembers which files you have: a system&apos;s saved have list is read when the system loads, and its have and miss lists in Reports/ are written again when another system is chosen. (A run always writes them.)</source>
        <translation>Karvo merkt sich, welche Dateien Sie haben: Die gespeicherte Habe-Liste eines Systems wird beim Laden gelesen, und seine Habe- und Fehllisten in Reports/ werden neu geschrieben, wenn ein anderes System gewählt wird. (Ein Lauf schreibt sie immer.)</translation>
    </message>
    <message>
        <source>&amp;Progress Bar</source>
        <translation>&amp;Fortschrittsanzeige</translation>
    </message>
    <message>
        <source>Count the files before a run starts and show how far it has got in a progress window.</source>
        <translation>Vor einem Lauf die Dateien zählen und in einem Fortschrittsfenster zeigen, wie weit er ist.</translation>
    </message>
    <message>
        <source>Warnings:</source>
        <translation>Warnstufe:</translation>
    </message>
    <message>
        <source>How much karvo.log records, from 0 (only error messages) to 5 (everything): 1 adds files that could not be moved, 2 duplicates, 3 every file renamed and every unknown file, 4 notes such as the lists written.</source>
        <translation>Wie viel karvo.log aufzeichnet, von 0 (nur Fehlermeldungen) bis 5 (alles): 1 dazu Dateien, die nicht verschoben werden konnten, 2 Duplikate, 3 jede umbenannte und jede unbekannte Datei, 4 Hinweise wie die geschriebenen Listen.</translation>
    </message>
    <message>
        <source>LORIC Standard</source>
        <translation>LORIC-Standard</translation>
    </message>
    <message>
        <source>Game Name</source>
        <translation>Spielname</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Eigenes Format</translation>
    </message>
    <message>
        <source>The style of the standard names files get. LORIC Standard: the full name with every field and tag. Game Name: the title, version, flag tags, part and genre only. Custom: the name format of the NameFmt key in Karvo.ini.</source>
        <translation>Die Art der Standardnamen, die Dateien erhalten. LORIC-Standard: der volle Name mit jedem Feld und jeder Markierung. Spielname: nur Titel, Version, Flag-Markierungen, Teil und Genre. Eigenes Format: das Namensformat des Schlüssels NameFmt in Karvo.ini.</translation>
    </message>
    <message>
        <source>Rename files:</source>
        <translation>Dateien umbenennen:</translation>
    </message>
    <message>
        <source>Do not change</source>
        <translation>Nicht ändern</translation>
    </message>
    <message>
        <source>Full name</source>
        <translation>Voller Name</translation>
    </message>
    <message>
        <source>Short names (8.1)</source>
        <translation>Kurze Namen (8.1)</translation>
    </message>
    <message>
        <source>What a rebuild calls the files it gathers into a set&apos;s zip archive. Do not change: the names they had. Full name: the entry&apos;s standard name with the database file&apos;s extension. Short names (8.1): the file names the database lists.</source>
        <translation>Wie ein Neuaufbau die Dateien benennt, die er im Zip-Archiv eines Sets sammelt. Nicht ändern: die Namen, die sie hatten. Voller Name: der Standardname des Eintrags mit der Erweiterung der Datenbankdatei. Kurze Namen (8.1): die Dateinamen, die die Datenbank nennt.</translation>
    </message>
    <message>
        <source>Rename inside zips when rebuilding:</source>
        <translation>Beim Neuaufbau in Zips umbenennen:</translation>
    </message>
    <message>
        <source>ClrMame</source>
        <translation>ClrMame</translation>
    </message>
    <message>
        <source>RomCenter</source>
        <translation>RomCenter</translation>
    </message>
    <message>
        <source>Karvo</source>
        <translation>Karvo</translation>
    </message>
    <message>
        <source>How a file&apos;s contents are read before its checksums are compared. ClrMame: the bytes as they are. RomCenter: gzip files are opened and copier headers left out where the database asks for it. Karvo: DMS and MSA disk images are decoded as well (gzip files are taken as they are).</source>
        <translation>Wie der Inhalt einer Datei gelesen wird, bevor ihre Prüfsummen verglichen werden. ClrMame: die Bytes, wie sie sind. RomCenter: gzip-Dateien werden geöffnet und Kopierer-Header weggelassen, wo die Datenbank es verlangt. Karvo: zusätzlich werden DMS- und MSA-Diskettenabbilder entpackt (gzip-Dateien werden genommen, wie sie sind).</translation>
    </message>
    <message>
        <source>File conversion compatibility</source>
        <translation>Kompatibilität der Dateiumwandlung</translation>
    </message>
    <message>
        <source>&amp;Base Dir:</source>
        <translation>&amp;Basisordner:</translation>
    </message>
    <message>
        <source>Where the files of each system go, for every system without a folder of its own (Database Properties): %t is the home folder, %m the manufacturer, %s the system name, %v the database version.</source>
        <translation>Wohin die Dateien jedes Systems kommen, für jedes System ohne eigenen Ordner (Datenbankeigenschaften): %t ist der Heimatordner, %m der Hersteller, %s der Systemname, %v die Datenbankversion.</translation>
    </message>
    <message>
        <source>Incoming File Dir:</source>
        <translation>Eingangsordner:</translation>
    </message>
    <message>
        <source>The folder of new files that Rename All and Rebuild All work on. Empty: the home folder.</source>
        <translation>Der Ordner mit neuen Dateien, den „Alle umbenennen“ und „Alle neu aufbauen“ bearbeiten. Leer: der Heimatordner.</translation>
    </message>
    <message>
        <source>Backup Dir</source>
        <translation>Sicherungsordner</translation>
    </message>
    <message>
        <source>Where a rebuild or a database update keeps the archives it replaces and the damaged ones it sets aside. The same codes as Base Dir (%t, %m, %s, %v).</source>
        <translation>Wo ein Neuaufbau oder eine Datenbankaktualisierung die ersetzten Archive und die beiseitegelegten beschädigten aufbewahrt. Dieselben Codes wie beim Basisordner (%t, %m, %s, %v).</translation>
    </message>
    <message>
        <source>Emu/Frontend options</source>
        <translation>Emulator-/Frontend-Optionen</translation>
    </message>
    <message>
        <source>The emulator that starts entries of systems without an emulator of their own. Its changes are kept even when this dialog is cancelled.</source>
        <translation>Der Emulator, der die Einträge von Systemen ohne eigenen Emulator startet. Seine Änderungen bleiben, auch wenn dieser Dialog abgebrochen wird.</translation>
    </message>
    <message>
        <source>0: only error messages</source>
        <translation>0: nur Fehlermeldungen</translation>
    </message>
    <message>
        <source>1: also files that could not be moved</source>
        <translation>1: auch Dateien, die nicht verschoben werden konnten</translation>
    </message>
    <message>
        <source>2: also duplicates</source>
        <translation>2: auch Duplikate</translation>
    </message>
    <message>
        <source>3: also every file renamed and every unknown file</source>
        <translation>3: auch jede umbenannte und jede unbekannte Datei</translation>
    </message>
    <message>
        <source>4: also notes such as the lists written</source>
        <translation>4: auch Hinweise wie die geschriebenen Listen</translation>
    </message>
    <message>
        <source>5: everything</source>
        <translation>5: alles</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings could not be written to %1.</source>
        <translation>Die Einstellungen konnten nicht nach %1 geschrieben werden.</translation>
    </message>
    <message>
        <source>Choose the folder in a folder dialog</source>
        <translation>Den Ordner in einem Ordnerdialog wählen</translation>
    </message>
</context>
</TS>
