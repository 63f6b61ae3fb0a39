/*
 * Turns printf-style formats and their arguments into text and hands it to the current run's
 * messages object as a log line, a numbered message or a status line. Those three paths share
 * FormatShownV, which walks the format itself so that it can escape control characters in text
 * values; FormatText and FormatTextV format plainly, without escaping. The variadic functions open
 * a va_list, pass it on and close it. The run's options are consulted before formatting, so
 * suppressed output is never built.
 */
#include "platform/messages.h"

#include "platform/current_run.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

std::string FormatTextV(const char* format, std::va_list args)
{
    char small[512];
    std::va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy; each way out must end
    // it with va_end.
    va_copy(again, args);
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (needed < 0)
    {
        va_end(again);
        return text;
    }
    // The count in needed leaves out the terminator: 511 characters fit the 512-byte buffer, 512
    // do not.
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

std::string PrintableText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text)
    {
        // With a signed char, bytes from 0x80 up would be negative and pass the test for below
        // 0x20; as unsigned they are copied unchanged, so UTF-8 text survives.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
        {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0x0F];
        }
        else
        {
            shown += c;
        }
    }
    return shown;
}

namespace
{

// Appends `value` as the single conversion `directive` formats it.
template <class T> void AppendConversion(std::string& out, const std::string& directive, T value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    char small[64];
    const int needed = std::snprintf(small, sizeof small, directive.c_str(), value);
    if (needed < 0)
    {
        return;
    }
    const auto length = static_cast<std::size_t>(needed);
    if (length < sizeof small)
    {
        out.append(small, length);
        return;
    }
    const std::size_t at = out.size();
    // One extra byte for the terminator that snprintf writes, cut off again by the last resize.
    out.resize(at + length + 1);
    std::snprintf(out.data() + at, length + 1, directive.c_str(), value);
    out.resize(at + length);
#pragma GCC diagnostic pop
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsOneOf(char c, const char* set)
{
    // strchr also finds the closing null of set, so without the first test a scan could run past
    // the end of the format.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// A text as a log line, the status line or a message shows it: formatted like FormatTextV, but
// every text value (%s, %c) has its control characters written as PrintableText writes them, so
// a name from a database or an archive can never end a line or start another; the format's own
// line ends stay. With `values`, each value is also appended to it as a text of its own (numbers
// without width or padding).
std::string FormatShownV(const char* format, std::va_list args, std::vector<std::string>* values)
{
    std::string out;
    const char* p = format;
    while (*p != '\0')
    {
        const char* percent = std::strchr(p, '%');
        if (percent == nullptr)
        {
            out.append(p);
            break;
        }
        out.append(p, percent);
        const char* q = percent + 1;
        if (*q == '%')
        {
            out.push_back('%');
            p = q + 1;
            continue;
        }
        std::string directive(1, '%'); // flags and width
        while (IsOneOf(*q, "-+ #0"))
        {
            directive.push_back(*q++);
        }
        if (*q == '*')
        {
            // A negative width from the argument becomes a "-" flag and a width, as printf reads
            // it: -5 gives "%-5".
            directive += std::to_string(va_arg(args, int));
            ++q;
        }
        while (IsDigit(*q))
        {
            directive.push_back(*q++);
        }
        // Here -1 stands for no precision. A "." without digits means 0, and a negative "*"
        // argument counts as none.
        int precision = -1;
        if (*q == '.')
        {
            ++q;
            precision = 0;
            if (*q == '*')
            {
                precision = va_arg(args, int);
                ++q;
            }
            while (IsDigit(*q))
            {
                precision = precision * 10 + (*q++ - '0');
            }
        }
        std::string length;
        while (IsOneOf(*q, "hljztL"))
        {
            length.push_back(*q++);
        }
        const char conversion = *q;
        if (conversion == '\0')
        {
            break;
        }
        p = q + 1;
        const std::string whole = directive +
                                  (precision >= 0 ? "." + std::to_string(precision) : "") + length +
                                  conversion;
        // For "%-8.3ld" whole is the same text again, while bare is "%ld".
        const std::string bare = "%" + length + conversion;
        const auto put = [&](auto value)
        {
            AppendConversion(out, whole, value);
            if (values != nullptr)
            {
                values->emplace_back();
                AppendConversion(values->back(), bare, value);
            }
        };
        const auto putText = [&](std::string_view text)
        {
            // The precision has already cut the raw text, so only flags and width are applied
            // here; a precision on the escaped text could split an escape. The width counts
            // escaped characters: a line feed under "%6s" gets two blanks before its four.
            const std::string shown = PrintableText(text);
            AppendConversion(out, directive + "s", shown.c_str());
            if (values != nullptr)
            {
                values->push_back(shown);
            }
        };
        // Each case must take the type the caller passed, since a va_list only moves forward and a
        // wrong type spoils the values after it.
        switch (conversion)
        {
        case 's':
        {
            const char* text = va_arg(args, const char*);
            if (text == nullptr)
            {
                putText({});
            }
            else
            {
                // With a precision at most that many bytes are read, so the text need not be
                // terminated within them.
                putText(std::string_view(
                    text, precision >= 0 ? ::strnlen(text, static_cast<std::size_t>(precision))
                                         : std::strlen(text)));
            }
            break;
        }
        case 'c':
        {
            // Arrives as int through the variadic promotion. A null character is shown as an
            // escape instead of ending the text.
            const char c = static_cast<char>(va_arg(args, int));
            putText(std::string_view(&c, 1));
            break;
        }
        case 'd':
        case 'i':
            // No length, "h" and "hh" share the last branch, because short and char arrive
            // promoted to int; the length kept in whole makes snprintf narrow them.
            if (length == "l")
                put(va_arg(args, long));
            else if (length == "ll")
                put(va_arg(args, long long));
            else if (length == "z")
                put(va_arg(args, std::make_signed_t<std::size_t>));
            else if (length == "j")
                put(va_arg(args, std::intmax_t));
            else if (length == "t")
                put(va_arg(args, std::ptrdiff_t));
            else
                put(va_arg(args, int));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (length == "l")
                put(va_arg(args, unsigned long));
            else if (length == "ll")
                put(va_arg(args, unsigned long long));
            else if (length == "z")
                put(va_arg(args, std::size_t));
            else if (length == "j")
                put(va_arg(args, std::uintmax_t));
            else if (length == "t")
                put(va_arg(args, std::make_unsigned_t<std::ptrdiff_t>));
            else
                put(va_arg(args, unsigned));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length == "L")
                put(va_arg(args, long double));
            else
                put(va_arg(args, double));
            break;
        case 'p':
            put(va_arg(args, void*));
            break;
        case 'n':
            // The pointer is still taken from the list, to keep the later values in step.
            static_cast<void>(va_arg(args, void*)); // nothing is ever written through it
            break;
        default:
            out.append(percent, p); // not a conversion: the text as it stands
            break;
        }
    }
    return out;
}

} // namespace

const char* MessageText(int code)
{
    int language = CurrentRun().options->language;
    // A language out of range falls back to 0, so the lookup gets an index it can use.
    if (language < 0 || language >= kMessageLanguages)
    {
        language = 0;
    }
    return MessageTextIn(language, code);
}

void LogLineV(int level, const char* format, std::va_list args)
{
    const RunHandles& run = CurrentRun();
    // Tested before formatting, so a dropped line costs none. With warningLevel 2, levels up to 2
    // pass and 3 does not.
    if (level > run.options->warningLevel)
    {
        return;
    }
    run.messages->Log(level, FormatShownV(format, args, nullptr));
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
    // A code that has no text is dropped silently.
    if (format == nullptr)
    {
        return;
    }
    RunMessage message;
    message.code = code;
    // The table's texts are the formats of their messages; the values were chosen by the caller
    // for exactly that code.
    message.text = FormatShownV(format, args, &message.arguments);
    run.messages->Message(message);
}

// Nothing checks the values against the format here; the MessageCode overload checks their types
// at compile time and then calls this one.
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
    const std::string text = FormatShownV(format, args, nullptr);
    va_end(args);
    run.messages->Status(text);
}
