#include "platform/messages.h"

#include "platform/file_ops.h"
#include "platform/outlets.h"
#include "platform/settings_record.h"

#include <cstdio>
#include <memory>
#include <new>

std::string FormatTextV(const char* format, std::va_list args)
{
    char small[512];
    std::va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (needed < 0)
    {
        va_end(again);
        return text;
    }
    if (static_cast<std::size_t>(needed) < sizeof small)
    {
        text.assign(small, static_cast<std::size_t>(needed));
        va_end(again);
        return text;
    }
    text.resize(static_cast<std::size_t>(needed));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string FormatText(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

const char* MessageText(int code)
{
    int language = Settings().iLanguage;
    if (language < 0 || language >= kMessageLanguages)
    {
        language = 0;
    }
    return MessageTextIn(language, code);
}

void LogLineV(int level, const char* format, std::va_list args)
{
    if (level > Settings().iWarningLevel)
    {
        return;
    }
    std::string line = FormatTextV(format, args);
    line += "\r\n";
    AppendToFileLocked(kLogFileName, line);
}

void LogLine(int level, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    LogLineV(level, format, args);
    va_end(args);
}

void ReportMessageV(int code, std::va_list args)
{
    if ((Settings().dwGlobalOpts & OPT_AUTOMATIC) != 0)
    {
        return;
    }
    const char* format = MessageText(code);
    if (format == nullptr)
    {
        return;
    }
    // The table's texts are the formats of their messages; the values were chosen by the caller
    // for exactly that code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const std::string text = FormatTextV(format, args);
#pragma GCC diagnostic pop
    LogLine(kLogMessage, "%s", text.c_str());
    CurrentMessageOutlet().Show(text);
}

void ReportMessage(int code, ...)
{
    std::va_list args;
    va_start(args, code);
    ReportMessageV(code, args);
    va_end(args);
}

void ShowStatus(const char* format, ...)
{
    if ((Settings().dwGlobalOpts & OPT_ALL_DATS) != 0)
    {
        return;
    }
    std::va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    CurrentStatusOutlet().Show(text);
}
