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
    <name>CMainFrame</name>
    <message>
        <source>Information</source>
        <translation>Información</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Archivo</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ver</translation>
    </message>
    <message>
        <source>&amp;Status Bar</source>
        <translation>Barra de &amp;estado</translation>
    </message>
    <message>
        <source>&amp;Information Window</source>
        <translation>Ventana de &amp;información</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Mostrar</translation>
    </message>
    <message>
        <source>&amp;Have</source>
        <translation>&amp;Tenidos</translation>
    </message>
    <message>
        <source>&amp;Missing</source>
        <translation>&amp;Faltantes</translation>
    </message>
    <message>
        <source>Options...</source>
        <translation>&amp;Opciones...</translation>
    </message>
    <message>
        <source>&amp;Reset columns</source>
        <translation>&amp;Restablecer columnas</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Herramientas</translation>
    </message>
    <message>
        <source>&amp;Rename / Scan (see Options)</source>
        <translation>&amp;Renombrar / Escanear (ver Opciones)</translation>
    </message>
    <message>
        <source>Re&amp;build sets</source>
        <translation>Re&amp;construir conjuntos</translation>
    </message>
    <message>
        <source>Rename &amp;All</source>
        <translation>Renombrar &amp;todo</translation>
    </message>
    <message>
        <source>R&amp;ebuild All</source>
        <translation>Reconstruir t&amp;odo</translation>
    </message>
    <message>
        <source>&amp;Update Database</source>
        <translation>&amp;Actualizar base de datos</translation>
    </message>
    <message>
        <source>&amp;Check for new version</source>
        <translation>Buscar nueva &amp;versión</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Ay&amp;uda</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Contenido</translation>
    </message>
    <message>
        <source>&amp;Index</source>
        <translation>Í&amp;ndice</translation>
    </message>
    <message>
        <source>&amp;About Karvo...</source>
        <translation>&amp;Acerca de Karvo...</translation>
    </message>
    <message>
        <source>&amp;Rename / Scan</source>
        <translation>&amp;Renombrar / Escanear</translation>
    </message>
    <message>
        <source>Properties...</source>
        <translation>Propiedades...</translation>
    </message>
    <message>
        <source>&amp;Save as text...</source>
        <translation>&amp;Guardar como texto...</translation>
    </message>
    <message>
        <source>&amp;Email Database Maker</source>
        <translation>&amp;Escribir al autor de la base de datos</translation>
    </message>
    <message>
        <source>&amp;Properties</source>
        <translation>&amp;Propiedades</translation>
    </message>
    <message>
        <source>&amp;Run</source>
        <translation>&amp;Ejecutar</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Karvo 3.66&lt;/h3&gt;&lt;p&gt;A catalogue and collection manager for archived video-game and home-computer software images.&lt;/p&gt;&lt;p&gt;Built with zlib, libpng, expat and Qt %1.&lt;/p&gt;&lt;p&gt;Translations: the Karvo translators (Nederlands, Español, Deutsch, Francais).&lt;/p&gt;&lt;p&gt;Karvo is free software. It may have bugs: work on backup copies of your files. &lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Karvo 3.66&lt;/h3&gt;&lt;p&gt;Un gestor de catálogo y de colección para imágenes archivadas de software de videojuegos y ordenadores domésticos.&lt;/p&gt;&lt;p&gt;Hecho con zlib, libpng, expat y Qt %1.&lt;/p&gt;&lt;p&gt;Traducciones: los traductores de Karvo (Nederlands, Español, Deutsch, Francais).&lt;/p&gt;&lt;p&gt;Karvo es software libre. Puede tener errores: trabaje con copias de seguridad de sus archivos. &lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&amp;Alt</source>
        <translation>&amp;Alternativos</translation>
    </message>
    <message>
        <source>&amp;Bad</source>
        <translation>&amp;Malos</translation>
    </message>
    <message>
        <source>&amp;Cracked</source>
        <translation>&amp;Crackeados</translation>
    </message>
    <message>
        <source>&amp;Fixed</source>
        <translation>Arre&amp;glados</translation>
    </message>
    <message>
        <source>&amp;Hacks</source>
        <translation>&amp;Hacks</translation>
    </message>
    <message>
        <source>&amp;Modified</source>
        <translation>&amp;Modificados</translation>
    </message>
    <message>
        <source>&amp;Trained</source>
        <translation>&amp;Trainers</translation>
    </message>
    <message>
        <source>T&amp;ranslations</source>
        <translation>T&amp;raducciones</translation>
    </message>
    <message>
        <source>&amp;Virus</source>
        <translation>&amp;Virus</translation>
    </message>
    <message>
        <source>&amp;Verified</source>
        <translation>V&amp;erificados</translation>
    </message>
    <message>
        <source>&amp;Overdump</source>
        <translation>&amp;Overdump</translation>
    </message>
    <message>
        <source>Pirates</source>
        <translation>Piratas</translation>
    </message>
    <message>
        <source>&amp;Underdump</source>
        <translation>&amp;Underdump</translation>
    </message>
    <message>
        <source>&amp;Copy Protected</source>
        <translation>&amp;Protegidos contra copia</translation>
    </message>
    <message>
        <source>&amp;Slowdown</source>
        <translation>&amp;Ralentizados</translation>
    </message>
    <message>
        <source>&amp;Intro demos</source>
        <translation>&amp;Demos de introducción</translation>
    </message>
    <message>
        <source>Lar&amp;ge Icons</source>
        <translation>Iconos &amp;grandes</translation>
    </message>
    <message>
        <source>S&amp;mall Icons</source>
        <translation>Iconos &amp;pequeños</translation>
    </message>
    <message>
        <source>&amp;List</source>
        <translation>&amp;Lista</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Detalles</translation>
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
    <name>QObject</name>
    <message>
        <source>About Karvo</source>
        <translation>Acerca de Karvo</translation>
    </message>
