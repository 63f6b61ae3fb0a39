<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>CDatabasePropertiesDlg</name>
    <message>
        <source>Database Properties</source>
        <translation>Propriétés de la base</translation>
    </message>
    <message numerus="yes">
        <source>%n entries</source>
        <translation>
            <numerusform>%n entrée</numerusform>
            <numerusform>%n entrées</numerusform>
        </translation>
    </message>
    <message>
        <source>Author: %1 [v %2]</source>
        <translation>Auteur : %1 [v %2]</translation>
    </message>
    <message>
        <source>System folder:</source>
        <translation>Dossier du système :</translation>
    </message>
    <message>
        <source>Where this system&apos;s files go. OK keeps this folder for the system in Karvo.ini (unless it is the Base Dir of the Options exactly), so it no longer follows the Base Dir.</source>
        <translation>L&apos;endroit où vont les fichiers de ce système. OK garde ce dossier pour le système dans Karvo.ini (sauf s&apos;il est exactement le dossier de base des options) ; il ne suit alors plus le dossier de base.</translation>
    </message>
    <message>
        <source>&amp;Emu Options</source>
        <translation>Options de l&apos;&amp;émulateur</translation>
    </message>
    <message>
        <source>The emulator that starts this system&apos;s entries. Written to Karvo.ini when that dialog is confirmed, even if this one is then cancelled.</source>
        <translation>L&apos;émulateur qui lance les entrées de ce système. Écrit dans Karvo.ini dès que cette boîte est validée, même si celle-ci est ensuite annulée.</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>No database is loaded!  Open one of the folders on the left and select a system.</source>
        <translation>Aucune base n&apos;est chargée !  Ouvrez l&apos;un des dossiers à gauche et choisissez un système.</translation>
    </message>
