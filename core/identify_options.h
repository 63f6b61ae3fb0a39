#pragma once

// The identification options of a run over the loaded database.

#include "fileaccess/identify.h"

// The options of the current run over the loaded database: the compatibility setting, the
// database's normalisation type, reading every member's contents with OPT_READ_CONTENTS or when
// the loaded database asks for it (MembersMustBeRead), and MD5 when the database carries MD5
// (bHasMd5) and OPT_MD5 is set.
[[nodiscard]] IdentifyOptions CurrentIdentifyOptions();
