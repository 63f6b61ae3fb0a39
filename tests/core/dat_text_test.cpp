#include "core/dat_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Every call of Next until the end; empty words show as "<none>".
std::vector<std::string> AllWords(std::string text)
{
    std::vector<std::string> words;
    WordScanner scanner(text.data());
    while (!scanner.AtEnd())
    {
        const char* word = scanner.Next();
        if (word != nullptr)
            words.emplace_back(word);
        else if (!scanner.AtEnd())
            words.emplace_back("<none>");
    }
    return words;
}

} // namespace

TEST(WordScanner, CutsWordsAtBlanksAndQuotes)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"name x.bin size 100", {"name", "x.bin", "size", "100"}},
        {"   lead  and   inner   ", {"lead", "and", "inner"}},
        {"name \"Ace of Aces (Europe).a78\" size 131200",
         {"name", "Ace of Aces (Europe).a78", "size", "131200"}},
        // The closing quote ends the word even without a blank after it.
        {"\"ab\"cd", {"ab", "cd"}},
        // Without a closing quote the word runs to the end.
        {"name \"open ended", {"name", "open ended"}},
        // An empty quoted word is none, and the scan goes on after it.
        {"name \"\" size 5", {"name", "<none>", "size", "5"}},
        // Tabs are not separators.
        {"a\tb c", {"a\tb", "c"}},
        {"", {}},
        {"    ", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AllWords(c.text), c.words);
    }
}

TEST(WordScanner, ProcessWideTokenizerContinuesTheTextStartedLast)
{
    std::string first = "one two";
    std::string second = "three";
    EXPECT_STREQ(NextWord(first.data()), "one");
    EXPECT_STREQ(NextWord(second.data()), "three");
    EXPECT_EQ(NextWord(nullptr), nullptr);
    EXPECT_STREQ(NextWord(first.data() + 4), "two");
}

TEST(CompressFileName, StoresTheExtensionWhenTheBaseIsTheEntryName)
{
    struct Case
    {
        const char* file;
        const char* entry;
        const char* stored;
    };
    const Case cases[] = {
        {"Game.bin", "Game", ".bin"},
        {"Game.bin", "Other", "Game.bin"},
        {"GAME.BIN", "game", ".BIN"},
        {"Ace of Aces (Europe).a78", "Ace of Aces (Europe)", ".a78"},
        {"1942 (World) (Aftermarket) (Unl).a78", "1942 (World)",
         "1942 (World) (Aftermarket) (Unl).a78"},
        // The entry's own extension is dropped when not longer than the file's.
        {"005.zip", "005.zip", ".zip"},
        {"Game.zip", "Game.z", ".zip"},
        // ... and kept when longer: ".longer" is no extension against ".bin".
        {"Game.longer.bin", "Game.longer", ".bin"},
        {"Game.bin", "Game.longer", "Game.bin"},
        // Only the parts after the last backslash count.
        {"sub\\Game.bin", "Set\\Game", ".bin"},
        {"sub\\Other.bin", "Game", "Other.bin"},
        // A slash is part of a title, not a folder.
        {"B.zip", "A / B", "B.zip"},
        // Without a dot in the file name the name is kept whole.
        {"Game", "Game", "Game"},
        {"", "Game", ""},
        {"Game.bin", "", "Game.bin"},
        {".bin", "", ".bin"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " in " + c.entry);
        EXPECT_EQ(CompressFileName(c.file, c.entry), c.stored);
    }
}
