// The settings and the loaded database as a run identifies its files with them. Kept apart
// from fileaccess/identify.cpp, which works only with the content buffer and the archive streams.

#include "core/identify_options.h"

#include "core/database.h"
#include "platform/current_run.h"

IdentifyOptions CurrentIdentifyOptions()
{
    return IdentifyOptionsFor(LoadedHeader());
}

IdentifyOptions IdentifyOptionsFor(const DbHeader& header)
{
    const RunOptions& run = *CurrentRun().options;
    IdentifyOptions options;
    options.compatibility = run.compatibility;
    options.normalisationType = header.nNormType;
    options.md5 = header.bHasMd5 != 0 && run.Has(OPT_MD5);
    // A database that normalises its files, or whose MD5 digests are compared, is matched on the
    // members' contents: archive directories know neither.
    options.readContents = run.Has(OPT_READ_CONTENTS) || header.nNormType != 0 || options.md5;
    options.memoryLimit = run.memoryLimit;
    return options;
}
