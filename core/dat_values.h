#pragma once

// Number and digest texts of dat files.

#include <cstdint>

// A hexadecimal number as strtoul reads it with base 16: leading white space, an optional
// sign and "0x", then digits up to the first other character; no digits give 0. A value
// beyond 32 bits gives 0xFFFFFFFF.
[[nodiscard]] uint32_t ReadHexValue(const char* text);

// A decimal size: leading white space, then digits up to the first other character; no
// digits give 0. Only the low 32 bits of a larger value are kept, as for the size of a
// scanned file.
[[nodiscard]] uint32_t ReadSizeValue(const char* text);

// True when `text` is one or more decimal digits and nothing else.
[[nodiscard]] bool IsDecimalText(const char* text);

// True when the first character of `text` is a hexadecimal digit.
[[nodiscard]] bool StartsWithHexDigit(const char* text);

// Reads an MD5 text into `md5` from its end: the last two hexadecimal digits give the last
// byte, the two before them the byte before, and so on for 16 bytes. A shorter text leaves
// the leading bytes 0, and a single leftover first digit forms a byte by itself. Only the run
// of hexadecimal digits at the start of the text counts.
void ReadMd5Text(const char* text, uint8_t md5[16]);