</context>
<context>
    <name>CFrontendOptionsDlg</name>
    <message>
        <source>Frontend Options</source>
        <translation>Options du frontal</translation>
    </message>
    <message>
        <source>&amp;Full Path to emulator:</source>
        <translation>&amp;Chemin complet de l&apos;émulateur :</translation>
    </message>
    <message>
        <source>The emulator program that the entry list&apos;s Run command starts a complete entry with. Left empty, entries cannot be run.</source>
        <translation>Le programme émulateur avec lequel la commande Exécuter de la liste lance une entrée complète. Laissé vide, aucune entrée ne peut être lancée.</translation>
    </message>
    <message>
        <source>Choose the emulator program in a file dialog.</source>
        <translation>Choisir le programme émulateur dans une boîte de dialogue.</translation>
    </message>
    <message>
        <source>&amp;Change to emulator dir before running</source>
        <translation>Aller dans le &amp;dossier de l&apos;émulateur avant le lancement</translation>
    </message>
    <message>
        <source>Not available: the emulator always starts in the home folder. This box is not stored.</source>
        <translation>Non disponible : l&apos;émulateur démarre toujours dans le dossier principal. Cette case n&apos;est pas enregistrée.</translation>
    </message>
    <message>
        <source>&amp;Option String (Ex: -mouse -joy)</source>
        <translation>Chaîne d&apos;&amp;options (ex. : -mouse -joy)</translation>
    </message>
    <message>
        <source>Extra words put on the emulator&apos;s command line after the file to run, split as a shell would split them (quotes keep blanks).</source>
        <translation>Mots ajoutés à la ligne de commande de l&apos;émulateur, après le fichier lancé, découpés comme le ferait un shell (les guillemets gardent les espaces).</translation>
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
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Affichage</translation>
    </message>
    <message>
        <source>&amp;Status Bar</source>
        <translation>Barre d&apos;é&amp;tat</translation>
    </message>
    <message>
        <source>&amp;Information Window</source>
        <translation>Fenêtre d&apos;&amp;information</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Montrer</translation>
    </message>
    <message>
        <source>&amp;Have</source>
        <translation>Pré&amp;sents</translation>
    </message>
    <message>
        <source>&amp;Missing</source>
        <translation>Ma&amp;nquants</translation>
    </message>
    <message>
        <source>Options...</source>
        <translation>&amp;Options...</translation>
    </message>
    <message>
        <source>&amp;Reset columns</source>
        <translation>&amp;Réinitialiser les colonnes</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Outils</translation>
    </message>
    <message>
        <source>&amp;Rename / Scan (see Options)</source>
        <translation>&amp;Renommer / Scanner (voir Options)</translation>
    </message>
    <message>
        <source>Re&amp;build sets</source>
        <translation>Re&amp;construire les ensembles</translation>
    </message>
    <message>
        <source>Rename &amp;All</source>
        <translation>&amp;Tout renommer</translation>
    </message>
    <message>
        <source>R&amp;ebuild All</source>
        <translation>Tout reconstr&amp;uire</translation>
    </message>
    <message>
        <source>&amp;Update Database</source>
        <translation>Mettre à jour la &amp;base</translation>
    </message>
    <message>
        <source>&amp;Check for new version</source>
        <translation>Chercher une nouvelle &amp;version</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Sommaire</translation>
    </message>
    <message>
        <source>&amp;Index</source>
        <translation>&amp;Index</translation>
    </message>
    <message>
        <source>&amp;About Karvo...</source>
        <translation>À &amp;propos de Karvo...</translation>
    </message>
    <message>
        <source>&amp;Rename / Scan</source>
        <translation>&amp;Renommer / Scanner</translation>
    </message>
    <message>
        <source>Properties...</source>
        <translation>Propriétés...</translation>
    </message>
    <message>
        <source>&amp;Save as text...</source>
        <translation>&amp;Enregistrer en texte...</translation>
    </message>
    <message>
        <source>&amp;Email Database Maker</source>
        <translation>É&amp;crire à l&apos;auteur de la base</translation>
    </message>
    <message>
        <source>&amp;Properties</source>
        <translation>&amp;Propriétés</translation>
    </message>
    <message>
        <source>&amp;Run</source>
        <translation>&amp;Exécuter</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Karvo 3.66&lt;/h3&gt;&lt;p&gt;A catalogue and collection manager for archived video-game and home-computer software images.&lt;/p&gt;&lt;p&gt;Built with zlib, libpng, expat and Qt %1.&lt;/p&gt;&lt;p&gt;Translations: the Karvo translators (Nederlands, Español, Deutsch, Francais).&lt;/p&gt;&lt;p&gt;Karvo is free software. It may have bugs: work on backup copies of your files. &lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Karvo 3.66&lt;/h3&gt;&lt;p&gt;Un gestionnaire de catalogue et de collection pour les images archivées de logiciels de jeux vidéo et d&apos;ordinateurs familiaux.&lt;/p&gt;&lt;p&gt;Construit avec zlib, libpng, expat et Qt %1.&lt;/p&gt;&lt;p&gt;Traductions : les traducteurs de Karvo (Nederlands, Español, Deutsch, Francais).&lt;/p&gt;&lt;p&gt;Karvo est un logiciel libre. Il peut contenir des erreurs : travaillez sur des copies de sauvegarde de vos fichiers. &lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&amp;Alt</source>
        <translation>&amp;Alternatives</translation>
    </message>
    <message>
        <source>&amp;Bad</source>
        <translation>&amp;Mauvais</translation>
    </message>
    <message>
        <source>&amp;Cracked</source>
        <translation>&amp;Crackés</translation>
    </message>
    <message>
        <source>&amp;Fixed</source>
        <translation>Co&amp;rrigés</translation>
    </message>
    <message>
        <source>&amp;Hacks</source>
        <translation>&amp;Hacks</translation>
    </message>
    <message>
        <source>&amp;Modified</source>
        <translation>Mo&amp;difiés</translation>
    </message>
    <message>
        <source>&amp;Trained</source>
        <translation>&amp;Trainers</translation>
    </message>
    <message>
        <source>T&amp;ranslations</source>
        <translation>Tra&amp;ductions</translation>
    </message>
    <message>
        <source>&amp;Virus</source>
        <translation>&amp;Virus</translation>
    </message>
    <message>
        <source>&amp;Verified</source>
        <translation>Vé&amp;rifiés</translation>
    </message>
    <message>
        <source>&amp;Overdump</source>
        <translation>&amp;Overdump</translation>
    </message>
    <message>
        <source>Pirates</source>
        <translation>Pirates</translation>
    </message>
    <message>
        <source>&amp;Underdump</source>
        <translation>&amp;Underdump</translation>
    </message>
    <message>
        <source>&amp;Copy Protected</source>
        <translation>Protégés contre la &amp;copie</translation>
    </message>
    <message>
        <source>&amp;Slowdown</source>
        <translation>&amp;Ralentis</translation>
    </message>
    <message>
        <source>&amp;Intro demos</source>
        <translation>Démos d&apos;&amp;intro</translation>
    </message>
    <message>
        <source>Lar&amp;ge Icons</source>
        <translation>&amp;Grandes icônes</translation>
    </message>
    <message>
        <source>S&amp;mall Icons</source>
        <translation>&amp;Petites icônes</translation>
    </message>
    <message>
        <source>&amp;List</source>
        <translation>&amp;Liste</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Détails</translation>
    </message>
