// The settings and the loaded database as a run identifies its files with them. Kept apart
// from fileaccess/identify.cpp, which works only with the content buffer and the archive streams.

#include "core/identify_options.h"

#include "core/database.h"
#include "platform/settings_record.h"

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
