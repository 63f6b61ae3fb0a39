#pragma once

// The numbered messages the layers report, by name: each constant carries the message's number
// and the types of its placeholders in order (const char* for %s, unsigned for %u and %x, int
// for %c and %d), and ReportMessage(kMsg..., values...) does not compile with a value missing,
// one too many or one of another type. The table's texts (platform/message_table.cpp) keep
// these placeholders in every language; a test compares every constant with its English text.

#include "platform/messages.h"

#include <concepts>
#include <type_traits>

template <int Code, typename... Args> struct MessageCode
{
    static constexpr int code = Code;
};

inline constexpr MessageCode<7, const char*> kMsgMd5NotSupported{};
inline constexpr MessageCode<8, const char*, const char*> kMsgRenameFailed{};
inline constexpr MessageCode<9, const char*> kMsgNameTooLong{};
inline constexpr MessageCode<10, const char*> kMsgCannotCreateFolder{};
inline constexpr MessageCode<13, unsigned> kMsgOutOfMemory{};
inline constexpr MessageCode<14, const char*> kMsgCannotOpenFile{};
inline constexpr MessageCode<17, int, int> kMsgOptionTakesText{};
inline constexpr MessageCode<18, int> kMsgOptionTextMissing{};
inline constexpr MessageCode<19, const char*> kMsgOptionNotValid{};
inline constexpr MessageCode<20, const char*> kMsgEntryCorrupt{};
inline constexpr MessageCode<21, unsigned> kMsgRecordCorrupt{};
inline constexpr MessageCode<22> kMsgDatabaseUnsupported{};
inline constexpr MessageCode<23, unsigned> kMsgDataIndexFailed{};
inline constexpr MessageCode<24> kMsgDataMisaligned{};
inline constexpr MessageCode<25, const char*> kMsgKdbVersion{};
inline constexpr MessageCode<29> kMsgNoCentralDirectory{};
inline constexpr MessageCode<30, const char*> kMsgTempZipFailed{};
inline constexpr MessageCode<80, unsigned> kMsgFieldIndexInvalid{};
inline constexpr MessageCode<81> kMsgListBoundsOverflow{};
inline constexpr MessageCode<85> kMsgLoadIndexBelowOne{};
inline constexpr MessageCode<89, const char*> kMsgInternalFault{};
inline constexpr MessageCode<91> kMsgEmulatorStartFailed{};

namespace message_detail
{
// A value fits a placeholder of type Arg: any text for const char*, exactly unsigned for
// unsigned, and int or char for int.
template <typename Arg, typename Given>
concept Fits = (std::same_as<Arg, const char*> && std::convertible_to<Given, const char*> &&
                !std::integral<std::remove_cvref_t<Given>>) ||
               (std::same_as<Arg, unsigned> &&
                std::same_as<std::remove_cvref_t<Given>, unsigned>) ||
               (std::same_as<Arg, int> && (std::same_as<std::remove_cvref_t<Given>, int> ||
                                           std::same_as<std::remove_cvref_t<Given>, char>));
} // namespace message_detail

// Reports message `code` with its values, as ReportMessage(int, ...) does.
template <int Code, typename... Args, typename... Given>
requires(sizeof...(Args) == sizeof...(Given) &&
         (message_detail::Fits<Args, Given> && ...)) void ReportMessage(MessageCode<Code, Args...>,
                                                                        Given&&... values)
{
    ReportMessage(Code, static_cast<Args>(values)...);
}
