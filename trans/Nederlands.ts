<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl">
<context>
    <name>CDatabasePropertiesDlg</name>
    <message>
        <source>Database Properties</source>
        <translation>Database-eigenschappen</translation>
    </message>
    <message numerus="yes">
        <source>%n entries</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
    <message>
        <source>Author: %1 [v %2]</source>
        <translation>Auteur: %1 [v %2]</translation>
    </message>
    <message>
        <source>System folder:</source>
        <translation>Systeemmap:</translation>
    </message>
    <message>
        <source>Where this system&apos;s files go. OK keeps this folder for the system in Karvo.ini (unless it is the Base Dir of the Options exactly), so it no longer follows the Base Dir.</source>
        <translation>Hier komen de bestanden van dit systeem. OK legt deze map voor het systeem vast in Karvo.ini (tenzij ze precies de basismap van de opties is), zodat ze de basismap niet meer volgt.</translation>
    </message>
    <message>
        <source>&amp;Emu Options</source>
        <translation>&amp;Emulatoropties</translation>
    </message>
    <message>
        <source>The emulator that starts this system&apos;s entries. Written to Karvo.ini when that dialog is confirmed, even if this one is then cancelled.</source>
        <translation>De emulator die de items van dit systeem start. Wordt in Karvo.ini geschreven zodra dat venster wordt bevestigd, ook als dit venster daarna wordt geannuleerd.</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuleren</translation>
    </message>
    <message>
        <source>No database is loaded!  Open one of the folders on the left and select a system.</source>
        <translation>Er is geen database geladen!  Open links een van de mappen en kies een systeem.</translation>
    </message>
