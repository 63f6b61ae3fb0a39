/*
 * Cuts a text held in memory into lines, and a line into fields, by writing NULs over breaks and
 * separators. The scanner's encoding decides which separator splits its lines. Fields become UTF-8
 * only after the split, so the returned pointers stay inside the caller's buffer.
 */
#include "core/text_scan.h"

#include <cstring>

namespace
{
// One instance per thread: a scan started on one thread cannot be continued on another.
thread_local LineScanner s_lines;
thread_local FieldSplitter s_fields;

bool IsBreak(char c)
{
    return c == '\r' || c == '\n';
}
} // namespace

LineScanner& Lines()
{
    return s_lines;
}

FieldSplitter& Fields()
{
    return s_fields;
}

void LineScanner::Start(char* text, size_t length)
{
    Start(text, length, DetectEncoding(std::string_view(text, length)));
}

void LineScanner::Start(char* text, size_t length, TextEncoding encoding)
{
    m_pos = text;
    m_end = text + length;
    m_length = 0;
    m_encoding = encoding;
    while (m_pos < m_end && IsBreak(*m_pos))
        ++m_pos;
}

char* LineScanner::Next()
{
    if (m_pos == nullptr || m_pos >= m_end)
    {
        m_length = 0;
        return nullptr;
    }
    char* line = m_pos;
    // The break is the first LF or CR; both searches run over whole blocks.
    const auto left = static_cast<size_t>(m_end - line);
    char* p = static_cast<char*>(std::memchr(line, '\n', left));
    if (p == nullptr)
        p = m_end;
    if (char* cr = static_cast<char*>(std::memchr(line, '\r', static_cast<size_t>(p - line))))
        p = cr;
    // For "ab\r\n\r\ncd" the first length is 2, all four break bytes become NUL and the next line
    // starts at "c". Without a final break the closing NUL lands on text[length].
    m_length = static_cast<size_t>(p - line);
    // Cut the line; the break run (or the final NUL) follows it.
    while (p < m_end && IsBreak(*p))
        *p++ = '\0';
    *(line + m_length) = '\0';
    m_pos = p;
    return line;
}

void FieldSplitter::Start(char* text, std::string_view separator)
{
    m_pos = text;
    m_twoBytes = separator.size() >= 2;
    m_sep0 = separator.empty() ? '\0' : separator[0];
    m_sep1 = m_twoBytes ? separator[1] : '\0';
}

char* FieldSplitter::Next()
{
    if (m_pos == nullptr)
        return nullptr;
    char* field = m_pos;
    if (!m_twoBytes)
    {
        char* hit = std::strchr(field, m_sep0);
        // With an empty separator strchr finds the terminator itself; the second test keeps m_pos
        // from stepping past it.
        if (hit == nullptr || m_sep0 == '\0')
            m_pos = nullptr;
        else
        {
            *hit = '\0';
            m_pos = hit + 1;
        }
        return field;
    }
    // Two-byte separator: find its second byte, then check the first in front of it.
    char* from = field;
    for (;;)
    {
        char* hit = std::strchr(from, m_sep1);
        if (hit == nullptr)
        {
            m_pos = nullptr;
            return field;
        }
        // In UTF-8 the byte AC also ends other characters, such as the euro sign E2 82 AC; only C2
        // in front makes it a separator. The bound keeps hit[-1] inside this field.
        if (hit > field && hit[-1] == m_sep0)
        {
            hit[-1] = '\0';
            m_pos = hit + 1;
            return field;
        }
        from = hit + 1;
    }
}

// The view points into the field or into `scratch`, so it lasts only as long as that text is
// unchanged.
std::string_view FieldText(const char* field, TextEncoding encoding, std::string& scratch)
{
    if (field == nullptr)
        return {};
    if (encoding == TextEncoding::Utf8)
        return std::string_view(field);
    // Plain ASCII reads the same in both encodings.
    const char* p = field;
    while (*p != '\0' && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    if (*p == '\0')
        return std::string_view(field, static_cast<size_t>(p - field));
    scratch.clear();
    AppendCp1252AsUtf8(field, scratch);
    return scratch;
}
