#include "ui/command_line.h"

#include "platform/message_codes.h"
#include "platform/messages.h"
#include "ui/settings.h"

#include <charconv>
#include <optional>

namespace
{

// The table in search order; each letter has exactly one row.
const std::vector<CommandLineOption> s_options = {
    {OPT_ALL_DATS, 'a', "All Dats", OptionTarget::None},
    {OPT_REBUILD, 'b', "Rebuild", OptionTarget::None},
    {OPT_CLEAR_HAVE, 'c', "Clear Have List", OptionTarget::None},
    {OPT_EXT_SUBDIRS, 'e', "File extension subdirs (ex: ADF, DMS)", OptionTarget::None},
    {OPT_LANG_SUBDIRS, 'l', "Language / Country subdirs", OptionTarget::None},
    {OPT_HELP, 'h', "Help", OptionTarget::None},
    {OPT_IN_PLACE, 'i', "Rename in place", OptionTarget::None},
    {OPT_AUTOMATIC, 'n', "Automatic (non-interactive)", OptionTarget::None},
    {OPT_PROGRESS, 'p', "Precount files / Progress Window", OptionTarget::None},
    {OPT_ROMEO_LENGTHS, 'r', "Romeo name lengths", OptionTarget::None},
    {OPT_RECURSIVE, 's', "Subdirs (Recursive)", OptionTarget::None},
    {0, 'u', "Read every file (scan cache unused)", OptionTarget::NoScanCache},
    {0, 'd', "Base Dir / Format", OptionTarget::SystemPattern},
    {0, 'k', "Backup Dir / Format", OptionTarget::BackupPattern},
    {0, 'q', "Source Dir", OptionTarget::IncomingDir},
    {0, 't', "KARVO Base Dir", OptionTarget::HomeDir},
    {0, 'j', "Threads reading files (1: none besides the run's own)", OptionTarget::Workers},
    {0, 0, "Default: Database name", OptionTarget::SystemKey},
};

const CommandLineOption* FindLetter(char letter)
{
    for (const CommandLineOption& row : s_options)
    {
        if (row.cLetter != 0 && row.cLetter == letter)
        {
            return &row;
        }
    }
    return nullptr;
}

// Stores a value in the settings text the target names. Folder texts may be written the
// Windows way; the system key is a database name and is kept as it is. The home and the
// incoming folder name a folder whether or not they end with "/": the home folder is stored
// as a folder text (it is joined with names directly), the incoming folder as written (the
// batch reads it as a folder either way); the patterns stay as written.
void StoreValue(OptionTarget target, std::string value)
{
    if (target == OptionTarget::Workers)
    {
        // A count from 1 on; anything else is not an option value.
        long long n = 0;
        const char* end = value.data() + value.size();
        const auto [at, error] = std::from_chars(value.data(), end, n);
        if (error != std::errc() || at != end || n < 1)
        {
            ReportMessage(kMsgOptionNotValid, value.c_str());
            return;
        }
        Settings().dwWorkers = ClampWorkers(n);
        return;
    }
    if (target == OptionTarget::HomeDir && !value.empty() && value.back() != '/' &&
        value.back() != '\\')
    {
        value += '/';
    }
    CoreSettings& s = Settings();
    char* field = nullptr;
    std::size_t capacity = 0;
    const char* name = nullptr;
    switch (target)
    {
    case OptionTarget::SystemPattern:
        field = s.szSystemPattern;
        capacity = sizeof s.szSystemPattern;
        name = "-d (the system folder pattern) on the command line";
        break;
    case OptionTarget::BackupPattern:
        field = s.szBackupPattern;
        capacity = sizeof s.szBackupPattern;
        name = "-k (the backup folder pattern) on the command line";
        break;
    case OptionTarget::IncomingDir:
        field = s.szIncomingDir;
        capacity = sizeof s.szIncomingDir;
        name = "-q (the incoming folder) on the command line";
        break;
    case OptionTarget::HomeDir:
        field = s.szHomeDir;
        capacity = sizeof s.szHomeDir;
        name = "-t (the home folder) on the command line";
        break;
    case OptionTarget::SystemKey:
        (void)SetText(s.szSystemKey, value);
        return;
    case OptionTarget::None:
    case OptionTarget::Workers:
    case OptionTarget::NoScanCache:
        return;
    }
    // A folder too long for its field is refused (the batch then says so and runs nothing).
    (void)SetSetting(field, capacity, value, name, true);
}

// The word tokenizer over a command-line text: skips blanks, takes a quoted word to the next
// quote (quotes removed) or any other word to the next blank. Returns nothing at the end of the
// text; an empty word comes back as an empty text.
class WordReader
{
public:
    explicit WordReader(std::string_view text) : m_text(text) {}