</context>
<context>
    <name>CFrontendOptionsDlg</name>
    <message>
        <source>Frontend Options</source>
        <translation>Frontend-opties</translation>
    </message>
    <message>
        <source>&amp;Full Path to emulator:</source>
        <translation>&amp;Volledig pad naar de emulator:</translation>
    </message>
    <message>
        <source>The emulator program that the entry list&apos;s Run command starts a complete entry with. Left empty, entries cannot be run.</source>
        <translation>Het emulatorprogramma waarmee de opdracht Uitvoeren van de lijst een volledig item start. Leeg gelaten kunnen items niet worden uitgevoerd.</translation>
    </message>
    <message>
        <source>Choose the emulator program in a file dialog.</source>
        <translation>Kies het emulatorprogramma in een bestandsvenster.</translation>
    </message>
    <message>
        <source>&amp;Change to emulator dir before running</source>
        <translation>Vóór het starten naar de emulator&amp;map gaan</translation>
    </message>
    <message>
        <source>Not available: the emulator always starts in the home folder. This box is not stored.</source>
        <translation>Niet beschikbaar: de emulator start altijd in de thuismap. Dit vakje wordt niet bewaard.</translation>
    </message>
    <message>
        <source>&amp;Option String (Ex: -mouse -joy)</source>
        <translation>&amp;Optiestring (bijv. -mouse -joy)</translation>
    </message>
    <message>
        <source>Extra words put on the emulator&apos;s command line after the file to run, split as a shell would split them (quotes keep blanks).</source>
        <translation>Extra woorden op de opdrachtregel van de emulator, na het te starten bestand, gesplitst zoals een shell dat doet (aanhalingstekens houden spaties bij elkaar).</translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>Information</source>
        <translation>Informatie</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Bestand</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Afsluiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>Beel&amp;d</translation>
    </message>
    <message>
        <source>&amp;Status Bar</source>
        <translation>&amp;Statusbalk</translation>
    </message>
    <message>
        <source>&amp;Information Window</source>
        <translation>&amp;Informatievenster</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Tonen</translation>
    </message>
    <message>
        <source>&amp;Have</source>
        <translation>&amp;Aanwezig</translation>
    </message>
    <message>
        <source>&amp;Missing</source>
        <translation>O&amp;ntbrekend</translation>
    </message>
    <message>
        <source>Options...</source>
        <translation>&amp;Opties...</translation>
    </message>
    <message>
        <source>&amp;Reset columns</source>
        <translation>Kolommen &amp;herstellen</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>E&amp;xtra</translation>
    </message>
    <message>
        <source>&amp;Rename / Scan (see Options)</source>
        <translation>&amp;Hernoemen / Scannen (zie Opties)</translation>
    </message>
    <message>
        <source>Re&amp;build sets</source>
        <translation>Sets opnieuw op&amp;bouwen</translation>
    </message>
    <message>
        <source>Rename &amp;All</source>
        <translation>&amp;Alles hernoemen</translation>
    </message>
    <message>
        <source>R&amp;ebuild All</source>
        <translation>Alles opnieuw &amp;opbouwen</translation>
    </message>
    <message>
        <source>&amp;Update Database</source>
        <translation>&amp;Database bijwerken</translation>
    </message>
    <message>
        <source>&amp;Check for new version</source>
        <translation>Op nieuwe &amp;versie controleren</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhoud</translation>
    </message>
    <message>
        <source>&amp;Index</source>
        <translation>In&amp;dex</translation>
    </message>
    <message>
        <source>&amp;About Karvo...</source>
        <translation>&amp;Over Karvo...</translation>
    </message>
    <message>
        <source>&amp;Rename / Scan</source>
        <translation>&amp;Hernoemen / Scannen</translation>
    </message>
    <message>
        <source>Properties...</source>
        <translation>Eigenschappen...</translation>
    </message>
    <message>
        <source>&amp;Save as text...</source>
        <translation>Opslaan als &amp;tekst...</translation>
    </message>
    <message>
        <source>&amp;Email Database Maker</source>
        <translation>&amp;E-mail aan de databasemaker</translation>
    </message>
    <message>
        <source>&amp;Properties</source>
        <translation>&amp;Eigenschappen</translation>
    </message>
    <message>
        <source>&amp;Run</source>
        <translation>&amp;Uitvoeren</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Karvo 3.66&lt;/h3&gt;&lt;p&gt;A catalogue and collection manager for archived video-game and home-computer software images.&lt;/p&gt;&lt;p&gt;Built with zlib, libpng, expat and Qt %1.&lt;/p&gt;&lt;p&gt;Translations: the Karvo translators (Nederlands, Español, Deutsch, Francais).&lt;/p&gt;&lt;p&gt;Karvo is free software. It may have bugs: work on backup copies of your files. &lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Karvo 3.66&lt;/h3&gt;&lt;p&gt;Een catalogus- en collectiebeheerder voor gearchiveerde software-images van videospellen en thuiscomputers.&lt;/p&gt;&lt;p&gt;Gebouwd met zlib, libpng, expat en Qt %1.&lt;/p&gt;&lt;p&gt;Vertalingen: de Karvo-vertalers (Nederlands, Español, Deutsch, Francais).&lt;/p&gt;&lt;p&gt;Karvo is vrije software. Er kunnen fouten in zitten: werk met reservekopieën van uw bestanden. &lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&amp;Alt</source>
        <translation>&amp;Alternatief</translation>
    </message>
    <message>
        <source>&amp;Bad</source>
        <translation>&amp;Slecht</translation>
    </message>
    <message>
        <source>&amp;Cracked</source>
        <translation>&amp;Gekraakt</translation>
    </message>
    <message>
        <source>&amp;Fixed</source>
        <translation>Ge&amp;repareerd</translation>
    </message>
    <message>
        <source>&amp;Hacks</source>
        <translation>&amp;Hacks</translation>
    </message>
    <message>
        <source>&amp;Modified</source>
        <translation>Ge&amp;wijzigd</translation>
    </message>
    <message>
        <source>&amp;Trained</source>
        <translation>&amp;Trainers</translation>
    </message>
    <message>
        <source>T&amp;ranslations</source>
        <translation>&amp;Vertalingen</translation>
    </message>
    <message>
        <source>&amp;Virus</source>
        <translation>V&amp;irus</translation>
    </message>
    <message>
        <source>&amp;Verified</source>
        <translation>Geveri&amp;fieerd</translation>
    </message>
    <message>
        <source>&amp;Overdump</source>
        <translation>&amp;Overdump</translation>
    </message>
    <message>
        <source>Pirates</source>
        <translation>Illegale kopieën</translation>
    </message>
    <message>
        <source>&amp;Underdump</source>
        <translation>&amp;Underdump</translation>
    </message>
    <message>
        <source>&amp;Copy Protected</source>
        <translation>&amp;Kopieerbeveiligd</translation>
    </message>
    <message>
        <source>&amp;Slowdown</source>
        <translation>Ve&amp;rtraagd</translation>
    </message>
    <message>
        <source>&amp;Intro demos</source>
        <translation>I&amp;ntro-demo&apos;s</translation>
    </message>
    <message>
        <source>Lar&amp;ge Icons</source>
        <translation>&amp;Grote pictogrammen</translation>
    </message>
    <message>
        <source>S&amp;mall Icons</source>
        <translation>&amp;Kleine pictogrammen</translation>
    </message>
    <message>
        <source>&amp;List</source>
        <translation>&amp;Lijst</translation>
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
        <translation>KARVO-opties</translation>
    </message>
    <message>
        <source>Core Options</source>
        <translation>Kernopties</translation>
    </message>
    <message>
        <source>Scan &amp;Renames games</source>
        <translation>Scan &amp;hernoemt spellen</translation>
    </message>
    <message>
        <source>Rename / Scan moves (or copies) every recognised file into its system folder under the entry&apos;s standard name. Off, a run only scans: it records which files you have and changes nothing on disk.</source>
        <translation>Hernoemen / Scannen verplaatst (of kopieert) elk herkend bestand naar zijn systeemmap onder de standaardnaam van het item. Uit: een run scant alleen; hij onthoudt welke bestanden u hebt en verandert niets op de schijf.</translation>
    </message>
    <message>
        <source>Scan renames &amp;Dupes</source>
        <translation>Scan hernoemt &amp;dubbele</translation>
    </message>
    <message>
        <source>A second copy of a file you already have goes into the Dupes folder under the entry&apos;s standard name. Off, it keeps its own file name there.</source>
        <translation>Een tweede kopie van een bestand dat u al hebt gaat naar de map Dupes onder de standaardnaam van het item. Uit: het houdt daar zijn eigen bestandsnaam.</translation>
    </message>
    <message>
        <source>Limit subdirs to 650 MB</source>
        <translation>Submappen beperken tot 650 MB</translation>
    </message>
    <message>
        <source>Not available: system folders are never split by size. This box is not stored.</source>
        <translation>Niet beschikbaar: systeemmappen worden nooit op grootte gesplitst. Dit vakje wordt niet bewaard.</translation>
    </message>
    <message>
        <source>Copy files (don&apos;t move)</source>
        <translation>Bestanden kopiëren (niet verplaatsen)</translation>
    </message>
    <message>
        <source>Recognised files are copied into the system folder and the originals stay where they are. Off, they are moved.</source>
        <translation>Herkende bestanden worden naar de systeemmap gekopieerd en de originelen blijven waar ze zijn. Uit: ze worden verplaatst.</translation>
    </message>
    <message>
        <source>MD5 (slow)</source>
        <translation>MD5 (traag)</translation>
    </message>
    <message>
        <source>For databases that list MD5 checksums, files are matched by MD5 instead of by CRC32 and size. Every file is then read in full, which takes longer.</source>
        <translation>Bij databases met MD5-controlesommen worden bestanden op MD5 vergeleken in plaats van op CRC32 en grootte. Elk bestand wordt dan helemaal gelezen, wat langer duurt.</translation>
    </message>
    <message>
        <source>Recursive &amp;File search</source>
        <translation>&amp;Recursief bestanden zoeken</translation>
    </message>
    <message>
        <source>Rename / Scan and Rebuild also look into the subfolders of the folder they work on.</source>
        <translation>Hernoemen / Scannen en Opnieuw opbouwen kijken ook in de submappen van de map waarin ze werken.</translation>
    </message>
    <message>
        <source>&amp;Inplace (don&apos;t move)</source>
        <translation>&amp;Ter plaatse (niet verplaatsen)</translation>
    </message>
    <message>
        <source>A recognised file gets its standard name in its own folder instead of being moved into the system folder. Rebuilds are not affected.</source>
        <translation>Een herkend bestand krijgt zijn standaardnaam in zijn eigen map in plaats van naar de systeemmap te worden verplaatst. Opnieuw opbouwen verandert hierdoor niet.</translation>
    </message>
    <message>
        <source>Romeo File Lengths</source>
        <translation>Romeo-naamlengtes</translation>
    </message>
    <message>
        <source>New names are cut to 128 characters, extension included; when a name is taken, a digit is put before the extension instead of leaving the file where it is.</source>
        <translation>Nieuwe namen worden ingekort tot 128 tekens, extensie inbegrepen; is een naam bezet, dan komt er een cijfer vóór de extensie in plaats van dat het bestand blijft staan.</translation>
    </message>
    <message>
        <source>UI Options</source>
        <translation>Weergaveopties</translation>
    </message>
    <message>
        <source>Show Screenshots</source>
        <translation>Schermafbeeldingen tonen</translation>
    </message>
    <message>
        <source>The information pane shows the title and in-game screenshots of the selected entry (PNG files named after the entry).</source>
        <translation>Het informatievenster toont de titel- en spelschermafbeelding van het gekozen item (PNG-bestanden genoemd naar het item).</translation>
    </message>
    <message>
        <source>Logfile (karvo.log)</source>
        <translation>Logbestand (karvo.log)</translation>
    </message>
    <message>
        <source>Kept in Karvo.ini only: karvo.log is written as the Warnings level says, with this box on or off.</source>
        <translation>Alleen in Karvo.ini bewaard: karvo.log wordt geschreven zoals het waarschuwingsniveau zegt, met dit vakje aan of uit.</translation>
    </message>
    <message>
        <source>Use Sounds</source>
        <translation>Geluiden gebruiken</translation>
    </message>
    <message>
        <source>Kept in Karvo.ini only: Karvo plays no sounds.</source>
        <translation>Alleen in Karvo.ini bewaard: Karvo speelt geen geluiden.</translation>
    </message>
    <message>
        <source>Make Lists</source>
        <translation>Lijsten maken</translation>
    </message>
    <message>
        <source>Karvo remembers which files you have: a system&apos;s saved have list is read when the system loads, and its have and miss lists in Reports/ are written again when another system is chosen. (A run always writes them.)</source>
        <translation>Karvo onthoudt welke bestanden u hebt: de bewaarde heb-lijst van een systeem wordt gelezen als het systeem laadt, en zijn heb- en mislijsten in Reports/ worden opnieuw geschreven als een ander systeem wordt gekozen. (Een run schrijft ze altijd.)</translation>
    </message>
    <message>
        <source>&amp;Progress Bar</source>
        <translation>&amp;Voortgangsbalk</translation>
    </message>
    <message>
        <source>Count the files before a run starts and show how far it has got in a progress window.</source>
        <translation>Tel de bestanden voordat een run begint en toon in een voortgangsvenster hoe ver hij is.</translation>
    </message>
    <message>
        <source>Warnings:</source>
        <translation>Waarschuwingen:</translation>
    </message>
    <message>
        <source>How much karvo.log records, from 0 (only error messages) to 5 (everything): 1 adds files that could not be moved, 2 duplicates, 3 every file renamed and every unknown file, 4 notes such as the lists written.</source>
        <translation>Hoeveel karvo.log vastlegt, van 0 (alleen foutmeldingen) tot 5 (alles): 1 voegt bestanden toe die niet verplaatst konden worden, 2 dubbele, 3 elk hernoemd en elk onbekend bestand, 4 notities zoals de geschreven lijsten.</translation>
    </message>
    <message>
        <source>LORIC Standard</source>
        <translation>LORIC-standaard</translation>
    </message>
    <message>
        <source>Game Name</source>
        <translation>Spelnaam</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Aangepast</translation>
    </message>
    <message>
        <source>The style of the standard names files get. LORIC Standard: the full name with every field and tag. Game Name: the title, version, flag tags, part and genre only. Custom: the name format of the NameFmt key in Karvo.ini.</source>
        <translation>De stijl van de standaardnamen die bestanden krijgen. LORIC-standaard: de volledige naam met elk veld en elke tag. Spelnaam: alleen titel, versie, vlagtags, deel en genre. Aangepast: het naamformaat van de sleutel NameFmt in Karvo.ini.</translation>
    </message>
    <message>
        <source>Rename files:</source>
        <translation>Bestanden hernoemen:</translation>
    </message>
    <message>
        <source>Do not change</source>
        <translation>Niet wijzigen</translation>
    </message>
    <message>
        <source>Full name</source>
        <translation>Volledige naam</translation>
    </message>
    <message>
        <source>Short names (8.1)</source>
        <translation>Korte namen (8.1)</translation>
    </message>
    <message>
        <source>What a rebuild calls the files it gathers into a set&apos;s zip archive. Do not change: the names they had. Full name: the entry&apos;s standard name with the database file&apos;s extension. Short names (8.1): the file names the database lists.</source>
        <translation>Hoe een heropbouw de bestanden noemt die hij in het zip-archief van een set verzamelt. Niet wijzigen: de namen die ze hadden. Volledige naam: de standaardnaam van het item met de extensie van het databasebestand. Korte namen (8.1): de bestandsnamen die de database noemt.</translation>
    </message>
    <message>
        <source>Rename inside zips when rebuilding:</source>
        <translation>Binnen zips hernoemen bij opnieuw opbouwen:</translation>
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
        <translation>Hoe de inhoud van een bestand wordt gelezen voordat de controlesommen worden vergeleken. ClrMame: de bytes zoals ze zijn. RomCenter: gzip-bestanden worden geopend en kopieerkoppen weggelaten waar de database dat vraagt. Karvo: ook DMS- en MSA-schijfkopieën worden gedecodeerd (gzip-bestanden worden genomen zoals ze zijn).</translation>
    </message>
    <message>
        <source>File conversion compatibility</source>
        <translation>Compatibiliteit van bestandsconversie</translation>
    </message>
    <message>
        <source>&amp;Base Dir:</source>
        <translation>&amp;Basismap:</translation>
    </message>
    <message>
        <source>Where the files of each system go, for every system without a folder of its own (Database Properties): %t is the home folder, %m the manufacturer, %s the system name, %v the database version.</source>
        <translation>Waar de bestanden van elk systeem heen gaan, voor elk systeem zonder eigen map (Database-eigenschappen): %t is de thuismap, %m de fabrikant, %s de systeemnaam, %v de databaseversie.</translation>
    </message>
    <message>
        <source>Incoming File Dir:</source>
        <translation>Map met nieuwe bestanden:</translation>
    </message>
    <message>
        <source>The folder of new files that Rename All and Rebuild All work on. Empty: the home folder.</source>
        <translation>De map met nieuwe bestanden waarin Alles hernoemen en Alles opnieuw opbouwen werken. Leeg: de thuismap.</translation>
    </message>
    <message>
        <source>Backup Dir</source>
        <translation>Reservekopiemap</translation>
    </message>
    <message>
        <source>Where a rebuild or a database update keeps the archives it replaces and the damaged ones it sets aside. The same codes as Base Dir (%t, %m, %s, %v).</source>
        <translation>Waar een heropbouw of een database-update de archieven bewaart die hij vervangt en de beschadigde die hij opzijlegt. Dezelfde codes als bij de basismap (%t, %m, %s, %v).</translation>
    </message>
    <message>
        <source>Emu/Frontend options</source>
        <translation>Emulator-/frontendopties</translation>
    </message>
    <message>
        <source>The emulator that starts entries of systems without an emulator of their own. Its changes are kept even when this dialog is cancelled.</source>
        <translation>De emulator die items start van systemen zonder eigen emulator. Zijn wijzigingen blijven, ook als dit venster wordt geannuleerd.</translation>
    </message>
    <message>
        <source>0: only error messages</source>
        <translation>0: alleen foutmeldingen</translation>
    </message>
    <message>
        <source>1: also files that could not be moved</source>
        <translation>1: ook bestanden die niet verplaatst konden worden</translation>
    </message>
    <message>
        <source>2: also duplicates</source>
        <translation>2: ook dubbele</translation>
    </message>
    <message>
        <source>3: also every file renamed and every unknown file</source>
        <translation>3: ook elk hernoemd en elk onbekend bestand</translation>
    </message>
    <message>
        <source>4: also notes such as the lists written</source>
        <translation>4: ook notities zoals de geschreven lijsten</translation>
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
        <translation>Over Karvo</translation>
    </message>