</context>
<context>
    <name>RunController</name>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Stopping after the file in hand...</source>
        <translation>Deteniendo tras el archivo en curso...</translation>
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
<context>
    <name>WindowString</name>
    <message>
        <source>Ready</source>
        <translation>Listo</translation>
    </message>
    <message>
        <source>Systems: %u</source>
        <translation>Sistemas: %u</translation>
    </message>
    <message>
        <source>Entries: %u</source>
        <translation>Entradas: %u</translation>
    </message>
    <message>
        <source>Entries Displayed: %u</source>
        <translation>Entradas mostradas: %u</translation>
    </message>
    <message>
        <source>%u files saved to %s</source>
        <translation>%u archivos guardados en %s</translation>
    </message>
    <message>
        <source>No database is loaded!  Open one of the folders on the left and select a system.</source>
        <translation>¡No hay ninguna base de datos cargada!  Abra una de las carpetas de la izquierda y elija un sistema.</translation>
    </message>
    <message>
        <source>KARVO can detect duplicate files and move them into a &apos;dupes&apos; dir.  Do you want KARVO to remember which files you have?  Pressing &apos;NO&apos; will empty your &apos;have&apos; list and will only move files into the &apos;dupes&apos; dir if you actually have two of them.</source>
        <translation>KARVO puede detectar archivos duplicados y moverlos a una carpeta &apos;dupes&apos;.  ¿Quiere que KARVO recuerde qué archivos tiene?  Si pulsa &apos;NO&apos;, se vaciará su lista de tenidos y solo se moverán archivos a la carpeta &apos;dupes&apos; si de verdad tiene dos.</translation>
    </message>
    <message>
        <source>Whoever made this datfile did not include his name!</source>
        <translation>¡Quien hizo este archivo dat no puso su nombre!</translation>
    </message>
    <message>
        <source>There is no default e-mail application!</source>
        <translation>¡No hay ningún programa de correo predeterminado!</translation>
    </message>
    <message>
        <source>Author: %s [v %s]</source>
        <translation>Autor: %s [v %s]</translation>
    </message>
    <message>
        <source>Please select the Database Update file to use.</source>
        <translation>Elija el archivo de actualización de la base de datos que desea usar.</translation>
    </message>
    <message>
        <source>INI file contains an invalid language, using default language setting!</source>
        <translation>El archivo INI contiene un idioma no válido; ¡se usa el idioma predeterminado!</translation>
    </message>
    <message>
        <source>New version available : %s</source>
        <translation>Nueva versión disponible: %s</translation>
    </message>
    <message>
        <source>Cannot connect to LORIC site, try again later!</source>
        <translation>No se puede conectar con el sitio de LORIC, ¡inténtelo más tarde!</translation>
    </message>
    <message>
        <source>&amp;Run &quot;%s&quot; in emulator</source>
        <translation>&amp;Ejecutar &quot;%s&quot; en el emulador</translation>
    </message>
    <message>
        <source>Missing files</source>
        <translation>Faltan archivos</translation>
    </message>
    <message>
        <source>No Emulator</source>
        <translation>Sin emulador</translation>
    </message>
    <message>
        <source>Database file missing!  Get karvo.kdb!</source>
        <translation>¡Falta el archivo de base de datos!  ¡Consiga karvo.kdb!</translation>
    </message>
    <message>
        <source>Something went wrong!  Sorry.</source>
        <translation>¡Algo ha salido mal!  Lo siento.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Conectando...</translation>
    </message>
    <message>
        <source>No new version</source>
        <translation>No hay versión nueva</translation>
    </message>
    <message>
        <source>Karvo DB Updates (*.udb)</source>
        <translation>Actualizaciones de base de datos de Karvo (*.udb)</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>Archivos de texto (*.txt)</translation>
    </message>
    <message>
        <source>Karvo - %s %s</source>
        <translation>Karvo - %s %s</translation>
    </message>
    <message>
        <source>Filter names</source>
        <translation>Filtrar nombres</translation>
    </message>
    <message>
        <source>%u of %u files</source>
        <translation>%u de %u archivos</translation>
    </message>
    <message>
        <source>%s stopped: %u files handled, %u not looked at.</source>
        <translation>%s detenido: %u archivos tratados, %u sin mirar.</translation>
    </message>
    <message>
        <source>%s: %u files handled.</source>
        <translation>%s: %u archivos tratados.</translation>
    </message>
    <message>
        <source>%s of %s ...</source>
        <translation>%s de %s ...</translation>
    </message>
    <message>
        <source>%u of %u update files merged into karvo.kdb</source>
        <translation>%u de %u archivos de actualización fusionados en karvo.kdb</translation>
    </message>
    <message>
        <source>Cannot write %s: %s</source>
        <translation>No se puede escribir %s: %s</translation>
    </message>
    <message>
        <source>Quit.  Stop.  Halt.  Leave.  Hasta la siesta.  Adidas.  Say yer Nora.  A river dirt-cheap.</source>
        <translation>Salir.  Parar.  Alto.  Marcharse.  Hasta la siesta.  Chao.  Adiós.  Nos vemos.</translation>
    </message>
    <message>
        <source>Show or hide the status bar</source>
        <translation>Mostrar u ocultar la barra de estado</translation>
    </message>
    <message>
        <source>Show or hide the information window</source>
        <translation>Mostrar u ocultar la ventana de información</translation>
    </message>
    <message>
        <source>Display items by using large icons</source>
        <translation>Mostrar los elementos con iconos grandes</translation>
    </message>
    <message>
        <source>Display items by using small icons</source>
        <translation>Mostrar los elementos con iconos pequeños</translation>
    </message>
    <message>
        <source>Display items in a list</source>
        <translation>Mostrar los elementos en una lista</translation>
    </message>
    <message>
        <source>Display detailed information about each item in the window</source>
        <translation>Mostrar información detallada de cada elemento en la ventana</translation>
    </message>
    <message>
        <source>Change the options of Karvo</source>
        <translation>Cambiar las opciones de Karvo</translation>
    </message>
    <message>
        <source>Change the frontend options (emulator) of Karvo</source>
        <translation>Cambiar las opciones del frontend (emulador) de Karvo</translation>
    </message>
    <message>
        <source>Give the columns of the list their first widths</source>
        <translation>Devolver a las columnas de la lista su anchura inicial</translation>
    </message>
    <message>
        <source>Rename or scan the files of a folder against the selected system</source>
        <translation>Renombrar o escanear los archivos de una carpeta con el sistema elegido</translation>
    </message>
    <message>
        <source>Gather the files of each set into one zip archive</source>
        <translation>Reunir los archivos de cada conjunto en un solo archivo zip</translation>
    </message>
    <message>
        <source>Rename the incoming folder against every system</source>
        <translation>Renombrar la carpeta de entrada con todos los sistemas</translation>
    </message>
    <message>
        <source>Rebuild the sets of the incoming folder against every system</source>
        <translation>Reconstruir los conjuntos de la carpeta de entrada con todos los sistemas</translation>
    </message>
    <message>
        <source>Merge database update files into karvo.kdb</source>
        <translation>Fusionar archivos de actualización en karvo.kdb</translation>
    </message>
    <message>
        <source>Ask the Karvo site whether a newer version is out</source>
        <translation>Preguntar al sitio de Karvo si hay una versión más nueva</translation>
    </message>
    <message>
        <source>List Help topics</source>
        <translation>Mostrar los temas de Ayuda</translation>
    </message>
    <message>
        <source>Show the index of the Help topics</source>
        <translation>Mostrar el índice de los temas de Ayuda</translation>
    </message>
    <message>
        <source>Display program information, version number and copyright</source>
        <translation>Mostrar información del programa, número de versión y copyright</translation>
    </message>
    <message>
        <source>Display more information about the selected database</source>
        <translation>Mostrar más información sobre la base de datos elegida</translation>
    </message>
    <message>
        <source>Save a text-formatted list of all files in the database</source>
        <translation>Guardar una lista en texto de todos los archivos de la base de datos</translation>
    </message>
    <message>
        <source>Starts your default e-mail program</source>
        <translation>Inicia su programa de correo predeterminado</translation>
    </message>
    <message>
        <source>Properties of the selected entry</source>
        <translation>Propiedades de la entrada elegida</translation>
    </message>
    <message>
        <source>Hide or show alternate files</source>
        <translation>Ocultar o mostrar archivos alternativos</translation>
    </message>
    <message>
        <source>Hide or show known bad files</source>
        <translation>Ocultar o mostrar archivos defectuosos conocidos</translation>
    </message>
    <message>
        <source>Hide or show cracked files</source>
        <translation>Ocultar o mostrar archivos crackeados</translation>
    </message>
    <message>
        <source>Hide or Show files fixed to run on an emulator</source>
        <translation>Ocultar o mostrar archivos arreglados para funcionar en un emulador</translation>
    </message>
    <message>
        <source>Hide or show hacked files</source>
        <translation>Ocultar o mostrar archivos hackeados</translation>
    </message>
    <message>
        <source>Hide or show modified files</source>
        <translation>Ocultar o mostrar archivos modificados</translation>
    </message>
    <message>
        <source>Hide or show files  with additional &apos;cheat&apos; code</source>
        <translation>Ocultar o mostrar archivos con código de &apos;trucos&apos; añadido</translation>
    </message>
    <message>
        <source>Hide or show unofficial translations (fan-trans)</source>
        <translation>Ocultar o mostrar traducciones no oficiales (de aficionados)</translation>
    </message>
    <message>
        <source>Hide or show files verified by redumping or recopying</source>
        <translation>Ocultar o mostrar archivos verificados volviendo a volcarlos o copiarlos</translation>
    </message>
    <message>
        <source>Hide or show verified files</source>
        <translation>Ocultar o mostrar archivos verificados</translation>
    </message>
    <message>
        <source>Hide or show overdumped files</source>
        <translation>Ocultar o mostrar archivos sobrevolcados</translation>
    </message>
    <message>
        <source>Hide or show pirated files</source>
        <translation>Ocultar o mostrar archivos piratas</translation>
    </message>
    <message>
        <source>Hide or show files which are not yet renamed (ZZZ_UNK...)</source>
        <translation>Ocultar o mostrar archivos aún sin renombrar (ZZZ_UNK...)</translation>
    </message>
    <message>
        <source>Copy protected files</source>
        <translation>Archivos protegidos contra copia</translation>
    </message>
    <message>
        <source>Files that run with slowdown</source>
        <translation>Archivos que funcionan con ralentizaciones</translation>
    </message>
    <message>
        <source>Files with intro demos</source>
        <translation>Archivos con demos de introducción</translation>
    </message>
    <message>
        <source>Hide or show entries with files missing</source>
        <translation>Ocultar o mostrar las entradas a las que les faltan archivos</translation>
    </message>
    <message>
        <source>Hide or show entries of which you have every file</source>
        <translation>Ocultar o mostrar las entradas de las que tiene todos los archivos</translation>
    </message>
    <message>
        <source>Start the emulator on the selected entry</source>
        <translation>Iniciar el emulador con la entrada elegida</translation>
    </message>
</context>
</TS>
