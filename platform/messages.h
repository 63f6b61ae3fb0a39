#pragma once

// Numbered messages, the log and the status line.
//
// Everything here goes to the current run of the calling thread (platform/current_run.h): a
// numbered message (code 0..98) selects a text of the built-in table in the run's language;
// ReportMessage formats it and hands it, with its arguments, to the run's message sink (the
// batch's sink logs it at level 0 and shows it through the message outlet). LogLine hands one
// formatted line to the sink when its level is at most the run's warning level (the batch's
// sink appends it plus CR LF to "karvo.log" in the current directory). ShowStatus sets the
// status text. All texts are UTF-8.

#include <cstdarg>
#include <string>
#include <string_view>

// Number of text slots per language row; codes 0..98 are usable, slot 99 is empty.
inline constexpr int kMessageSlots = 100;
inline constexpr int kMessageCodes = 99;

// Number of built-in languages (rows of the table).
inline constexpr int kMessageLanguages = 5;

// The address of the project's web page that ends message 1 (before its line ends), and the
// contact address named by message 74.
inline constexpr const char* kProjectWebAddress = "https://karvo.example.org/";
inline constexpr const char* kProjectContact = "reports@karvo.example.org";

// Log levels: 0 is the most important, 5 the most detailed.
inline constexpr int kLogMessage = 0; // numbered messages, lists that cannot be opened
inline constexpr int kLogFailure = 1; // rename failures, over-long names
inline constexpr int kLogDupe = 2;    // duplicates found during a scan
inline constexpr int kLogResult = 3;  // identified and unknown files, emulator command line
inline constexpr int kLogNote = 4;    // already renamed, list files written
inline constexpr int kLogDetail = 5;  // archives opened, buffer growth, misses

// The name of the log file, in the current directory.
inline constexpr const char* kLogFileName = "karvo.log";

// The text of slot `code` of the current language's row, or null for a code outside 0..98. A
// language index outside 0..4 reads the English row. The text lives for the whole process.
const char* MessageText(int code);

// The text of slot `code` of row `language`, or null for a code or language out of range.
const char* MessageTextIn(int language, int code);

// Reports numbered message `code` with the values for its placeholders: nothing at all when
// OPT_AUTOMATIC is set; otherwise the formatted text goes to the log at level 0 (as text, never
// again as a format) and to the message outlet, which returns when the user has closed the box
// (as the batch's sink does; a window's sink shows it without waiting).
// The layers call it through the named constants of platform/message_codes.h, whose argument
// lists the compiler checks; this form is for a code that comes from elsewhere.
void ReportMessage(int code, ...);
void ReportMessageV(int code, std::va_list args);

// Appends the formatted text (its text values through PrintableText) and CR LF to "karvo.log"
// when level <= the warning level. The file is opened, locked against other writers, appended to
// and closed for every line; when it cannot be opened or written, nothing happens and the caller
// goes on.
[[gnu::format(printf, 2, 3)]] void LogLine(int level, const char* format, ...);
[[gnu::format(printf, 2, 0)]] void LogLineV(int level, const char* format, std::va_list args);

// Puts the formatted text into the status outlet, unless OPT_ALL_DATS is set.
[[gnu::format(printf, 1, 2)]] void ShowStatus(const char* format, ...);

// A text from outside (a database, an archive, a folder) as a line of the log or of a list may
// show it: each control character (below 0x20, and 0x7F) is written as "\xNN" (two upper-case
// hexadecimal digits); every other byte stays. LogLine, ReportMessage and ShowStatus pass the
// text values of their formats through it; the format's own line ends are kept.
std::string PrintableText(std::string_view text);

// Formats like vsprintf into a new text without a length limit.
[[gnu::format(printf, 1, 0)]] std::string FormatTextV(const char* format, std::va_list args);
[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);