</context>
<context>
    <name>COptionsDlg</name>
    <message>
        <source>KARVO Options</source>
        <translation>Options de KARVO</translation>
    </message>
    <message>
        <source>Core Options</source>
        <translation>Options principales</translation>
    </message>
    <message>
        <source>Scan &amp;Renames games</source>
        <translation>Le scan &amp;renomme les jeux</translation>
    </message>
    <message>
        <source>Rename / Scan moves (or copies) every recognised file into its system folder under the entry&apos;s standard name. Off, a run only scans: it records which files you have and changes nothing on disk.</source>
        <translation>Renommer / Scanner déplace (ou copie) chaque fichier reconnu dans le dossier de son système sous le nom standard de l&apos;entrée. Désactivé, l&apos;exécution ne fait que scanner : elle note les fichiers que vous avez et ne change rien sur le disque.</translation>
    </message>
    <message>
        <source>Scan renames &amp;Dupes</source>
        <translation>Le scan renomme les &amp;doublons</translation>
    </message>
    <message>
        <source>A second copy of a file you already have goes into the Dupes folder under the entry&apos;s standard name. Off, it keeps its own file name there.</source>
        <translation>Une deuxième copie d&apos;un fichier que vous avez déjà va dans le dossier Dupes sous le nom standard de l&apos;entrée. Désactivé, elle y garde son propre nom.</translation>
    </message>
    <message>
        <source>Limit subdirs to 650 MB</source>
        <translation>Limiter les sous-dossiers à 650 Mo</translation>
    </message>
    <message>
        <source>Not available: system folders are never split by size. This box is not stored.</source>
        <translation>Non disponible : les dossiers de système ne sont jamais découpés par taille. Cette case n&apos;est pas enregistrée.</translation>
    </message>
    <message>
        <source>Copy files (don&apos;t move)</source>
        <translation>Copier les fichiers (ne pas déplacer)</translation>
    </message>
    <message>
        <source>Recognised files are copied into the system folder and the originals stay where they are. Off, they are moved.</source>
        <translation>Les fichiers reconnus sont copiés dans le dossier du système et les originaux restent où ils sont. Désactivé, ils sont déplacés.</translation>
    </message>
    <message>
        <source>MD5 (slow)</source>
        <translation>MD5 (lent)</translation>
    </message>
    <message>
        <source>For databases that list MD5 checksums, files are matched by MD5 instead of by CRC32 and size. Every file is then read in full, which takes longer.</source>
        <translation>Pour les bases qui donnent des sommes MD5, les fichiers sont comparés par MD5 au lieu de CRC32 et taille. Chaque fichier est alors lu en entier, ce qui prend plus de temps.</translation>
    </message>
    <message>
        <source>Recursive &amp;File search</source>
        <translation>Recherche récursive des &amp;fichiers</translation>
    </message>
    <message>
        <source>Rename / Scan and Rebuild also look into the subfolders of the folder they work on.</source>
        <translation>Renommer / Scanner et Reconstruire regardent aussi dans les sous-dossiers du dossier traité.</translation>
    </message>
    <message>
        <source>&amp;Inplace (don&apos;t move)</source>
        <translation>&amp;Sur place (ne pas déplacer)</translation>
    </message>
    <message>
        <source>A recognised file gets its standard name in its own folder instead of being moved into the system folder. Rebuilds are not affected.</source>
        <translation>Un fichier reconnu reçoit son nom standard dans son propre dossier au lieu d&apos;être déplacé dans le dossier du système. Les reconstructions ne sont pas concernées.</translation>
    </message>
    <message>
        <source>Romeo File Lengths</source>
        <translation>Longueurs de nom Romeo</translation>
    </message>
    <message>
        <source>New names are cut to 128 characters, extension included; when a name is taken, a digit is put before the extension instead of leaving the file where it is.</source>
        <translation>Les nouveaux noms sont coupés à 128 caractères, extension comprise ; quand un nom est pris, un chiffre est placé avant l&apos;extension au lieu de laisser le fichier où il est.</translation>
    </message>
    <message>
        <source>UI Options</source>
        <translation>Options de l&apos;interface</translation>
    </message>
    <message>
        <source>Show Screenshots</source>
        <translation>Afficher les captures</translation>
    </message>
    <message>
        <source>The information pane shows the title and in-game screenshots of the selected entry (PNG files named after the entry).</source>
        <translation>Le panneau d&apos;information montre les captures de titre et de jeu de l&apos;entrée choisie (fichiers PNG nommés d&apos;après l&apos;entrée).</translation>
    </message>
    <message>
        <source>Logfile (karvo.log)</source>
        <translation>Journal (karvo.log)</translation>
    </message>
    <message>
        <source>Kept in Karvo.ini only: karvo.log is written as the Warnings level says, with this box on or off.</source>
        <translation>Seulement enregistré dans Karvo.ini : karvo.log est écrit selon le niveau d&apos;avertissement, que cette case soit cochée ou non.</translation>
    </message>
    <message>
        <source>Use Sounds</source>
        <translation>Utiliser les sons</translation>
    </message>
    <message>
        <source>Kept in Karvo.ini only: Karvo plays no sounds.</source>
        <translation>Seulement enregistré dans Karvo.ini : Karvo ne joue aucun son.</translation>
    </message>
    <message>
        <source>Make Lists</source>
        <translation>Créer les listes</translation>
    </message>
    <message>
        <source>Karvo remembers which files you have: a system&apos;s saved have list is read when the system loads, and its have and miss lists in Reports/ are written again when another system is chosen. (A run always writes them.)</source>
        <translation>Karvo se souvient des fichiers que vous avez : la liste enregistrée d&apos;un système est lue quand il se charge, et ses listes des présents et des manquants dans Reports/ sont réécrites quand un autre système est choisi. (Une exécution les écrit toujours.)</translation>
    </message>
    <message>
        <source>&amp;Progress Bar</source>
        <translation>Barre de &amp;progression</translation>
    </message>
    <message>
        <source>Count the files before a run starts and show how far it has got in a progress window.</source>
        <translation>Compter les fichiers avant une exécution et montrer où elle en est dans une fenêtre de progression.</translation>
    </message>
    <message>
        <source>Warnings:</source>
        <translation>Avertissements :</translation>
    </message>
    <message>
        <source>How much karvo.log records, from 0 (only error messages) to 5 (everything): 1 adds files that could not be moved, 2 duplicates, 3 every file renamed and every unknown file, 4 notes such as the lists written.</source>
        <translation>Ce que karvo.log enregistre, de 0 (seulement les messages d&apos;erreur) à 5 (tout) : 1 ajoute les fichiers qui n&apos;ont pas pu être déplacés, 2 les doublons, 3 chaque fichier renommé et chaque fichier inconnu, 4 des notes comme les listes écrites.</translation>
    </message>
    <message>
        <source>LORIC Standard</source>
        <translation>Standard LORIC</translation>
    </message>
    <message>
        <source>Game Name</source>
        <translation>Nom du jeu</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Personnalisé</translation>
    </message>
    <message>
        <source>The style of the standard names files get. LORIC Standard: the full name with every field and tag. Game Name: the title, version, flag tags, part and genre only. Custom: the name format of the NameFmt key in Karvo.ini.</source>
        <translation>Le style des noms standard donnés aux fichiers. Standard LORIC : le nom complet avec chaque champ et chaque marque. Nom du jeu : seulement le titre, la version, les marques, la partie et le genre. Personnalisé : le format de la clé NameFmt de Karvo.ini.</translation>
    </message>
    <message>
        <source>Rename files:</source>
        <translation>Renommer les fichiers :</translation>
    </message>
    <message>
        <source>Do not change</source>
        <translation>Ne pas changer</translation>
    </message>
    <message>
        <source>Full name</source>
        <translation>Nom complet</translation>
    </message>
    <message>
        <source>Short names (8.1)</source>
        <translation>Noms courts (8.1)</translation>
    </message>
    <message>
        <source>What a rebuild calls the files it gathers into a set&apos;s zip archive. Do not change: the names they had. Full name: the entry&apos;s standard name with the database file&apos;s extension. Short names (8.1): the file names the database lists.</source>
        <translation>Comment une reconstruction nomme les fichiers qu&apos;elle rassemble dans le zip d&apos;un ensemble. Ne pas changer : les noms qu&apos;ils avaient. Nom complet : le nom standard de l&apos;entrée avec l&apos;extension du fichier de la base. Noms courts (8.1) : les noms de fichier que donne la base.</translation>
    </message>
    <message>
        <source>Rename inside zips when rebuilding:</source>
        <translation>Renommer dans les zip lors de la reconstruction :</translation>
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
        <translation>Comment le contenu d&apos;un fichier est lu avant la comparaison de ses sommes. ClrMame : les octets tels quels. RomCenter : les fichiers gzip sont ouverts et les en-têtes de copieur omis là où la base le demande. Karvo : les images disque DMS et MSA sont aussi décodées (les gzip sont pris tels quels).</translation>
    </message>
    <message>
        <source>File conversion compatibility</source>
        <translation>Compatibilité de conversion des fichiers</translation>
    </message>
    <message>
        <source>&amp;Base Dir:</source>
        <translation>Dossier de &amp;base :</translation>
    </message>
    <message>
        <source>Where the files of each system go, for every system without a folder of its own (Database Properties): %t is the home folder, %m the manufacturer, %s the system name, %v the database version.</source>
        <translation>Où vont les fichiers de chaque système, pour tout système sans dossier propre (Propriétés de la base) : %t est le dossier principal, %m le fabricant, %s le nom du système, %v la version de la base.</translation>
    </message>
    <message>
        <source>Incoming File Dir:</source>
        <translation>Dossier des nouveaux fichiers :</translation>
    </message>
    <message>
        <source>The folder of new files that Rename All and Rebuild All work on. Empty: the home folder.</source>
        <translation>Le dossier des nouveaux fichiers que traitent Tout renommer et Tout reconstruire. Vide : le dossier principal.</translation>
    </message>
    <message>
        <source>Backup Dir</source>
        <translation>Dossier de sauvegarde</translation>
    </message>
    <message>
        <source>Where a rebuild or a database update keeps the archives it replaces and the damaged ones it sets aside. The same codes as Base Dir (%t, %m, %s, %v).</source>
        <translation>Où une reconstruction ou une mise à jour de la base garde les archives qu&apos;elle remplace et les archives abîmées qu&apos;elle met de côté. Les mêmes codes que le dossier de base (%t, %m, %s, %v).</translation>
    </message>
    <message>
        <source>Emu/Frontend options</source>
        <translation>Options émulateur/frontal</translation>
    </message>
    <message>
        <source>The emulator that starts entries of systems without an emulator of their own. Its changes are kept even when this dialog is cancelled.</source>
        <translation>L&apos;émulateur qui lance les entrées des systèmes sans émulateur propre. Ses changements restent même si cette boîte est annulée.</translation>
    </message>
    <message>
        <source>0: only error messages</source>
        <translation>0 : seulement les messages d&apos;erreur</translation>
    </message>
    <message>
        <source>1: also files that could not be moved</source>
        <translation>1 : aussi les fichiers qui n&apos;ont pas pu être déplacés</translation>
    </message>
    <message>
        <source>2: also duplicates</source>
        <translation>2 : aussi les doublons</translation>
    </message>
    <message>
        <source>3: also every file renamed and every unknown file</source>
        <translation>3 : aussi chaque fichier renommé et chaque fichier inconnu</translation>
    </message>
    <message>
        <source>4: also notes such as the lists written</source>
        <translation>4 : aussi des notes comme les listes écrites</translation>
    </message>
    <message>
        <source>5: everything</source>
        <translation>5 : tout</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>About Karvo</source>
        <translation>À propos de Karvo</translation>
    </message>
