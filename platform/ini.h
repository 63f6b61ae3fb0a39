#pragma once

// An INI document with the rules of the Windows profile files: section and key names match
// without regard to case, a key that is absent or has an empty value counts as not read, struct
// values are hexadecimal bytes followed by a checksum byte. The document keeps every line it was
// parsed from (comments, unknown sections and keys, lines it cannot make sense of), so rewriting a
// file changes only the keys that were set. Lines may end in CR LF or LF; a rewrite keeps the line
// end the file used (LF for a new file).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniDocument
{
public:
    // Files larger than this are not read (they cannot be settings files).
    static constexpr std::size_t kMaxFileSize = 16u << 20;

    // Replaces the document by the parsed text.
    void Parse(std::string_view text);

    // Replaces the document by the file's content. A file that does not exist gives an empty
    // document and 0; any other failure gives an empty document and the errno value.
    int Load(const std::string& path);

    // Writes the document to `path` atomically. Returns 0 or an errno value (the file is then
    // unchanged).
    int Save(const std::string& path) const;

    // The document as text.
    std::string Text() const;

    // The value of section/key with surrounding blanks and a pair of enclosing quotes removed, or
    // nothing when the key is absent or its value empty. The first matching section and key win.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // Sets section/key to `value` (line breaks in it become blanks). An existing key keeps its
    // place; a new key goes after the section's last key; a new section goes at the end.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // The struct stored in section/key when it holds exactly `size` bytes and its checksum matches.
    std::optional<std::vector<std::uint8_t>>
    GetStruct(std::string_view section, std::string_view key, std::size_t size) const;

    // Stores `size` bytes as a struct value.
    void SetStruct(std::string_view section, std::string_view key, const void* data,
                   std::size_t size);

    // The struct text of `size` bytes: two upper-case hex digits per byte, then the checksum
    // byte (low 8 bits of the sum of the bytes).
    static std::string EncodeStruct(const void* data, std::size_t size);

    // Decodes a struct text; nothing when its length or checksum does not match `size` bytes.
    static std::optional<std::vector<std::uint8_t>> DecodeStruct(std::string_view text,
                                                                 std::size_t size);

private:
    enum class Kind : std::uint8_t
    {
        Other,
        Section,
        Key,
    };

    struct Line
    {
        std::string text;
        Kind kind = Kind::Other;
        std::string name;           // section name, or key name (trimmed)
        std::size_t valueStart = 0; // key lines: offset of the text after "="
    };

    static Line ParseLine(std::string text);
    std::optional<std::size_t> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(std::size_t sectionLine, std::string_view key) const;

    std::vector<Line> m_lines;
    bool m_crlf = false;
};

// Case-insensitive comparison of ASCII names.
bool EqualNamesNoCase(std::string_view a, std::string_view b);
