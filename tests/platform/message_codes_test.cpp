// Every named message constant against the English text of its number: the same placeholders
// in the same order, so that the compiler's check of a call is the check of its text.

#include "platform/message_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct Declared
{
    int code;
    std::string kinds; // one letter per placeholder: s text, u unsigned, d int
};

template <typename T> char Kind()
{
    if constexpr (std::is_same_v<T, const char*>)
        return 's';
    else if constexpr (std::is_same_v<T, unsigned>)
        return 'u';
    else
        return 'd';
}

template <int Code, typename... Args> Declared Signature(MessageCode<Code, Args...>)
{
    return {Code, std::string{Kind<Args>()...}};
}

// The placeholders of a printf format, as the same letters.
std::string Placeholders(const char* format)
{
    std::string kinds;
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        while (*p == '-' || *p == '.' || (*p >= '0' && *p <= '9'))
            ++p;
        switch (*p)
        {
        case 's':
            kinds += 's';
            break;
        case 'u':
        case 'x':
            kinds += 'u';
            break;
        case 'c':
        case 'd':
            kinds += 'd';
            break;
        case '\0':
            return kinds;
        default:
            break;
        }
    }
    return kinds;
}

} // namespace

TEST(MessageCodes, EveryConstantHasThePlaceholdersOfItsTextInEveryLanguage)
{
    const Declared declared[] = {
        Signature(kMsgMd5NotSupported),    Signature(kMsgRenameFailed),
        Signature(kMsgNameTooLong),        Signature(kMsgCannotCreateFolder),
        Signature(kMsgOutOfMemory),        Signature(kMsgCannotOpenFile),
        Signature(kMsgOptionTakesText),    Signature(kMsgOptionTextMissing),
        Signature(kMsgOptionNotValid),     Signature(kMsgEntryCorrupt),
        Signature(kMsgRecordCorrupt),      Signature(kMsgDatabaseUnsupported),
        Signature(kMsgDataIndexFailed),    Signature(kMsgDataMisaligned),
        Signature(kMsgKdbVersion),         Signature(kMsgNoCentralDirectory),
        Signature(kMsgTempZipFailed),      Signature(kMsgFieldIndexInvalid),
        Signature(kMsgListBoundsOverflow), Signature(kMsgLoadIndexBelowOne),
        Signature(kMsgInternalFault),      Signature(kMsgEmulatorStartFailed),
    };
    for (const Declared& d : declared)
    {
        for (int language = 0; language < kMessageLanguages; ++language)
        {
            SCOPED_TRACE(std::to_string(d.code) + " in language " + std::to_string(language));
            const char* text = MessageTextIn(language, d.code);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(Placeholders(text), d.kinds) << text;
        }
    }
}

// A call with the wrong values does not compile: the constraint rejects it.
template <typename Code, typename... Given>
concept Reportable = requires(Code code, Given... given)
{
    ReportMessage(code, given...);
};
static_assert(Reportable<decltype(kMsgNameTooLong), const char*>);
static_assert(!Reportable<decltype(kMsgNameTooLong)>);
static_assert(!Reportable<decltype(kMsgNameTooLong), const char*, const char*>);
static_assert(!Reportable<decltype(kMsgOutOfMemory), const char*>);
static_assert(!Reportable<decltype(kMsgOutOfMemory), int>);
static_assert(Reportable<decltype(kMsgOutOfMemory), unsigned>);
static_assert(Reportable<decltype(kMsgOptionTakesText), char, char>);
