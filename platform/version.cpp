/*
 * Returns the version string that the build defines as KARVO_VERSION.
 */
#include "platform/version.h"

const char* KarvoVersion()
{
    return KARVO_VERSION;
}
