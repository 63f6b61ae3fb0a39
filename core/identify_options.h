#pragma once

// The identification options of a run over the loaded database.

#include "fileaccess/identify.h"

// The options of this moment: the compatibility setting, the loaded database's normalisation
// type, OPT_READ_CONTENTS, and MD5 when the database carries MD5 (bHasMd5) and OPT_MD5 is set.
[[nodiscard]] IdentifyOptions CurrentIdentifyOptions();
