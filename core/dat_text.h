#pragma once

// Two text helpers of the dat readers: the word tokenizer that cuts clrmamepro lines (and the
// command line) into words, and the file-name compression that stores a dat's file name
// against the name of its entry.

#include <string>
#include <string_view>

// Cuts a writable NUL-terminated text into words, in place. Blanks (not tabs) separate words;
// a word that begins with a double quote runs to the next double quote, both quotes left out
// (without a closing quote it runs to the end of the text); any other word runs to the next
// blank. The character that ends a word is overwritten with a NUL and the scan goes on after
// it.
class WordScanner
{
public:
    WordScanner() = default;
    explicit WordScanner(char* text) { Start(text); }

    // Starts on `text` (null: nothing to scan).
    void Start(char* text) { m_pos = text; }

    // The next word, or null both at the end of the text and for an empty word (""): use
    // AtEnd to tell them apart.
    [[nodiscard]] char* Next();

    // True when the text is used up.
    [[nodiscard]] bool AtEnd() const { return m_pos == nullptr; }

    // The text not scanned yet, or null at the end.
    [[nodiscard]] char* Rest() const { return m_pos; }

private:
    char* m_pos = nullptr;
};

// The process-wide word tokenizer: a text starts it, null continues the text started last.
// Returns the next word as WordScanner::Next does. The command line and the clrmamepro
// header share it, one text at a time.
[[nodiscard]] char* NextWord(char* text);

// True when `a` and `b` are equal with ASCII letters compared without regard to case.
[[nodiscard]] bool EqualNoCaseAscii(std::string_view a, std::string_view b);

// The name stored for a dat file called `fileName` in the entry called `entryName`: only the
// parts after the last backslash count. When the file name without its extension equals the
// entry name (ASCII letters compared without regard to case; an extension of the entry name
// is dropped first when it is not longer than the file's), the stored name is the file's
// extension alone, such as ".bin", which the engine reads as the entry name followed by it.
// Otherwise it is the file name from its last backslash on. Either is a part of `fileName`.
[[nodiscard]] std::string_view CompressFileName(std::string_view fileName,
                                                std::string_view entryName);
