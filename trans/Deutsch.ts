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
    <name>CMainFrame</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Status Bar</source>
        <translation>&amp;Statusleiste</translation>
    </message>
    <message>
        <source>&amp;Information Window</source>
        <translation>&amp;Informationsfenster</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Zeigen</translation>
    </message>
    <message>
        <source>&amp;Have</source>
        <translation>&amp;Vorhanden</translation>
    </message>
    <message>
        <source>&amp;Missing</source>
        <translation>&amp;Fehlend</translation>
    </message>
    <message>
        <source>Options...</source>
        <translation>&amp;Optionen...</translation>
    </message>
    <message>
        <source>&amp;Reset columns</source>
        <translation>Spalten&amp;breiten zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Extras</translation>
    </message>
    <message>
        <source>&amp;Rename / Scan (see Options)</source>
        <translation>&amp;Umbenennen / Scannen (siehe Optionen)</translation>
    </message>
    <message>
        <source>Re&amp;build sets</source>
        <translation>Sets neu auf&amp;bauen</translation>
    </message>
    <message>
        <source>Rename &amp;All</source>
        <translation>&amp;Alle umbenennen</translation>
    </message>
    <message>
        <source>R&amp;ebuild All</source>
        <translation>Alle &amp;neu aufbauen</translation>
    </message>
    <message>
        <source>&amp;Update Database</source>
        <translation>&amp;Datenbank aktualisieren</translation>
    </message>
    <message>
        <source>&amp;Check for new version</source>
        <translation>Nach neuer &amp;Version suchen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>&amp;Index</source>
        <translation>In&amp;dex</translation>
    </message>
    <message>
        <source>&amp;About Karvo...</source>
        <translation>&amp;Über Karvo...</translation>
    </message>
    <message>
        <source>&amp;Rename / Scan</source>
        <translation>&amp;Umbenennen / Scannen</translation>
    </message>
    <message>
        <source>Properties...</source>
        <translation>Eigenschaften...</translation>
    </message>
    <message>
        <source>&amp;Save as text...</source>
        <translation>Als &amp;Text speichern...</translation>
    </message>
    <message>
        <source>&amp;Email Database Maker</source>
        <translation>&amp;E-Mail an den Datenbankautor</translation>
    </message>
    <message>
        <source>&amp;Properties</source>
        <translation>&amp;Eigenschaften</translation>
    </message>
    <message>
        <source>&amp;Run</source>
        <translation>&amp;Ausführen</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Karvo 3.66&lt;/h3&gt;&lt;p&gt;A catalogue and collection manager for archived video-game and home-computer software images.&lt;/p&gt;&lt;p&gt;Built with zlib, libpng, expat and Qt %1.&lt;/p&gt;&lt;p&gt;Translations: the Karvo translators (Nederlands, Español, Deutsch, Francais).&lt;/p&gt;&lt;p&gt;Karvo is free software. It may have bugs: work on backup copies of your files. &lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Karvo 3.66&lt;/h3&gt;&lt;p&gt;Ein Katalog- und Sammlungsverwalter für archivierte Software-Abbilder von Videospielen und Heimcomputern.&lt;/p&gt;&lt;p&gt;Erstellt mit zlib, libpng, expat und Qt %1.&lt;/p&gt;&lt;p&gt;Übersetzungen: die Karvo-Übersetzer (Nederlands, Español, Deutsch, Francais).&lt;/p&gt;&lt;p&gt;Karvo ist freie Software. Sie kann Fehler haben: Arbeiten Sie mit Sicherungskopien Ihrer Dateien. &lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&amp;Alt</source>
        <translation>&amp;Alternativ</translation>
    </message>
    <message>
        <source>&amp;Bad</source>
        <translation>&amp;Fehlerhaft</translation>
    </message>
    <message>
        <source>&amp;Cracked</source>
        <translation>&amp;Gecrackt</translation>
    </message>
    <message>
        <source>&amp;Fixed</source>
        <translation>&amp;Repariert</translation>
    </message>
    <message>
        <source>&amp;Hacks</source>
        <translation>&amp;Hacks</translation>
    </message>
    <message>
        <source>&amp;Modified</source>
        <translation>&amp;Modifiziert</translation>
    </message>
    <message>
        <source>&amp;Trained</source>
        <translation>&amp;Trainer</translation>
    </message>
    <message>
        <source>T&amp;ranslations</source>
        <translation>Übe&amp;rsetzungen</translation>
    </message>
    <message>
        <source>&amp;Virus</source>
        <translation>&amp;Virus</translation>
    </message>
    <message>
        <source>&amp;Verified</source>
        <translation>Ge&amp;prüft</translation>
    </message>
    <message>
        <source>&amp;Overdump</source>
        <translation>&amp;Overdump</translation>
    </message>
    <message>
        <source>Pirates</source>
        <translation>Raubkopien</translation>
    </message>
    <message>
        <source>&amp;Underdump</source>
        <translation>&amp;Underdump</translation>
    </message>
    <message>
        <source>&amp;Copy Protected</source>
        <translation>&amp;Kopiergeschützt</translation>
    </message>
    <message>
        <source>&amp;Slowdown</source>
        <translation>Ver&amp;langsamt</translation>
    </message>
    <message>
        <source>&amp;Intro demos</source>
        <translation>&amp;Intro-Demos</translation>
    </message>
    <message>
        <source>Lar&amp;ge Icons</source>
        <translation>&amp;Große Symbole</translation>
    </message>
    <message>
        <source>S&amp;mall Icons</source>
        <translation>&amp;Kleine Symbole</translation>
    </message>
    <message>
        <source>&amp;List</source>
        <translation>&amp;Liste</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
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
    <name>QObject</name>
    <message>
        <source>About Karvo</source>
        <translation>Über Karvo</translation>
    </message>