</context>
<context>
    <name>RunController</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Stopping after the file in hand...</source>
        <translation>Arrêt après le fichier en cours...</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings could not be written to %1.</source>
        <translation>Les réglages n&apos;ont pas pu être écrits dans %1.</translation>
    </message>
    <message>
        <source>Choose the folder in a folder dialog</source>
        <translation>Choisir le dossier dans une boîte de dialogue</translation>
    </message>
</context>
<context>
    <name>WindowString</name>
    <message>
        <source>Ready</source>
        <translation>Prêt</translation>
    </message>
    <message>
        <source>Systems: %u</source>
        <translation>Systèmes : %u</translation>
    </message>
    <message>
        <source>Entries: %u</source>
        <translation>Entrées : %u</translation>
    </message>
    <message>
        <source>Entries Displayed: %u</source>
        <translation>Entrées affichées : %u</translation>
    </message>
    <message>
        <source>%u files saved to %s</source>
        <translation>%u fichiers enregistrés dans %s</translation>
    </message>
    <message>
        <source>No database is loaded!  Open one of the folders on the left and select a system.</source>
        <translation>Aucune base n&apos;est chargée !  Ouvrez l&apos;un des dossiers à gauche et choisissez un système.</translation>
    </message>
    <message>
        <source>KARVO can detect duplicate files and move them into a &apos;dupes&apos; dir.  Do you want KARVO to remember which files you have?  Pressing &apos;NO&apos; will empty your &apos;have&apos; list and will only move files into the &apos;dupes&apos; dir if you actually have two of them.</source>
        <translation>KARVO peut détecter les fichiers en double et les déplacer dans un dossier &apos;dupes&apos;.  Voulez-vous que KARVO se souvienne des fichiers que vous avez ?  &apos;NON&apos; vide votre liste des présents, et les fichiers ne vont dans le dossier &apos;dupes&apos; que si vous en avez vraiment deux.</translation>
    </message>
    <message>
        <source>Whoever made this datfile did not include his name!</source>
        <translation>L&apos;auteur de ce fichier dat n&apos;a pas mis son nom !</translation>
    </message>
    <message>
        <source>There is no default e-mail application!</source>
        <translation>Il n&apos;y a pas de programme de courriel par défaut !</translation>
    </message>
    <message>
        <source>Author: %s [v %s]</source>
        <translation>Auteur : %s [v %s]</translation>
    </message>
    <message>
        <source>Please select the Database Update file to use.</source>
        <translation>Choisissez le fichier de mise à jour de la base à utiliser.</translation>
    </message>
    <message>
        <source>INI file contains an invalid language, using default language setting!</source>
        <translation>Le fichier INI contient une langue non valide, la langue par défaut est utilisée !</translation>
    </message>
    <message>
        <source>New version available : %s</source>
        <translation>Nouvelle version disponible : %s</translation>
    </message>
    <message>
        <source>Cannot connect to LORIC site, try again later!</source>
        <translation>Impossible de joindre le site LORIC, réessayez plus tard !</translation>
    </message>
    <message>
        <source>&amp;Run &quot;%s&quot; in emulator</source>
        <translation>&amp;Exécuter « %s » dans l&apos;émulateur</translation>
    </message>
    <message>
        <source>Missing files</source>
        <translation>Fichiers manquants</translation>
    </message>
    <message>
        <source>No Emulator</source>
        <translation>Pas d&apos;émulateur</translation>
    </message>
    <message>
        <source>Database file missing!  Get karvo.kdb!</source>
        <translation>Fichier de base manquant !  Procurez-vous karvo.kdb !</translation>
    </message>
    <message>
        <source>Something went wrong!  Sorry.</source>
        <translation>Quelque chose s&apos;est mal passé !  Désolé.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Connexion...</translation>
    </message>
    <message>
        <source>No new version</source>
        <translation>Pas de nouvelle version</translation>
    </message>
    <message>
        <source>Karvo DB Updates (*.udb)</source>
        <translation>Mises à jour de base Karvo (*.udb)</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>Fichiers texte (*.txt)</translation>
    </message>
    <message>
        <source>Karvo - %s %s</source>
        <translation>Karvo - %s %s</translation>
    </message>
    <message>
        <source>Filter names</source>
        <translation>Filtrer les noms</translation>
    </message>
    <message>
        <source>%u of %u files</source>
        <translation>%u fichiers sur %u</translation>
    </message>
    <message>
        <source>%s stopped: %u files handled, %u not looked at.</source>
        <translation>%s arrêté : %u fichiers traités, %u non examinés.</translation>
    </message>
    <message>
        <source>%s: %u files handled.</source>
        <translation>%s : %u fichiers traités.</translation>
    </message>
    <message>
        <source>%s of %s ...</source>
        <translation>%s de %s ...</translation>
    </message>
    <message>
        <source>%u of %u update files merged into karvo.kdb</source>
        <translation>%u fichiers de mise à jour sur %u fusionnés dans karvo.kdb</translation>
    </message>
    <message>
        <source>Cannot write %s: %s</source>
        <translation>Impossible d&apos;écrire %s : %s</translation>
    </message>
    <message>
        <source>Quit.  Stop.  Halt.  Leave.  Hasta la siesta.  Adidas.  Say yer Nora.  A river dirt-cheap.</source>
        <translation>Quitter.  Stop.  Halte.  Partir.  Hasta la siesta.  Ciao.  Adieu.  À la revoyure.</translation>
    </message>
    <message>
        <source>Show or hide the status bar</source>
        <translation>Afficher ou masquer la barre d&apos;état</translation>
    </message>
    <message>
        <source>Show or hide the information window</source>
        <translation>Afficher ou masquer la fenêtre d&apos;information</translation>
    </message>
    <message>
        <source>Display items by using large icons</source>
        <translation>Afficher les éléments avec de grandes icônes</translation>
    </message>
    <message>
        <source>Display items by using small icons</source>
        <translation>Afficher les éléments avec de petites icônes</translation>
    </message>
    <message>
        <source>Display items in a list</source>
        <translation>Afficher les éléments dans une liste</translation>
    </message>
    <message>
        <source>Display detailed information about each item in the window</source>
        <translation>Afficher des informations détaillées sur chaque élément de la fenêtre</translation>
    </message>
    <message>
        <source>Change the options of Karvo</source>
        <translation>Modifier les options de Karvo</translation>
    </message>
    <message>
        <source>Change the frontend options (emulator) of Karvo</source>
        <translation>Modifier les options du frontal (émulateur) de Karvo</translation>
    </message>
    <message>
        <source>Give the columns of the list their first widths</source>
        <translation>Rendre aux colonnes de la liste leur largeur d&apos;origine</translation>
    </message>
    <message>
        <source>Rename or scan the files of a folder against the selected system</source>
        <translation>Renommer ou scanner les fichiers d&apos;un dossier pour le système choisi</translation>
    </message>
    <message>
        <source>Gather the files of each set into one zip archive</source>
        <translation>Rassembler les fichiers de chaque ensemble dans une seule archive zip</translation>
    </message>
    <message>
        <source>Rename the incoming folder against every system</source>
        <translation>Renommer le dossier des nouveaux fichiers pour chaque système</translation>
    </message>
    <message>
        <source>Rebuild the sets of the incoming folder against every system</source>
        <translation>Reconstruire les ensembles du dossier des nouveaux fichiers pour chaque système</translation>
    </message>
    <message>
        <source>Merge database update files into karvo.kdb</source>
        <translation>Fusionner les fichiers de mise à jour dans karvo.kdb</translation>
    </message>
    <message>
        <source>Ask the Karvo site whether a newer version is out</source>
        <translation>Demander au site de Karvo si une version plus récente est sortie</translation>
    </message>
    <message>
        <source>List Help topics</source>
        <translation>Afficher les rubriques d&apos;aide</translation>
    </message>
    <message>
        <source>Show the index of the Help topics</source>
        <translation>Afficher l&apos;index des rubriques d&apos;aide</translation>
    </message>
    <message>
        <source>Display program information, version number and copyright</source>
        <translation>Afficher les informations sur le programme, le numéro de version et le copyright</translation>
    </message>
    <message>
        <source>Display more information about the selected database</source>
        <translation>Afficher plus d&apos;informations sur la base choisie</translation>
    </message>
    <message>
        <source>Save a text-formatted list of all files in the database</source>
        <translation>Enregistrer une liste texte de tous les fichiers de la base</translation>
    </message>
    <message>
        <source>Starts your default e-mail program</source>
        <translation>Lance votre programme de courriel par défaut</translation>
    </message>
    <message>
        <source>Properties of the selected entry</source>
        <translation>Propriétés de l&apos;entrée choisie</translation>
    </message>
    <message>
        <source>Hide or show alternate files</source>
        <translation>Masquer ou afficher les fichiers alternatifs</translation>
    </message>
    <message>
        <source>Hide or show known bad files</source>
        <translation>Masquer ou afficher les fichiers défectueux connus</translation>
    </message>
    <message>
        <source>Hide or show cracked files</source>
        <translation>Masquer ou afficher les fichiers crackés</translation>
    </message>
    <message>
        <source>Hide or Show files fixed to run on an emulator</source>
        <translation>Masquer ou afficher les fichiers corrigés pour tourner sur un émulateur</translation>
    </message>
    <message>
        <source>Hide or show hacked files</source>
        <translation>Masquer ou afficher les fichiers hackés</translation>
    </message>
    <message>
        <source>Hide or show modified files</source>
        <translation>Masquer ou afficher les fichiers modifiés</translation>
    </message>
    <message>
        <source>Hide or show files  with additional &apos;cheat&apos; code</source>
        <translation>Masquer ou afficher les fichiers avec du code de &apos;triche&apos; ajouté</translation>
    </message>
    <message>
        <source>Hide or show unofficial translations (fan-trans)</source>
        <translation>Masquer ou afficher les traductions non officielles (de fans)</translation>
    </message>
    <message>
        <source>Hide or show files verified by redumping or recopying</source>
        <translation>Masquer ou afficher les fichiers vérifiés par un nouveau dump ou une nouvelle copie</translation>
    </message>
    <message>
        <source>Hide or show verified files</source>
        <translation>Masquer ou afficher les fichiers vérifiés</translation>
    </message>
    <message>
        <source>Hide or show overdumped files</source>
        <translation>Masquer ou afficher les fichiers surdumpés</translation>
    </message>
    <message>
        <source>Hide or show pirated files</source>
        <translation>Masquer ou afficher les fichiers piratés</translation>
    </message>
    <message>
        <source>Hide or show files which are not yet renamed (ZZZ_UNK...)</source>
        <translation>Masquer ou afficher les fichiers pas encore renommés (ZZZ_UNK...)</translation>
    </message>
    <message>
        <source>Copy protected files</source>
        <translation>Fichiers protégés contre la copie</translation>
    </message>
    <message>
        <source>Files that run with slowdown</source>
        <translation>Fichiers qui tournent avec des ralentissements</translation>
    </message>
    <message>
        <source>Files with intro demos</source>
        <translation>Fichiers avec des démos d&apos;intro</translation>
    </message>
    <message>
        <source>Hide or show entries with files missing</source>
        <translation>Masquer ou afficher les entrées auxquelles il manque des fichiers</translation>
    </message>
    <message>
        <source>Hide or show entries of which you have every file</source>
        <translation>Masquer ou afficher les entrées dont vous avez tous les fichiers</translation>
    </message>
    <message>
        <source>Start the emulator on the selected entry</source>
        <translation>Lancer l&apos;émulateur sur l&apos;entrée choisie</translation>
    </message>
</context>
</TS>
