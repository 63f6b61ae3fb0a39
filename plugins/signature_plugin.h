// The signature-calculator interface of the lynx and marlo plug-ins, as seen from both sides:
// the plug-in declares its nine exports with it, and a host (which loads the library at run
// time and looks the exports up by name) takes the pointer types from here.
//
// This header is C as well as C++, so that a C host can include it. All exports use C linkage
// and the convention in which the caller removes the arguments (cdecl); on targets where that
// is the only convention the attribute is left out.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#define KARVO_PLUGIN_CALL __cdecl
#elif defined(__i386__)
#define KARVO_PLUGIN_CALL __attribute__((cdecl))
#else
#define KARVO_PLUGIN_CALL
#endif

// The one export macro: C linkage, exported by name; everything else in the plug-in is hidden.
#ifdef __cplusplus
#define KARVO_PLUGIN_LINKAGE extern "C"
#else
#define KARVO_PLUGIN_LINKAGE
#endif
#if defined(_WIN32)
#define KARVO_PLUGIN_EXPORT KARVO_PLUGIN_LINKAGE __declspec(dllexport)
#else
#define KARVO_PLUGIN_EXPORT KARVO_PLUGIN_LINKAGE __attribute__((visibility("default")))
#endif

// An information export: a NUL-terminated 8-bit text that stays valid while the library is
// loaded.
typedef const char*(KARVO_PLUGIN_CALL* PluginTextFunction)(void);

// GetSignature(path, unused, extension, size, first, second):
// - path: the file to checksum, an 8-bit text;
// - unused: not read;
// - extension: receives the plug-in's extension text (".lnx", ".a78") on success;
// - size: receives the size reported on success;
// - first, second: set to 0 by every call.
// Returns the signature, exactly 8 lowercase hexadecimal digits in a buffer owned by the
// plug-in and overwritten by the next call, or a null pointer when the file cannot be read
// (then extension and size are left as they were). Null places are not written.
typedef const char*(KARVO_PLUGIN_CALL* PluginSignatureFunction)(const char* path,
                                                                const char* unused,
                                                                const char** extension,
                                                                uint64_t* size, uint32_t* first,
                                                                uint32_t* second);

// The exports, declared for the plug-in's own build only: hosts look them up by name (and
// GetVersion would clash with the Windows function of that name).
#if defined(KARVO_BUILDING_PLUGIN)
KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetPlugInName(void);
KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetDescription(void);
KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetAuthor(void);
KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetEmail(void);
KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetWebPage(void);
KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetVersion(void);
KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetDllInterfaceVersion(void);
KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetDllType(void);
KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetSignature(const char* path, const char* unused,
                                                               const char** extension,
                                                               uint64_t* size, uint32_t* first,
                                                               uint32_t* second);
#endif
