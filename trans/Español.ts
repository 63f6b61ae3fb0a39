<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>CDatabasePropertiesDlg</name>
    <message>
        <source>Database Properties</source>
        <translation>Propiedades de la base de datos</translation>
    </message>
    <message numerus="yes">
        <source>%n entries</source>
        <translation>
            <numerusform>%n entrada</numerusform>
            <numerusform>%n entradas</numerusform>
        </translation>
    </message>
    <message>
        <source>Author: %1 [v %2]</source>
        <translation>Autor: %1 [v %2]</translation>
    </message>
    <message>
        <source>System folder:</source>
        <translation>Carpeta del sistema:</translation>
    </message>
    <message>
        <source>Where this system&apos;s files go. OK keeps this folder for the system in Karvo.ini (unless it is the Base Dir of the Options exactly), so it no longer follows the Base Dir.</source>
        <translation>Adónde van los archivos de este sistema. Aceptar guarda esta carpeta para el sistema en Karvo.ini (salvo que sea exactamente la carpeta base de las opciones), de modo que ya no sigue a la carpeta base.</translation>
    </message>
    <message>
        <source>&amp;Emu Options</source>
        <translation>Opciones del &amp;emulador</translation>
    </message>
    <message>
        <source>The emulator that starts this system&apos;s entries. Written to Karvo.ini when that dialog is confirmed, even if this one is then cancelled.</source>
        <translation>El emulador que inicia las entradas de este sistema. Se escribe en Karvo.ini al confirmar ese diálogo, aunque este se cancele después.</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Cancelar</translation>
    </message>
    <message>
        <source>No database is loaded!  Open one of the folders on the left and select a system.</source>
        <translation>¡No hay ninguna base de datos cargada!  Abra una de las carpetas de la izquierda y elija un sistema.</translation>
    </message>
</context>
<context>
    <name>CFrontendOptionsDlg</name>
    <message>
        <source>Frontend Options</source>
        <translation>Opciones del frontend</translation>
    </message>
    <message>
        <source>&amp;Full Path to emulator:</source>
        <translation>&amp;Ruta completa del emulador:</translation>
    </message>
    <message>
        <source>The emulator program that the entry list&apos;s Run command starts a complete entry with. Left empty, entries cannot be run.</source>
        <translation>El programa emulador con el que la orden Ejecutar de la lista inicia una entrada completa. Si se deja vacío, no se pueden ejecutar entradas.</translation>
    </message>
    <message>
        <source>Choose the emulator program in a file dialog.</source>
        <translation>Elegir el programa emulador en un diálogo de archivos.</translation>
    </message>
    <message>
        <source>&amp;Change to emulator dir before running</source>
        <translation>&amp;Cambiar a la carpeta del emulador antes de ejecutar</translation>
    </message>
    <message>
        <source>Not available: the emulator always starts in the home folder. This box is not stored.</source>
        <translation>No disponible: el emulador siempre arranca en la carpeta de inicio. Esta casilla no se guarda.</translation>
    </message>
    <message>
        <source>&amp;Option String (Ex: -mouse -joy)</source>
        <translation>Cadena de &amp;opciones (p. ej. -mouse -joy)</translation>
    </message>
    <message>
        <source>Extra words put on the emulator&apos;s command line after the file to run, split as a shell would split them (quotes keep blanks).</source>
        <translation>Palabras adicionales en la línea de órdenes del emulador, tras el archivo que se ejecuta, separadas como lo haría un shell (las comillas mantienen los espacios).</translation>
    </message>