</context>
<context>
    <name>RunController</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stopping after the file in hand...</source>
        <translation>Anhalten nach der gerade bearbeiteten Datei...</translation>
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
<context>
    <name>WindowString</name>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Systems: %u</source>
        <translation>Systeme: %u</translation>
    </message>
    <message>
        <source>Entries: %u</source>
        <translation>Einträge: %u</translation>
    </message>
    <message>
        <source>Entries Displayed: %u</source>
        <translation>Angezeigte Einträge: %u</translation>
    </message>
    <message>
        <source>%u files saved to %s</source>
        <translation>%u Dateien gespeichert in %s</translation>
    </message>
    <message>
        <source>No database is loaded!  Open one of the folders on the left and select a system.</source>
        <translation>Keine Datenbank geladen!  Öffnen Sie links einen der Ordner und wählen Sie ein System.</translation>
    </message>
    <message>
        <source>KARVO can detect duplicate files and move them into a &apos;dupes&apos; dir.  Do you want KARVO to remember which files you have?  Pressing &apos;NO&apos; will empty your &apos;have&apos; list and will only move files into the &apos;dupes&apos; dir if you actually have two of them.</source>
        <translation>KARVO kann doppelte Dateien erkennen und in einen Ordner &apos;dupes&apos; verschieben.  Soll KARVO sich merken, welche Dateien Sie haben?  Mit &apos;NEIN&apos; wird Ihre Habe-Liste geleert, und Dateien kommen nur dann in den Ordner &apos;dupes&apos;, wenn Sie wirklich zwei davon haben.</translation>
    </message>
    <message>
        <source>Whoever made this datfile did not include his name!</source>
        <translation>Wer diese Dat-Datei gemacht hat, hat seinen Namen nicht eingetragen!</translation>
    </message>
    <message>
        <source>There is no default e-mail application!</source>
        <translation>Es gibt kein Standard-E-Mail-Programm!</translation>
    </message>
    <message>
        <source>Author: %s [v %s]</source>
        <translation>Autor: %s [v %s]</translation>
    </message>
    <message>
        <source>Please select the Database Update file to use.</source>
        <translation>Bitte wählen Sie die zu verwendende Datenbank-Aktualisierungsdatei.</translation>
    </message>
    <message>
        <source>INI file contains an invalid language, using default language setting!</source>
        <translation>Die INI-Datei enthält eine ungültige Sprache, die Standardsprache wird verwendet!</translation>
    </message>
    <message>
        <source>New version available : %s</source>
        <translation>Neue Version verfügbar: %s</translation>
    </message>
    <message>
        <source>Cannot connect to LORIC site, try again later!</source>
        <translation>Keine Verbindung zur LORIC-Seite, versuchen Sie es später noch einmal!</translation>
    </message>
    <message>
        <source>&amp;Run &quot;%s&quot; in emulator</source>
        <translation>„%s“ im Emulator &amp;ausführen</translation>
    </message>
    <message>
        <source>Missing files</source>
        <translation>Fehlende Dateien</translation>
    </message>
    <message>
        <source>No Emulator</source>
        <translation>Kein Emulator</translation>
    </message>
    <message>
        <source>Database file missing!  Get karvo.kdb!</source>
        <translation>Datenbankdatei fehlt!  Besorgen Sie karvo.kdb!</translation>
    </message>
    <message>
        <source>Something went wrong!  Sorry.</source>
        <translation>Etwas ist schiefgegangen!  Entschuldigung.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Verbinden...</translation>
    </message>
    <message>
        <source>No new version</source>
        <translation>Keine neue Version</translation>
    </message>
    <message>
        <source>Karvo DB Updates (*.udb)</source>
        <translation>Karvo-Datenbankaktualisierungen (*.udb)</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>Textdateien (*.txt)</translation>
    </message>
    <message>
        <source>Karvo - %s %s</source>
        <translation>Karvo - %s %s</translation>
    </message>
    <message>
        <source>Filter names</source>
        <translation>Namen filtern</translation>
    </message>
    <message>
        <source>%u of %u files</source>
        <translation>%u von %u Dateien</translation>
    </message>
    <message>
        <source>%s stopped: %u files handled, %u not looked at.</source>
        <translation>%s angehalten: %u Dateien bearbeitet, %u nicht angesehen.</translation>
    </message>
    <message>
        <source>%s: %u files handled.</source>
        <translation>%s: %u Dateien bearbeitet.</translation>
    </message>
    <message>
        <source>%s of %s ...</source>
        <translation>%s von %s ...</translation>
    </message>
    <message>
        <source>%u of %u update files merged into karvo.kdb</source>
        <translation>%u von %u Aktualisierungsdateien in karvo.kdb übernommen</translation>
    </message>
    <message>
        <source>Cannot write %s: %s</source>
        <translation>%s kann nicht geschrieben werden: %s</translation>
    </message>
    <message>
        <source>Quit.  Stop.  Halt.  Leave.  Hasta la siesta.  Adidas.  Say yer Nora.  A river dirt-cheap.</source>
        <translation>Beenden.  Stopp.  Halt.  Tschüss.  Hasta la siesta.  Servus.  Ade.  Auf Nimmerwiedersehen.</translation>
    </message>
    <message>
        <source>Show or hide the status bar</source>
        <translation>Die Statusleiste ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Show or hide the information window</source>
        <translation>Das Informationsfenster ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Display items by using large icons</source>
        <translation>Elemente mit großen Symbolen anzeigen</translation>
    </message>
    <message>
        <source>Display items by using small icons</source>
        <translation>Elemente mit kleinen Symbolen anzeigen</translation>
    </message>
    <message>
        <source>Display items in a list</source>
        <translation>Elemente in einer Liste anzeigen</translation>
    </message>
    <message>
        <source>Display detailed information about each item in the window</source>
        <translation>Ausführliche Angaben zu jedem Element im Fenster anzeigen</translation>
    </message>
    <message>
        <source>Change the options of Karvo</source>
        <translation>Die Optionen von Karvo ändern</translation>
    </message>
    <message>
        <source>Change the frontend options (emulator) of Karvo</source>
        <translation>Die Frontend-Optionen (Emulator) von Karvo ändern</translation>
    </message>
    <message>
        <source>Give the columns of the list their first widths</source>
        <translation>Den Spalten der Liste ihre ursprüngliche Breite geben</translation>
    </message>
    <message>
        <source>Rename or scan the files of a folder against the selected system</source>
        <translation>Die Dateien eines Ordners gegen das gewählte System umbenennen oder scannen</translation>
    </message>
    <message>
        <source>Gather the files of each set into one zip archive</source>
        <translation>Die Dateien jedes Sets in einem Zip-Archiv sammeln</translation>
    </message>
    <message>
        <source>Rename the incoming folder against every system</source>
        <translation>Den Eingangsordner gegen jedes System umbenennen</translation>
    </message>
    <message>
        <source>Rebuild the sets of the incoming folder against every system</source>
        <translation>Die Sets des Eingangsordners gegen jedes System neu aufbauen</translation>
    </message>
    <message>
        <source>Merge database update files into karvo.kdb</source>
        <translation>Datenbank-Aktualisierungsdateien in karvo.kdb übernehmen</translation>
    </message>
    <message>
        <source>Ask the Karvo site whether a newer version is out</source>
        <translation>Auf der Karvo-Seite nachfragen, ob eine neuere Version erschienen ist</translation>
    </message>
    <message>
        <source>List Help topics</source>
        <translation>Hilfethemen anzeigen</translation>
    </message>
    <message>
        <source>Show the index of the Help topics</source>
        <translation>Den Index der Hilfethemen anzeigen</translation>
    </message>
    <message>
        <source>Display program information, version number and copyright</source>
        <translation>Programminformation, Versionsnummer und Copyright anzeigen</translation>
    </message>
    <message>
        <source>Display more information about the selected database</source>
        <translation>Mehr Angaben zur gewählten Datenbank anzeigen</translation>
    </message>
    <message>
        <source>Save a text-formatted list of all files in the database</source>
        <translation>Eine Textliste aller Dateien der Datenbank speichern</translation>
    </message>
    <message>
        <source>Starts your default e-mail program</source>
        <translation>Startet Ihr Standard-E-Mail-Programm</translation>
    </message>
    <message>
        <source>Properties of the selected entry</source>
        <translation>Eigenschaften des gewählten Eintrags</translation>
    </message>
    <message>
        <source>Hide or show alternate files</source>
        <translation>Alternative Dateien aus- oder einblenden</translation>
    </message>
    <message>
        <source>Hide or show known bad files</source>
        <translation>Bekannte fehlerhafte Dateien aus- oder einblenden</translation>
    </message>
    <message>
        <source>Hide or show cracked files</source>
        <translation>Gecrackte Dateien aus- oder einblenden</translation>
    </message>
    <message>
        <source>Hide or Show files fixed to run on an emulator</source>
        <translation>Dateien aus- oder einblenden, die für einen Emulator angepasst wurden</translation>
    </message>
    <message>
        <source>Hide or show hacked files</source>
        <translation>Gehackte Dateien aus- oder einblenden</translation>
    </message>
    <message>
        <source>Hide or show modified files</source>
        <translation>Veränderte Dateien aus- oder einblenden</translation>
    </message>
    <message>
        <source>Hide or show files  with additional &apos;cheat&apos; code</source>
        <translation>Dateien mit zusätzlichem &apos;Cheat&apos;-Code aus- oder einblenden</translation>
    </message>
    <message>
        <source>Hide or show unofficial translations (fan-trans)</source>
        <translation>Inoffizielle Übersetzungen (Fan-Übersetzungen) aus- oder einblenden</translation>
    </message>
    <message>
        <source>Hide or show files verified by redumping or recopying</source>
        <translation>Dateien aus- oder einblenden, die durch erneutes Auslesen oder Kopieren geprüft wurden</translation>
    </message>
    <message>
        <source>Hide or show verified files</source>
        <translation>Geprüfte Dateien aus- oder einblenden</translation>
    </message>
    <message>
        <source>Hide or show overdumped files</source>
        <translation>Überlange Abbilder (Overdumps) aus- oder einblenden</translation>
    </message>
    <message>
        <source>Hide or show pirated files</source>
        <translation>Raubkopien aus- oder einblenden</translation>
    </message>
    <message>
        <source>Hide or show files which are not yet renamed (ZZZ_UNK...)</source>
        <translation>Noch nicht umbenannte Dateien aus- oder einblenden (ZZZ_UNK...)</translation>
    </message>
    <message>
        <source>Copy protected files</source>
        <translation>Kopiergeschützte Dateien</translation>
    </message>
    <message>
        <source>Files that run with slowdown</source>
        <translation>Dateien, die verlangsamt laufen</translation>
    </message>
    <message>
        <source>Files with intro demos</source>
        <translation>Dateien mit Intro-Demos</translation>
    </message>
    <message>
        <source>Hide or show entries with files missing</source>
        <translation>Einträge mit fehlenden Dateien aus- oder einblenden</translation>
    </message>
    <message>
        <source>Hide or show entries of which you have every file</source>
        <translation>Einträge aus- oder einblenden, deren Dateien Sie alle haben</translation>
    </message>
    <message>
        <source>Start the emulator on the selected entry</source>
        <translation>Den Emulator mit dem gewählten Eintrag starten</translation>
    </message>
</context>
</TS>
