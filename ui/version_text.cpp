/*
 * Turns a dotted version number into display text, cleans text received from outside, and orders
 * two such texts byte by byte. Received text has to be cleaned before it is compared, because a
 * line end left on an otherwise equal text would make it the longer, and so the newer, one. The
 * functions share no state.
 */
#include "ui/version_text.h"

#include <cstdio>

std::string OwnVersionText(std::string_view version)
{
    unsigned numbers[4] = {0, 0, 0, 0};
    std::size_t index = 0;
    for (const char c : version)
    {
        if (c == '.')
        {
            // A fourth dot ends the scan, which keeps index inside the four numbers.
            if (++index == 4)
                break;
        }
        else if (c >= '0' && c <= '9')
        {
            // The mask keeps each number within 16 bits at every digit, so a long run of digits
            // wraps instead of growing: "65537" gives 1.
            numbers[index] = (numbers[index] * 10 + static_cast<unsigned>(c - '0')) & 0xFFFFu;
        }
    }
    unsigned minor = numbers[1] * 10 + numbers[2];
    if (numbers[3] != 0)
        minor = minor * 10 + numbers[3];
    char text[48];
    std::snprintf(text, sizeof text, "KARVO v%u.%u", numbers[0], minor);
    return text;
}

std::string AnnouncedVersionText(std::string_view received)
{
    if (received.size() > kVersionTextLimit)
        received = received.substr(0, kVersionTextLimit);
    const std::size_t zero = received.find('\0');
    if (zero != std::string_view::npos)
        received = received.substr(0, zero);
    // Trimming comes after the cut at the zero byte, so "v3.67\r\n" followed by a zero byte and
    // more text still ends as "v3.67".
    while (!received.empty())
    {
        const char last = received.back();
        if (last != ' ' && last != '\t' && last != '\r' && last != '\n')
            break;
        received.remove_suffix(1);
    }
    return std::string(received);
}

bool IsNewerVersion(std::string_view announced, std::string_view own)
{
    const std::size_t common = announced.size() < own.size() ? announced.size() : own.size();
    for (std::size_t i = 0; i < common; ++i)
    {
        // Plain char may be signed; without the casts, bytes above 127 would sort below the ASCII
        // characters.
        const auto a = static_cast<unsigned char>(announced[i]);
        const auto b = static_cast<unsigned char>(own[i]);
        if (a != b)
            return a > b;
    }
    return announced.size() > own.size();
}

bool IsValidVersionHost(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (const char c : host)
    {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' ||
                             c == '[' || c == ']';
        if (!allowed)
            return false;
    }
    return host.front() != '.' && host.front() != '-' && host.front() != ':';
}
