#include "platform/messages.h"

#include "platform/current_run.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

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

namespace
{

// The values of the placeholders of `format` (printf conversions %s, %c, %d, %u, %x with flags
// and widths; "%%" is none) as texts, taken from `args` in order.
std::vector<std::string> ArgumentTexts(const char* format, std::va_list args)
{
    std::vector<std::string> texts;
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%')
        {
            continue;
        }
        ++p;
        while (*p == '-' || *p == '.' || (*p >= '0' && *p <= '9'))
        {
            ++p;
        }
        char buffer[32];
        switch (*p)
        {
        case 's':
        {
            const char* text = va_arg(args, const char*);
            texts.emplace_back(text != nullptr ? text : "");
            break;
        }
        case 'c':
            texts.emplace_back(1, static_cast<char>(va_arg(args, int)));
            break;
        case 'd':
            std::snprintf(buffer, sizeof buffer, "%d", va_arg(args, int));
            texts.emplace_back(buffer);
            break;
        case 'u':
            std::snprintf(buffer, sizeof buffer, "%u", va_arg(args, unsigned));
            texts.emplace_back(buffer);
            break;
        case 'x':
            std::snprintf(buffer, sizeof buffer, "%x", va_arg(args, unsigned));
            texts.emplace_back(buffer);
            break;
        case '\0':
            return texts;
        default:
            break;
        }
    }
    return texts;
}

} // namespace

const char* MessageText(int code)
{
    int language = CurrentRun().options->language;
    if (language < 0 || language >= kMessageLanguages)
    {
        language = 0;
    }
    return MessageTextIn(language, code);
}

void LogLineV(int level, const char* format, std::va_list args)
{
    const RunHandles& run = CurrentRun();
    if (level > run.options->warningLevel)
    {
        return;
    }
    run.messages->Log(level, FormatTextV(format, args));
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
    const RunHandles& run = CurrentRun();
    if (run.options->Has(OPT_AUTOMATIC))
    {
        return;
    }
    const char* format = MessageText(code);
    if (format == nullptr)
    {
        return;
    }
    RunMessage message;
    message.code = code;
    std::va_list again;
    va_copy(again, args);
    // The table's texts are the formats of their messages; the values were chosen by the caller
    // for exactly that code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    message.text = FormatTextV(format, args);
#pragma GCC diagnostic pop
    message.arguments = ArgumentTexts(format, again);
    va_end(again);
    run.messages->Message(message);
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
    const RunHandles& run = CurrentRun();
    if (run.options->Has(OPT_ALL_DATS))
    {
        return;
    }
    std::va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    run.messages->Status(text);
}
