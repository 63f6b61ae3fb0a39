#pragma once

// The texts of the version check: the program's own version text and the comparison with the
// text a version server announces.

#include <cstddef>
#include <string>
#include <string_view>

// Where the announced version lies on the version server, and how much of it is read.
inline constexpr const char* kVersionFilePath = "/files/karvo/version.txt";
inline constexpr std::size_t kVersionTextLimit = 512;

// The version server used when the settings name none.
inline constexpr const char* kDefaultVersionHost = "karvo.example.org";

// "KARVO v<a>.<m>" for a version "a.b.c.d": m = b * 10 + c, and when d is not 0, m * 10 + d
// ("3.6.6.0" gives "KARVO v3.66", "3.6.6.1" gives "KARVO v3.661"). Missing numbers count as 0.
std::string OwnVersionText(std::string_view version);

// The announced text as it is compared: at most kVersionTextLimit bytes, ending at the first zero
// byte, without the blanks, tabs and line ends at its end.
std::string AnnouncedVersionText(std::string_view received);

// True when `announced` is greater than `own`, comparing bytes as unsigned values (a text that
// is a proper prefix of the other is the smaller one).
bool IsNewerVersion(std::string_view announced, std::string_view own);

// True when `host` can name the version server: a host name or address, optionally with a port
// (":8080"), made of letters, digits, ".", "-", ":" and "[" "]" for IPv6; nothing that would turn
// the address into another path, user or scheme.
bool IsValidVersionHost(std::string_view host);
