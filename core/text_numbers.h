#pragma once

// Number readers of the database formats, with the forgiving rules of the C library
// functions the formats were written for, but without undefined behaviour on overflow.

#include <cstdint>

// Like atoi: leading white space, an optional sign, decimal digits up to the first other
// character; no digits give 0. Values beyond the 32-bit range saturate.
[[nodiscard]] int32_t ReadInt(const char* text);

// Like strtoull for a file size: as ReadInt, but the magnitude saturates at 2^64 - 1; a minus
// sign negates a magnitude of up to 32 bits modulo 2^32, as a 32-bit reader did.
[[nodiscard]] uint64_t ReadSize(const char* text);

// Like strtoul with base 16: leading white space, an optional sign, an optional "0x" or "0X",
// hexadecimal digits up to the first other character; nothing gives 0. Values above
// 0xFFFFFFFF saturate; a minus sign negates modulo 2^32.
[[nodiscard]] uint32_t ReadHex(const char* text);

// Reads an MD5 digest from hexadecimal text, from its end: the last two digits give the last
// byte, the two before them the byte before, and so on for 16 bytes. Fewer than 32 digits
// leave the leading bytes 0, and a single leftover first digit forms a byte by itself. Blanks
// around the text are ignored. Returns false (digest all zero) for a text that is empty after
// the blanks or begins with "-": such a file has no MD5.
bool ReadMd5(const char* text, uint8_t digest[16]);

// Value of one hexadecimal digit, or -1.
[[nodiscard]] int HexDigit(char c);
