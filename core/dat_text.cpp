/*
 * Cuts text into words in place and shortens file names against their entry's name. A null scan
 * position means the text is used up, and NextWord keeps one scanner per thread between calls.
 * Returned words point into the scanned text, so it must outlive them.
 */
#include "core/dat_text.h"

#include <cstddef>

char* WordScanner::Next()
{
    if (m_pos == nullptr)
        return nullptr;
    char* p = m_pos;
    while (*p == ' ')
        ++p;
    if (*p == '\0')
    {
        m_pos = nullptr;
        return nullptr;
    }
    char* word = p;
    char end = ' ';
    if (*p == '"')
    {
        end = '"';
        word = ++p;
    }
    while (*p != '\0' && *p != end)
        ++p;
    // Stepping past the terminator would leave the text, so the position becomes null instead.
    if (*p == '\0')
        m_pos = nullptr;
    else
    {
        *p = '\0';
        m_pos = p + 1;
    }
    return *word != '\0' ? word : nullptr;
}

namespace
{

thread_local WordScanner s_words;

// Bytes outside A to Z pass unchanged, so UTF-8 sequences compare byte for byte.
char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view AfterLastBackslash(std::string_view text)
{
    size_t slash = text.rfind('\\');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

} // namespace

bool EqualNoCaseAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

char* NextWord(char* text)
{
    if (text != nullptr)
        s_words.Start(text);
    return s_words.Next();
}

std::string_view CompressFileName(std::string_view fileName, std::string_view entryName)
{
    std::string_view file = AfterLastBackslash(fileName);
    std::string_view entry = AfterLastBackslash(entryName);

    size_t fileDot = file.rfind('.');
    if (fileDot == std::string_view::npos)
        return file;
    std::string_view fileBase = file.substr(0, fileDot);
    std::string_view fileTail = file.substr(fileDot);

    std::string_view entryBase = entry;
    size_t entryDot = entry.rfind('.');
    // For the file "pong.bin", the entry "Pong.a26" loses its equally long extension and ".bin" is
    // stored; "Pong.data" keeps its longer one, so "pong.bin" stays whole.
    if (entryDot != std::string_view::npos && entry.size() - entryDot <= fileTail.size())
        entryBase = entry.substr(0, entryDot);

    if (EqualNoCaseAscii(fileBase, entryBase))
        return fileTail;
    return file;
}
