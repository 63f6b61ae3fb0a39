/*
 * Holds an INI text as a list of lines, each classified by ParseLine, and answers lookups by
 * scanning that list. Load reads a file and hands it to Parse; Get and Set find their line through
 * FindSection and then FindKey, and the struct calls add a hex coding on top of them; Text joins
 * the lines again for Save. Set builds its lines through ParseLine too, so kind, name and value
 * offset agree with the stored text. Line indexes from the find methods hold only until the list
 * changes.
 */
#include "platform/ini.h"

#include "platform/file_ops.h"

#include <cerrno>

namespace
{

// A line feed is not in the set because no stored line holds one: Parse cuts there and OneLine
// replaces it.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back()))
    {
        text.remove_suffix(1);
    }
    return text;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

// A value as it is written into a line: no line breaks.
std::string OneLine(std::string_view value)
{
    std::string text(value);
    for (char& c : text)
    {
        if (c == '\r' || c == '\n')
        {
            c = ' ';
        }
    }
    return text;
}

} // namespace

bool EqualNamesNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
        {
            x = static_cast<char>(x + 32);
        }
        if (y >= 'A' && y <= 'Z')
        {
            y = static_cast<char>(y + 32);
        }
        if (x != y)
        {
            return false;
        }
    }
    return true;
}

