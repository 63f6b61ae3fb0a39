#pragma once

// The translations of the window's texts: menus, dialogs and the window's string table. The
// numbered engine messages keep their built-in table and follow the language index by
// themselves.
//
// Each language 1 to 4 has one file named after the language with the extension ".qm"
// ("Nederlands.qm", "Español.qm", "Deutsch.qm", "Francais.qm") in a folder "trans": the home
// folder's first, then the one beside the program (where the build puts them).

#include <QString>
#include <QStringList>

// The folders searched for translation files, in that order, each ending in "/".
QStringList TranslationFolders();

// The name of the translation file of language `index`: the language's own name plus ".qm" for
// 1 to 4, "language.qm" for an index of 5 or more (an invalid index in Karvo.ini), empty for 0.
QString TranslationFileName(int index);

// Installs the translation of language `index` (as Karvo.ini or the user's locale gave it,
// before an invalid index is reset) into the application, replacing one installed before, with
// Qt's own translation of its standard texts (dialog buttons and the like) when one is
// available. Index 0, or a file that is not found or does not load: no translation, English
// texts, nothing reported. Returns the path of the file loaded, or an empty text. Call once the
// QApplication exists.
QString InstallWindowTranslation(int index);
