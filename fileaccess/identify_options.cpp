// The settings and the loaded database as IdentifyFile sees them. Kept apart from identify.cpp,
// which works only with the content buffer and the archive streams.

#include "fileaccess/identify.h"

#include "core/database.h"
#include "ui/settings.h"

IdentifyOptions CurrentIdentifyOptions()
{
    const CoreSettings& settings = Settings();
    const DbHeader& header = LoadedHeader();
    IdentifyOptions options;
    options.compatibility = settings.iCompatibility;
    options.normalisationType = header.nNormType;
    options.readContents = (settings.dwGlobalOpts & OPT_READ_CONTENTS) != 0;
    options.md5 = header.bHasMd5 != 0 && (settings.dwGlobalOpts & OPT_MD5) != 0;
    return options;
}