IniDocument::Line IniDocument::ParseLine(std::string text)
{
    Line line;
    const std::string_view body = Trim(text);
    if (!body.empty() && body.front() == '[')
    {
        const std::size_t close = body.find(']');
        line.kind = Kind::Section;
        // A missing "]" is tolerated: the rest of the line becomes the name. For "[ab] x" close is
        // 3, so two characters from offset 1 are taken and the tail is ignored.
        line.name = std::string(Trim(
            body.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
    }
    else if (!body.empty() && body.front() != ';' && body.front() != '#')
    {
        // Searched in the untrimmed text, not in body, since valueStart must index the stored
        // line: "  a = 1" has its "=" at 4 and its value from 5.
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
        {
            const std::string_view key = Trim(std::string_view(text).substr(0, equals));
            // A line such as "=x" stays Other: it is kept for rewriting, but no lookup finds it.
            if (!key.empty())
            {
                line.kind = Kind::Key;
                line.name = std::string(key);
                line.valueStart = equals + 1;
            }
        }
    }
    // Moved last, because body and key are views into text.
    line.text = std::move(text);
    return line;
}

void IniDocument::Parse(std::string_view text)
{
    m_lines.clear();
    m_crlf = false;
    bool first = true;
    while (!text.empty())
    {
        std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        if (end == std::string_view::npos)
        {
            text = {};
        }
        else
        {
            text.remove_prefix(end + 1);
        }
        const bool crlf = !raw.empty() && raw.back() == '\r';
        // Carriage returns at the end of a line carry nothing; a rewrite uses one line end.
        while (!raw.empty() && raw.back() == '\r')
        {
            raw.remove_suffix(1);
        }
        // The first line that ends in a line feed sets the line end for the whole document; a
        // mixed file becomes uniform when written.
        if (first && end != std::string_view::npos)
        {
            m_crlf = crlf;
            first = false;
        }
        m_lines.push_back(ParseLine(std::string(raw)));
    }
}

int IniDocument::Load(const std::string& path)
{
    std::string content;
    const int err = ReadWholeFile(path, content, kMaxFileSize);
    if (err != 0)
    {
        // Parsing nothing also resets m_crlf, so no state of an earlier file survives a failed
        // load.
        Parse({});
        return err == ENOENT ? 0 : err;
    }
    Parse(content);
    return 0;
}

std::string IniDocument::Text() const
{
    const std::string_view end = m_crlf ? "\r\n" : "\n";
    std::string text;
    for (const Line& line : m_lines)
    {
        text += line.text;
        text += end;
    }
    return text;
}

int IniDocument::Save(const std::string& path) const
{
    return WriteFileAtomic(path, Text());
}

std::optional<std::size_t> IniDocument::FindSection(std::string_view section) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i)
    {
        if (m_lines[i].kind == Kind::Section && EqualNamesNoCase(m_lines[i].name, section))
        {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> IniDocument::FindKey(std::size_t sectionLine, std::string_view key) const
{
    // A key belongs to the section only up to the next header, so the scan stops there; a repeated
    // section further down is not looked at.
    for (std::size_t i = sectionLine + 1; i < m_lines.size(); ++i)
    {
        if (m_lines[i].kind == Kind::Section)
        {
            break;
        }
        if (m_lines[i].kind == Kind::Key && EqualNamesNoCase(m_lines[i].name, key))
        {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const
{
    const auto sectionLine = FindSection(section);
    if (!sectionLine)
    {
        return std::nullopt;
    }
    const auto keyLine = FindKey(*sectionLine, key);
    if (!keyLine)
    {
        return std::nullopt;
    }
    const Line& line = m_lines[*keyLine];
    std::string_view value = Trim(std::string_view(line.text).substr(line.valueStart));
    // The length test keeps a lone quote from matching itself as a pair. One pair goes, and blanks
    // inside it stay.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
    {
        value = value.substr(1, value.size() - 2);
    }
    if (value.empty())
    {
        return std::nullopt;
    }
    return std::string(value);
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    std::string text = OneLine(key);
    text += '=';
    text += OneLine(value);

    auto sectionLine = FindSection(section);
    if (!sectionLine)
    {
        m_lines.push_back(ParseLine("[" + OneLine(section) + "]"));
        m_lines.push_back(ParseLine(std::move(text)));
        return;
    }
    if (const auto keyLine = FindKey(*sectionLine, key))
    {
        // Keep the key's own spelling.
        Line& line = m_lines[*keyLine];
        // Everything up to and including "=" is kept: "Key = old" set to "new" becomes "Key =new".
        // Parsing again renews the name and offset.
        line = ParseLine(line.text.substr(0, line.valueStart) + OneLine(value));
        return;
    }
    // With no key in the section the new line goes right under the header; otherwise it goes after
    // the last key, ahead of any blank or comment lines before the next section.
    std::size_t insertAt = *sectionLine + 1;
    for (std::size_t i = *sectionLine + 1; i < m_lines.size(); ++i)
    {
        if (m_lines[i].kind == Kind::Section)
        {
            break;
        }
        if (m_lines[i].kind == Kind::Key)
        {
            insertAt = i + 1;
        }
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                   ParseLine(std::move(text)));
}

std::string IniDocument::EncodeStruct(const void* data, std::size_t size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text;
    text.reserve(size * 2 + 2);
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
        sum += bytes[i];
    }
    // Bytes 01 and FF sum to 0x100, whose low byte is 0, giving "01FF00". Wrapping of the unsigned
    // sum would not alter those low 8 bits.
    text += kDigits[(sum >> 4) & 15];
    text += kDigits[sum & 15];
    return text;
}

std::optional<std::vector<std::uint8_t>> IniDocument::DecodeStruct(std::string_view text,
                                                                   std::size_t size)
{
    // Two digits per byte plus two for the checksum, so 2 bytes need 6 characters; the loop below
    // relies on this for its indexes.
    if (text.size() != size * 2 + 2)
    {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(size + 1);
    // Runs to size inclusive: the last turn decodes the checksum into the extra element, which
    // pop_back removes before returning.
    for (std::size_t i = 0; i <= size; ++i)
    {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
        {
            return std::nullopt;
        }
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        sum += bytes[i];
    }
    if ((sum & 0xFF) != bytes[size])
    {
        return std::nullopt;
    }
    bytes.pop_back();
    return bytes;
}

std::optional<std::vector<std::uint8_t>>
IniDocument::GetStruct(std::string_view section, std::string_view key, std::size_t size) const
{
    const auto value = Get(section, key);
    if (!value)
    {
        return std::nullopt;
    }
    return DecodeStruct(*value, size);
}

void IniDocument::SetStruct(std::string_view section, std::string_view key, const void* data,
                            std::size_t size)
{
    Set(section, key, EncodeStruct(data, size));
}