    std::optional<std::string> Next()
    {
        while (m_pos < m_text.size() && m_text[m_pos] == ' ')
        {
            ++m_pos;
        }
        if (m_pos >= m_text.size())
        {
            return std::nullopt;
        }
        char end = ' ';
        if (m_text[m_pos] == '"')
        {
            end = '"';
            ++m_pos;
        }
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != end)
        {
            ++m_pos;
        }
        std::string word(m_text.substr(start, m_pos - start));
        if (m_pos < m_text.size())
        {
            ++m_pos; // past the character that ended the word
        }
        return word;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

bool TakesValue(OptionTarget target)
{
    return target != OptionTarget::None && target != OptionTarget::NoScanCache;
}

const std::vector<CommandLineOption>& CommandLineOptions()
{
    return s_options;
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine)
{
    std::vector<std::string> tokens;
    WordReader reader(commandLine);
    const std::optional<std::string> program = reader.Next();
    if (!program || program->empty())
    {
        return tokens;
    }
    for (std::optional<std::string> word = reader.Next(); word && !word->empty();
         word = reader.Next())
    {
        tokens.push_back(std::move(*word));
    }
    return tokens;
}

std::vector<std::string> ArgumentTokens(int argc, const char* const* argv)
{
    std::vector<std::string> tokens;
    for (int i = 1; i < argc && argv[i] != nullptr && argv[i][0] != '\0'; ++i)
    {
        tokens.emplace_back(argv[i]);
    }
    return tokens;
}

CommandLineRequest ParseTokens(const std::vector<std::string>& tokens)
{
    CommandLineRequest request;
    CoreSettings& s = Settings();
    for (std::size_t t = 0; t < tokens.size(); ++t)
    {
        const std::string& token = tokens[t];
        if (token == "--help")
        {
            s.dwGlobalOpts |= OPT_HELP;
            continue;
        }
        if (token == "--version")
        {
            request.bVersion = true;
            continue;
        }
        if (token.empty() || (token[0] != '-' && token[0] != '/'))
        {
            StoreValue(OptionTarget::SystemKey, token);
            continue;
        }
        for (std::size_t i = 1; i < token.size(); ++i)
        {
            const char letter = token[i];
            const CommandLineOption* row = FindLetter(letter);
            if (row == nullptr)
            {
                ReportMessage(kMsgOptionNotValid, token.c_str() + i);
                break;
            }
            s.dwGlobalOpts |= row->dwBits;
            if (row->target == OptionTarget::NoScanCache)
            {
                s.bNoScanCache = 1;
            }
            if (!TakesValue(row->target))
            {
                continue;
            }
            if (i + 1 != token.size())
            {
                ReportMessage(kMsgOptionTakesText, letter, letter);
                request.bStopped = true;
                return request;
            }
            if (t + 1 >= tokens.size())
            {
                ReportMessage(kMsgOptionTextMissing, letter);
                request.bStopped = true;
                return request;
            }
            ++t;
            StoreValue(row->target, tokens[t]);
        }
    }
    return request;
}

CommandLineRequest ParseCommandLine(std::string_view commandLine)
{
    return ParseTokens(SplitCommandLine(commandLine));
}

void PrintOptionTable(std::FILE* out)
{
    std::fputs("Usage: karvo [-abcehilnprsu] [-d pattern] [-j threads] [-k pattern] [-q folder] "
               "[-t folder] [system]\n",
               out);
    for (const CommandLineOption& row : s_options)
    {
        if (row.cLetter == 0)
        {
            std::fprintf(out, "  %-12s %s\n", "system", row.pszDescription);
        }
        else if (!TakesValue(row.target))
        {
            std::fprintf(out, "  -%c           %s\n", row.cLetter, row.pszDescription);
        }
        else if (row.target == OptionTarget::Workers)
        {
            std::fprintf(out, "  -%c <number>  %s\n", row.cLetter, row.pszDescription);
        }
        else
        {
            std::fprintf(out, "  -%c <string>  %s\n", row.cLetter, row.pszDescription);
        }
    }
    std::fputs("  --help       this table\n"
               "  --version    the program's version\n",
               out);
}
