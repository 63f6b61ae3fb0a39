#pragma once

// The identification options of a run over the loaded database.

#include "fileaccess/identify.h"

struct DbHeader;

// The options of the current run over the loaded database: the compatibility setting, the
// database's normalisation type, reading every member's contents with OPT_READ_CONTENTS or when
// the database normalises its files or compares MD5 (archive directories know neither), and MD5
// when the database carries MD5 (bHasMd5) and OPT_MD5 is set.
[[nodiscard]] IdentifyOptions CurrentIdentifyOptions();

// The same for the database of `header` (one of several loaded together).
[[nodiscard]] IdentifyOptions IdentifyOptionsFor(const DbHeader& header);
