#pragma once

// Text encodings of database texts. Inside the program every text is UTF-8. A database whose
// bytes are valid UTF-8 as a whole is taken as UTF-8; any other database is in the Windows
// code page 1252 and its texts are converted after the fields have been split.

#include <cstddef>
#include <string>
#include <string_view>

enum class TextEncoding
{
    Utf8,
    Cp1252,
};

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
[[nodiscard]] bool IsValidUtf8(std::string_view text);

// The encoding of a whole database text.
[[nodiscard]] inline TextEncoding DetectEncoding(std::string_view text)
{
    return IsValidUtf8(text) ? TextEncoding::Utf8 : TextEncoding::Cp1252;
}

// Appends `text`, read as code page 1252, to `out` as UTF-8. The five bytes that code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same
// number, as Windows converts them.
void AppendCp1252AsUtf8(std::string_view text, std::string& out);

// `text` as UTF-8: unchanged when it is valid UTF-8, else converted from code page 1252.
[[nodiscard]] std::string ToUtf8(std::string_view text);

// Byte length of the longest prefix of UTF-8 `text` holding at most `maxChars` characters
// and at most `maxBytes` bytes; never ends inside a sequence.
[[nodiscard]] size_t CutUtf8(std::string_view text, size_t maxChars,
                             size_t maxBytes = static_cast<size_t>(-1));

// Number of characters of UTF-8 `text` (each lead byte or byte outside a sequence counts 1).
[[nodiscard]] size_t Utf8Length(std::string_view text);

// The field separator "¬" of database records in `encoding`: the byte 0xAC in code page 1252,
// the two bytes C2 AC in UTF-8.
[[nodiscard]] std::string_view FieldSeparator(TextEncoding encoding);
