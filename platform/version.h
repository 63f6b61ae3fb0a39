#pragma once

// The program's version as four dotted numbers ("3.6.6.0"), compiled in by the build.
const char* KarvoVersion();