</context>
<context>
    <name>COptionsDlg</name>
    <message>
        <source>KARVO Options</source>
        <translation>Opciones de KARVO</translation>
    </message>
    <message>
        <source>Core Options</source>
        <translation>Opciones del núcleo</translation>
    </message>
    <message>
        <source>Scan &amp;Renames games</source>
        <translation>El escaneo &amp;renombra juegos</translation>
    </message>
    <message>
        <source>Rename / Scan moves (or copies) every recognised file into its system folder under the entry&apos;s standard name. Off, a run only scans: it records which files you have and changes nothing on disk.</source>
        <translation>Renombrar / Escanear mueve (o copia) cada archivo reconocido a la carpeta de su sistema con el nombre estándar de la entrada. Desactivado, solo escanea: anota qué archivos tiene y no cambia nada en el disco.</translation>
    </message>
    <message>
        <source>Scan renames &amp;Dupes</source>
        <translation>El escaneo renombra &amp;duplicados</translation>
    </message>
    <message>
        <source>A second copy of a file you already have goes into the Dupes folder under the entry&apos;s standard name. Off, it keeps its own file name there.</source>
        <translation>Una segunda copia de un archivo que ya tiene va a la carpeta Dupes con el nombre estándar de la entrada. Desactivado, conserva allí su propio nombre.</translation>
    </message>
    <message>
        <source>Limit subdirs to 650 MB</source>
        <translation>Limitar subcarpetas a 650 MB</translation>
    </message>
    <message>
        <source>Not available: system folders are never split by size. This box is not stored.</source>
        <translation>No disponible: las carpetas de sistema nunca se dividen por tamaño. Esta casilla no se guarda.</translation>
    </message>
    <message>
        <source>Copy files (don&apos;t move)</source>
        <translation>Copiar archivos (no mover)</translation>
    </message>
    <message>
        <source>Recognised files are copied into the system folder and the originals stay where they are. Off, they are moved.</source>
        <translation>Los archivos reconocidos se copian a la carpeta del sistema y los originales se quedan donde están. Desactivado, se mueven.</translation>
    </message>
    <message>
        <source>MD5 (slow)</source>
        <translation>MD5 (lento)</translation>
    </message>
    <message>
        <source>For databases that list MD5 checksums, files are matched by MD5 instead of by CRC32 and size. Every file is then read in full, which takes longer.</source>
        <translation>En las bases de datos con sumas MD5, los archivos se comparan por MD5 en lugar de por CRC32 y tamaño. Cada archivo se lee entero, lo que tarda más.</translation>
    </message>
    <message>
        <source>Recursive &amp;File search</source>
        <translation>Búsqueda recursiva de &amp;archivos</translation>
    </message>
    <message>
        <source>Rename / Scan and Rebuild also look into the subfolders of the folder they work on.</source>
        <translation>Renombrar / Escanear y Reconstruir también miran en las subcarpetas de la carpeta en la que trabajan.</translation>
    </message>
    <message>
        <source>&amp;Inplace (don&apos;t move)</source>
        <translation>En el &amp;sitio (no mover)</translation>
    </message>
    <message>
        <source>A recognised file gets its standard name in its own folder instead of being moved into the system folder. Rebuilds are not affected.</source>
        <translation>Un archivo reconocido recibe su nombre estándar en su propia carpeta en lugar de moverse a la carpeta del sistema. No afecta a las reconstrucciones.</translation>
    </message>
    <message>
        <source>Romeo File Lengths</source>
        <translation>Longitudes de nombre Romeo</translation>
    </message>
    <message>
        <source>New names are cut to 128 characters, extension included; when a name is taken, a digit is put before the extension instead of leaving the file where it is.</source>
        <translation>Los nombres nuevos se acortan a 128 caracteres, extensión incluida; si un nombre está ocupado, se pone una cifra antes de la extensión en lugar de dejar el archivo donde está.</translation>
    </message>
    <message>
        <source>UI Options</source>
        <translation>Opciones de la interfaz</translation>
    </message>
    <message>
        <source>Show Screenshots</source>
        <translation>Mostrar capturas</translation>
    </message>
    <message>
        <source>The information pane shows the title and in-game screenshots of the selected entry (PNG files named after the entry).</source>
        <translation>El panel de información muestra las capturas del título y del juego de la entrada elegida (archivos PNG con el nombre de la entrada).</translation>
    </message>
    <message>
        <source>Logfile (karvo.log)</source>
        <translation>Archivo de registro (karvo.log)</translation>
    </message>
    <message>
        <source>Kept in Karvo.ini only: karvo.log is written as the Warnings level says, with this box on or off.</source>
        <translation>Solo se guarda en Karvo.ini: karvo.log se escribe según el nivel de avisos, con esta casilla activada o no.</translation>
    </message>
    <message>
        <source>Use Sounds</source>
        <translation>Usar sonidos</translation>
    </message>
    <message>
        <source>Kept in Karvo.ini only: Karvo plays no sounds.</source>
        <translation>Solo se guarda en Karvo.ini: Karvo no reproduce sonidos.</translation>
    </message>
    <message>
        <source>Make Lists</source>
        <translation>Crear listas</translation>
    </message>
    <message>
        <source>Karvo remembers which files you have: a system&apos;s saved have list is read when the system loads, and its have and miss lists in Reports/ are written again when another system is chosen. (A run always writes them.)</source>
        <translation>Karvo recuerda qué archivos tiene: la lista guardada de un sistema se lee al cargarlo, y sus listas de tenidos y de faltantes en Reports/ se vuelven a escribir al elegir otro sistema. (Una ejecución siempre las escribe.)</translation>
    </message>
    <message>
        <source>&amp;Progress Bar</source>
        <translation>Barra de &amp;progreso</translation>
    </message>
    <message>
        <source>Count the files before a run starts and show how far it has got in a progress window.</source>
        <translation>Contar los archivos antes de empezar y mostrar en una ventana de progreso cuánto lleva.</translation>
    </message>
    <message>
        <source>Warnings:</source>
        <translation>Avisos:</translation>
    </message>
    <message>
        <source>How much karvo.log records, from 0 (only error messages) to 5 (everything): 1 adds files that could not be moved, 2 duplicates, 3 every file renamed and every unknown file, 4 notes such as the lists written.</source>
        <translation>Cuánto anota karvo.log, de 0 (solo mensajes de error) a 5 (todo): 1 añade los archivos que no se pudieron mover, 2 los duplicados, 3 cada archivo renombrado y cada archivo desconocido, 4 notas como las listas escritas.</translation>
    </message>
    <message>
        <source>LORIC Standard</source>
        <translation>Estándar LORIC</translation>
    </message>
    <message>
        <source>Game Name</source>
        <translation>Nombre del juego</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Personalizado</translation>
    </message>
    <message>
        <source>The style of the standard names files get. LORIC Standard: the full name with every field and tag. Game Name: the title, version, flag tags, part and genre only. Custom: the name format of the NameFmt key in Karvo.ini.</source>
        <translation>El estilo de los nombres estándar que reciben los archivos. Estándar LORIC: el nombre completo con todos los campos y marcas. Nombre del juego: solo título, versión, marcas, parte y género. Personalizado: el formato de la clave NameFmt de Karvo.ini.</translation>
    </message>
    <message>
        <source>Rename files:</source>
        <translation>Renombrar archivos:</translation>
    </message>
    <message>
        <source>Do not change</source>
        <translation>No cambiar</translation>
    </message>
    <message>
        <source>Full name</source>
        <translation>Nombre completo</translation>
    </message>
    <message>
        <source>Short names (8.1)</source>
        <translation>Nombres cortos (8.1)</translation>
    </message>
    <message>
        <source>What a rebuild calls the files it gathers into a set&apos;s zip archive. Do not change: the names they had. Full name: the entry&apos;s standard name with the database file&apos;s extension. Short names (8.1): the file names the database lists.</source>
        <translation>Cómo llama una reconstrucción a los archivos que reúne en el zip de un conjunto. No cambiar: los nombres que tenían. Nombre completo: el nombre estándar de la entrada con la extensión del archivo de la base de datos. Nombres cortos (8.1): los nombres de archivo que indica la base de datos.</translation>
    </message>
    <message>
        <source>Rename inside zips when rebuilding:</source>
        <translation>Renombrar dentro de los zip al reconstruir:</translation>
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
        <translation>Cómo se lee el contenido de un archivo antes de comparar sus sumas. ClrMame: los bytes tal cual. RomCenter: se abren los archivos gzip y se omiten las cabeceras de copiadora donde la base de datos lo pide. Karvo: además se decodifican las imágenes de disco DMS y MSA (los gzip se toman tal cual).</translation>
    </message>
    <message>
        <source>File conversion compatibility</source>
        <translation>Compatibilidad de conversión de archivos</translation>
    </message>
    <message>
        <source>&amp;Base Dir:</source>
        <translation>Carpeta &amp;base:</translation>
    </message>
    <message>
        <source>Where the files of each system go, for every system without a folder of its own (Database Properties): %t is the home folder, %m the manufacturer, %s the system name, %v the database version.</source>
        <translation>Adónde van los archivos de cada sistema, para todo sistema sin carpeta propia (Propiedades de la base de datos): %t es la carpeta de inicio, %m el fabricante, %s el nombre del sistema, %v la versión de la base de datos.</translation>
    </message>
    <message>
        <source>Incoming File Dir:</source>
        <translation>Carpeta de entrada:</translation>
    </message>
    <message>
        <source>The folder of new files that Rename All and Rebuild All work on. Empty: the home folder.</source>
        <translation>La carpeta de archivos nuevos con la que trabajan Renombrar todo y Reconstruir todo. Vacía: la carpeta de inicio.</translation>
    </message>
    <message>
        <source>Backup Dir</source>
        <translation>Carpeta de copias</translation>
    </message>
    <message>
        <source>Where a rebuild or a database update keeps the archives it replaces and the damaged ones it sets aside. The same codes as Base Dir (%t, %m, %s, %v).</source>
        <translation>Donde una reconstrucción o una actualización de la base de datos guarda los archivos que sustituye y los dañados que aparta. Los mismos códigos que la carpeta base (%t, %m, %s, %v).</translation>
    </message>
    <message>
        <source>Emu/Frontend options</source>
        <translation>Opciones de emulador/frontend</translation>
    </message>
    <message>
        <source>The emulator that starts entries of systems without an emulator of their own. Its changes are kept even when this dialog is cancelled.</source>
        <translation>El emulador que inicia las entradas de los sistemas sin emulador propio. Sus cambios se conservan aunque se cancele este diálogo.</translation>
    </message>
    <message>
        <source>0: only error messages</source>
        <translation>0: solo mensajes de error</translation>
    </message>
    <message>
        <source>1: also files that could not be moved</source>
        <translation>1: también archivos que no se pudieron mover</translation>
    </message>
    <message>
        <source>2: also duplicates</source>
        <translation>2: también duplicados</translation>
    </message>
    <message>
        <source>3: also every file renamed and every unknown file</source>
        <translation>3: también cada archivo renombrado y cada archivo desconocido</translation>
    </message>
    <message>
        <source>4: also notes such as the lists written</source>
        <translation>4: también notas como las listas escritas</translation>
    </message>
    <message>
        <source>5: everything</source>
        <translation>5: todo</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings could not be written to %1.</source>
        <translation>No se pudo escribir la configuración en %1.</translation>
    </message>
    <message>
        <source>Choose the folder in a folder dialog</source>
        <translation>Elegir la carpeta en un diálogo de carpetas</translation>
    </message>
</context>
</TS>
