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
</TS>
