#pragma once

// Helpers for the tests of the database core: building KDB texts, loading them into the
// process-wide model without a container, and writing small zip archives (stored members).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The record separator of code page 1252 texts and of UTF-8 texts.
inline const std::string kSep1252 = "\xAC";
inline const std::string kSepUtf8 = "\xC2\xAC";

// One record line: the separator, then the fields joined by it.
std::string RecordLine(const std::vector<std::string>& fields, const std::string& sep = kSep1252);

// `count` empty fields.
std::vector<std::string> EmptyFields(int count);

// A version 98 record: the name, 20 empty named fields, two numbers and an ignored field, then
// CRC, size, attribute and name of every file (no MD5), and CR LF.
std::string Record98(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& files);

// `size` bytes of text made from `seed` (distinct seeds give distinct contents).
std::string SeededContent(const std::string& seed, std::size_t size);

// A KDB header (version line when `version` is not empty, the other lines as given) followed
// by the separator line.
std::string KdbHeader(const std::string& version, const std::vector<std::string>& lines = {});

// Frees the loaded data, clears the header, sets the system name, then reads header and body
// of `text` and runs the index pass, as the loader does after reading a database. Returns the
// records read, or -1 when the header reader gave no KDB body.
int LoadKdbText(const std::string& text, const char* system = "Test");

// Writes a zip archive with stored (uncompressed) members to `path`.
void WriteStoredZip(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& members);

// Resets settings, database, catalogue and header to the state after start-up.
void ResetDatabaseState();
