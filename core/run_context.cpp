#include "core/run_context.h"

#include "platform/file_ops.h"
#include "platform/outlets.h"

#include <cstdio>

namespace
{

class OutletMessageSink final : public MessageSink
{
public:
    void Message(const RunMessage& message) override
    {
        Log(kLogMessage, message.text);
        CurrentMessageOutlet().Show(message.text);
    }
    void Log(int level, std::string_view line) override
    {
        (void)level;
        std::string text(line);
        text += "\r\n";
        AppendToFileLocked(kLogFileName, text);
    }
    void Status(std::string_view text) override { CurrentStatusOutlet().Show(text); }
    bool Ask(std::string_view question) override { return CurrentQuestionOutlet().Ask(question); }
};

// The values of the placeholders of `format` (printf conversions %s, %c, %d, %u, %x with flags
// and widths; "%%" is none) as texts, taken from `args` in order.
std::vector<std::string> ArgumentTexts(const char* format, std::va_list args)
{
    std::vector<std::string> texts;
    if (format == nullptr)
    {
        return texts;
    }
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%')
        {
            continue;
        }
        ++p;
        while (*p != '\0' && (*p == '-' || *p == '.' || (*p >= '0' && *p <= '9')))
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

RunOptions RunOptions::From(const CoreSettings& settings)
{
    RunOptions o;
    o.globalOpts = settings.dwGlobalOpts;
    o.flagMask[0] = settings.dwFlagMask[0];
    o.flagMask[1] = settings.dwFlagMask[1];
    o.compatibility = settings.iCompatibility;
    o.warningLevel = settings.iWarningLevel;
    o.language = settings.iLanguage;
    o.nameLimit = settings.iNameLimit;
    o.memoryLimit = settings.dwMemoryLimit;
    o.nameFormat = settings.szNameFmt;
    o.homeFolder = settings.szHomeDir;
    o.incomingFolder = settings.szIncomingDir;
    o.defaultPattern = settings.szDefaultPattern;
    o.backupPattern = settings.szBackupPattern;
    return o;
}

ProgressSink& SilentProgress()
{
    static ProgressSink sink;
    return sink;
}

MessageSink& OutletMessages()
{
    static OutletMessageSink sink;
    return sink;
}

void RunContext::Report(int code, ...) const
{
    if (options.Has(OPT_AUTOMATIC))
    {
        return;
    }
    const int language =
        options.language >= 0 && options.language < kMessageLanguages ? options.language : 0;
    const char* format = MessageTextIn(language, code);
    if (format == nullptr)
    {
        return;
    }
    RunMessage message;
    message.code = code;
    std::va_list args;
    va_start(args, code);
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
    va_end(args);
    messages->Message(message);
}

void RunContext::Log(int level, const char* format, ...) const
{
    if (level > options.warningLevel)
    {
        return;
    }
    std::va_list args;
    va_start(args, format);
    const std::string line = FormatTextV(format, args);
    va_end(args);
    messages->Log(level, line);
}

void RunContext::Status(const char* format, ...) const
{
    if (options.Has(OPT_ALL_DATS))
    {
        return;
    }
    std::va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    messages->Status(text);
}
