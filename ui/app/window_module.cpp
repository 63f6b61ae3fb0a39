/*
 * Decides whether a display is there and runs the window from a shared module in the program's own
 * folder. RunWindowModule gets the path from WindowModulePath, loads the module, looks up its
 * entry point and passes on the program name; a failure at any of these steps is reported and
 * gives status 1. It does not check for a display itself, so callers ask WindowDisplayAvailable
 * first.
 */
#include "ui/app/window_module.h"

#include "platform/messages.h"
#include "ui/window/window_main.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// Says on standard error and in the log why the window did not open.
void SayTheWindowDidNotOpen(const std::string& path, const char* reason)
{
    const std::string text = "Karvo: the window cannot open: its module " +
                             (path.empty() ? std::string(kWindowModuleFile) : path) +
                             " did not load (" + reason + ").";
    std::fprintf(stderr, "%s\n", text.c_str());
    LogLine(kLogMessage, "%s", text.c_str());
}

} // namespace

bool WindowDisplayAvailable()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as absent.
        if (value != nullptr && value[0] != '\0')
        {
            return true;
        }
    }
    return false;
}

std::string WindowModulePath()
{
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
    // readlink cuts a long path without an error, so a result that fills the buffer is refused as
    // possibly incomplete.
    if (length <= 0 || static_cast<std::size_t>(length) >= self.size() || self[0] != '/')
    {
        return {};
    }
    self.resize(static_cast<std::size_t>(length));
    // The slash is kept: /opt/bin/karvo gives /opt/bin/ plus the module's name.
    return self.substr(0, self.rfind('/') + 1) + kWindowModuleFile;
}

int RunWindowModule(const char* programName)
{
    const std::string path = WindowModulePath();
    if (path.empty())
    {
        SayTheWindowDidNotOpen(path, "the program's own folder is unknown");
        return 1;
    }
    // Never closed: see the header.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        // dlerror clears its message when read, so one call's result is kept for both uses.
        const char* reason = dlerror();
        SayTheWindowDidNotOpen(path, reason != nullptr ? reason : "unknown reason");
        return 1;
    }
    void* entry = dlsym(module, kWindowEntryPoint);
    if (entry == nullptr)
    {
        const char* reason = dlerror();
        SayTheWindowDidNotOpen(path, reason != nullptr ? reason : "no entry point");
        return 1;
    }
    return reinterpret_cast<WindowEntryPoint>(entry)(programName);
}
