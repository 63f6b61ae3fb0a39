#pragma once

// The line scanner and the field splitter shared by the database readers (KDB, RomCenter,
// clrmamepro). Both work in place on one buffer that holds a whole database followed by a NUL:
// they cut lines and fields by writing NULs into it. Each keeps its position in one
// process-wide instance (Lines(), Fields()), so only one database is parsed at a time; the
// header reader starts the line scanner and the body readers continue it.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text_encoding.h"

class LineScanner
{
public:
    // Starts on `text` of `length` bytes; text[length] must be a NUL that the caller owns.
    // Detects the encoding of the whole text.
    void Start(char* text, size_t length);

    // The same for a part of a larger text whose encoding is known already.
    void Start(char* text, size_t length, TextEncoding encoding);

    // The next line, NUL-terminated, or null at the end of the text. Every run of CR and LF
    // characters is one line break, so no line is empty. A NUL byte inside a line ends the
    // line's text for readers of C strings; the scanner still continues after the break.
    [[nodiscard]] char* Next();

    // Length in bytes of the line returned last (up to its break).
    [[nodiscard]] size_t Length() const { return m_length; }

    // Where the next line begins, and the end of the text (null when not started).
    [[nodiscard]] char* Position() const { return m_pos; }
    [[nodiscard]] char* End() const { return m_end; }

    // True when no line is left.
    [[nodiscard]] bool AtEnd() const { return m_pos >= m_end; }

    // Encoding of the text being scanned.
    [[nodiscard]] TextEncoding Encoding() const { return m_encoding; }

    // The field separator of that encoding (core/text_encoding.h).
    [[nodiscard]] std::string_view Separator() const { return FieldSeparator(m_encoding); }

    // Stops scanning; Next returns null until the next Start.
    void Stop() { m_pos = m_end = nullptr; }

private:
    char* m_pos = nullptr;
    char* m_end = nullptr;
    size_t m_length = 0;
    TextEncoding m_encoding = TextEncoding::Utf8;
};

// The process-wide line scanner.
LineScanner& Lines();

// Splits a NUL-terminated text at a separator of one or two bytes. Unlike strtok it returns
// the empty fields between adjacent separators, and the (possibly empty) field after the last
// separator; after that it returns null.
class FieldSplitter
{
public:
    void Start(char* text, std::string_view separator);

    // The next field, NUL-terminated, or null after the last one.
    [[nodiscard]] char* Next();

    // True while Next has a field to give.
    [[nodiscard]] bool HasMore() const { return m_pos != nullptr; }

    // True when the field returned last was the last one of the text.
    [[nodiscard]] bool WasLast() const { return m_pos == nullptr; }

private:
    char* m_pos = nullptr;
    char m_sep0 = 0;
    char m_sep1 = 0;
    bool m_twoBytes = false;
};

// The process-wide field splitter.
FieldSplitter& Fields();

// A field's text as UTF-8: the field itself in a UTF-8 database, else its conversion from
// code page 1252 into `scratch` (overwritten by each call).
[[nodiscard]] std::string_view FieldText(const char* field, TextEncoding encoding,
                                         std::string& scratch);
