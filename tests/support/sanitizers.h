#pragma once

// Whether the tests were built with AddressSanitizer, which reports some things a normal build
// lets happen (a refused allocation of nearly 2^64 bytes, for one) and changes memory figures.

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif
