#pragma once

// Letters, digits and case of format text (drive letters, device names, header names, hex digits) by
// ASCII rules. The C library's versions follow the user's locale once a program has set it, and under
// Turkish rules 'i' does not turn into 'I'.

namespace zmplatform {

template <typename Char>
constexpr bool isAsciiLetter(Char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <typename Char>
constexpr bool isAsciiDigit(Char c)
{
    return c >= '0' && c <= '9';
}

template <typename Char>
constexpr bool isAsciiHexDigit(Char c)
{
    return isAsciiDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

template <typename Char>
constexpr bool isAsciiSpace(Char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename Char>
constexpr Char asciiUpper(Char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

template <typename Char>
constexpr Char asciiLower(Char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

}  // namespace zmplatform