</context>
<context>
    <name>RunController</name>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>Stopping after the file in hand...</source>
        <translation>Stoppen na het bestand dat nu wordt behandeld...</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings could not be written to %1.</source>
        <translation>De instellingen konden niet naar %1 worden geschreven.</translation>
    </message>
    <message>
        <source>Choose the folder in a folder dialog</source>
        <translation>Kies de map in een mapvenster</translation>
    </message>
</context>
<context>
    <name>WindowString</name>
    <message>
        <source>Ready</source>
        <translation>Gereed</translation>
    </message>
    <message>
        <source>Systems: %u</source>
        <translation>Systemen: %u</translation>
    </message>
    <message>
        <source>Entries: %u</source>
        <translation>Items: %u</translation>
    </message>
    <message>
        <source>Entries Displayed: %u</source>
        <translation>Getoonde items: %u</translation>
    </message>
    <message>
        <source>%u files saved to %s</source>
        <translation>%u bestanden opgeslagen in %s</translation>
    </message>
    <message>
        <source>No database is loaded!  Open one of the folders on the left and select a system.</source>
        <translation>Er is geen database geladen!  Open links een van de mappen en kies een systeem.</translation>
    </message>
    <message>
        <source>KARVO can detect duplicate files and move them into a &apos;dupes&apos; dir.  Do you want KARVO to remember which files you have?  Pressing &apos;NO&apos; will empty your &apos;have&apos; list and will only move files into the &apos;dupes&apos; dir if you actually have two of them.</source>
        <translation>KARVO kan dubbele bestanden herkennen en naar een map &apos;dupes&apos; verplaatsen.  Wilt u dat KARVO onthoudt welke bestanden u hebt?  Met &apos;NEE&apos; wordt uw heb-lijst geleegd en gaan bestanden alleen naar de map &apos;dupes&apos; als u er werkelijk twee van hebt.</translation>
    </message>
    <message>
        <source>Whoever made this datfile did not include his name!</source>
        <translation>Wie dit datbestand ook maakte, zijn naam staat er niet in!</translation>
    </message>
    <message>
        <source>There is no default e-mail application!</source>
        <translation>Er is geen standaard e-mailprogramma!</translation>
    </message>
    <message>
        <source>Author: %s [v %s]</source>
        <translation>Auteur: %s [v %s]</translation>
    </message>
    <message>
        <source>Please select the Database Update file to use.</source>
        <translation>Kies het database-updatebestand dat moet worden gebruikt.</translation>
    </message>
    <message>
        <source>INI file contains an invalid language, using default language setting!</source>
        <translation>Het INI-bestand bevat een ongeldige taal; de standaardtaal wordt gebruikt!</translation>
    </message>
    <message>
        <source>New version available : %s</source>
        <translation>Nieuwe versie beschikbaar: %s</translation>
    </message>
    <message>
        <source>Cannot connect to LORIC site, try again later!</source>
        <translation>Kan geen verbinding maken met de LORIC-site, probeer het later opnieuw!</translation>
    </message>
    <message>
        <source>&amp;Run &quot;%s&quot; in emulator</source>
        <translation>&quot;%s&quot; in emulator &amp;uitvoeren</translation>
    </message>
    <message>
        <source>Missing files</source>
        <translation>Ontbrekende bestanden</translation>
    </message>
    <message>
        <source>No Emulator</source>
        <translation>Geen emulator</translation>
    </message>
    <message>
        <source>Database file missing!  Get karvo.kdb!</source>
        <translation>Databasebestand ontbreekt!  Haal karvo.kdb!</translation>
    </message>
    <message>
        <source>Something went wrong!  Sorry.</source>
        <translation>Er ging iets mis!  Sorry.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Verbinden...</translation>
    </message>
    <message>
        <source>No new version</source>
        <translation>Geen nieuwe versie</translation>
    </message>
    <message>
        <source>Karvo DB Updates (*.udb)</source>
        <translation>Karvo-database-updates (*.udb)</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>Tekstbestanden (*.txt)</translation>
    </message>
    <message>
        <source>Karvo - %s %s</source>
        <translation>Karvo - %s %s</translation>
    </message>
    <message>
        <source>Filter names</source>
        <translation>Namen filteren</translation>
    </message>
    <message>
        <source>%u of %u files</source>
        <translation>%u van %u bestanden</translation>
    </message>
    <message>
        <source>%s stopped: %u files handled, %u not looked at.</source>
        <translation>%s gestopt: %u bestanden behandeld, %u niet bekeken.</translation>
    </message>
    <message>
        <source>%s: %u files handled.</source>
        <translation>%s: %u bestanden behandeld.</translation>
    </message>
    <message>
        <source>%s of %s ...</source>
        <translation>%s van %s ...</translation>
    </message>
    <message>
        <source>%u of %u update files merged into karvo.kdb</source>
        <translation>%u van %u updatebestanden samengevoegd in karvo.kdb</translation>
    </message>
    <message>
        <source>Cannot write %s: %s</source>
        <translation>Kan %s niet schrijven: %s</translation>
    </message>
    <message>
        <source>Quit.  Stop.  Halt.  Leave.  Hasta la siesta.  Adidas.  Say yer Nora.  A river dirt-cheap.</source>
        <translation>Stoppen.  Ophouden.  Halt.  Weg.  Hasta la siesta.  Doei.  Tot kijk.  Ajuus.</translation>
    </message>
    <message>
        <source>Show or hide the status bar</source>
        <translation>Toon of verberg de statusbalk</translation>
    </message>
    <message>
        <source>Show or hide the information window</source>
        <translation>Toon of verberg het informatievenster</translation>
    </message>
    <message>
        <source>Display items by using large icons</source>
        <translation>Toon items met grote pictogrammen</translation>
    </message>
    <message>
        <source>Display items by using small icons</source>
        <translation>Toon items met kleine pictogrammen</translation>
    </message>
    <message>
        <source>Display items in a list</source>
        <translation>Toon items in een lijst</translation>
    </message>
    <message>
        <source>Display detailed information about each item in the window</source>
        <translation>Toon gedetailleerde informatie over elk item in het venster</translation>
    </message>
    <message>
        <source>Change the options of Karvo</source>
        <translation>Wijzig de opties van Karvo</translation>
    </message>
    <message>
        <source>Change the frontend options (emulator) of Karvo</source>
        <translation>Wijzig de frontend-opties (emulator) van Karvo</translation>
    </message>
    <message>
        <source>Give the columns of the list their first widths</source>
        <translation>Geef de kolommen van de lijst hun oorspronkelijke breedte</translation>
    </message>
    <message>
        <source>Rename or scan the files of a folder against the selected system</source>
        <translation>Hernoem of scan de bestanden van een map tegen het gekozen systeem</translation>
    </message>
    <message>
        <source>Gather the files of each set into one zip archive</source>
        <translation>Verzamel de bestanden van elke set in één zip-archief</translation>
    </message>
    <message>
        <source>Rename the incoming folder against every system</source>
        <translation>Hernoem de map met nieuwe bestanden tegen elk systeem</translation>
    </message>
    <message>
        <source>Rebuild the sets of the incoming folder against every system</source>
        <translation>Bouw de sets van de map met nieuwe bestanden opnieuw op tegen elk systeem</translation>
    </message>
    <message>
        <source>Merge database update files into karvo.kdb</source>
        <translation>Voeg database-updatebestanden samen in karvo.kdb</translation>
    </message>
    <message>
        <source>Ask the Karvo site whether a newer version is out</source>
        <translation>Vraag de Karvo-site of er een nieuwere versie is</translation>
    </message>
    <message>
        <source>List Help topics</source>
        <translation>Toon de Help-onderwerpen</translation>
    </message>
    <message>
        <source>Show the index of the Help topics</source>
        <translation>Toon de index van de Help-onderwerpen</translation>
    </message>
    <message>
        <source>Display program information, version number and copyright</source>
        <translation>Toon programma-informatie, versienummer en copyright</translation>
    </message>
    <message>
        <source>Display more information about the selected database</source>
        <translation>Toon meer informatie over de gekozen database</translation>
    </message>
    <message>
        <source>Save a text-formatted list of all files in the database</source>
        <translation>Sla een tekstlijst van alle bestanden in de database op</translation>
    </message>
    <message>
        <source>Starts your default e-mail program</source>
        <translation>Start uw standaard e-mailprogramma</translation>
    </message>
    <message>
        <source>Properties of the selected entry</source>
        <translation>Eigenschappen van het gekozen item</translation>
    </message>
    <message>
        <source>Hide or show alternate files</source>
        <translation>Verberg of toon alternatieve bestanden</translation>
    </message>
    <message>
        <source>Hide or show known bad files</source>
        <translation>Verberg of toon bekende slechte bestanden</translation>
    </message>
    <message>
        <source>Hide or show cracked files</source>
        <translation>Verberg of toon gekraakte bestanden</translation>
    </message>
    <message>
        <source>Hide or Show files fixed to run on an emulator</source>
        <translation>Verberg of toon bestanden die zijn aangepast om op een emulator te draaien</translation>
    </message>
    <message>
        <source>Hide or show hacked files</source>
        <translation>Verberg of toon gehackte bestanden</translation>
    </message>
    <message>
        <source>Hide or show modified files</source>
        <translation>Verberg of toon gewijzigde bestanden</translation>
    </message>
    <message>
        <source>Hide or show files  with additional &apos;cheat&apos; code</source>
        <translation>Verberg of toon bestanden met extra &apos;cheat&apos;-code</translation>
    </message>
    <message>
        <source>Hide or show unofficial translations (fan-trans)</source>
        <translation>Verberg of toon onofficiële vertalingen (fan-vertalingen)</translation>
    </message>
    <message>
        <source>Hide or show files verified by redumping or recopying</source>
        <translation>Verberg of toon bestanden die door opnieuw dumpen of kopiëren zijn geverifieerd</translation>
    </message>
    <message>
        <source>Hide or show verified files</source>
        <translation>Verberg of toon geverifieerde bestanden</translation>
    </message>
    <message>
        <source>Hide or show overdumped files</source>
        <translation>Verberg of toon overgedumpte bestanden</translation>
    </message>
    <message>
        <source>Hide or show pirated files</source>
        <translation>Verberg of toon illegale kopieën</translation>
    </message>
    <message>
        <source>Hide or show files which are not yet renamed (ZZZ_UNK...)</source>
        <translation>Verberg of toon bestanden die nog niet hernoemd zijn (ZZZ_UNK...)</translation>
    </message>
    <message>
        <source>Copy protected files</source>
        <translation>Kopieerbeveiligde bestanden</translation>
    </message>
    <message>
        <source>Files that run with slowdown</source>
        <translation>Bestanden die vertraagd lopen</translation>
    </message>
    <message>
        <source>Files with intro demos</source>
        <translation>Bestanden met intro-demo&apos;s</translation>
    </message>
    <message>
        <source>Hide or show entries with files missing</source>
        <translation>Verberg of toon items met ontbrekende bestanden</translation>
    </message>
    <message>
        <source>Hide or show entries of which you have every file</source>
        <translation>Verberg of toon items waarvan u elk bestand hebt</translation>
    </message>
    <message>
        <source>Start the emulator on the selected entry</source>
        <translation>Start de emulator met het gekozen item</translation>
    </message>
</context>
</TS>
