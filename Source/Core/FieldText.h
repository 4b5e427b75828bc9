// Bounded access to the fixed-size text fields of the device records.
#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstring>

/// The text of a record field up to its terminator or its end, whichever comes first, read as UTF-8.
/// Some fields (`DockInfo::chipModel`, `DockInfo::pin`) are full without a terminator.
template <std::size_t N>
QString fieldText(const char (&field)[N])
{
    return QString::fromUtf8(field, static_cast<int>(strnlen(field, N)));
}

/// Writes `text` into a record field that may be full without a terminator (`DockInfo::chipModel`,
/// `DockInfo::pin`): at most N bytes, the rest zero-filled.
template <std::size_t N>
void setFieldBytes(char (&field)[N], const QByteArray& text)
{
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(text.size()), N);
    std::memset(field, 0, N);
    std::memcpy(field, text.constData(), length);
}

/// Writes `text` into a record field, cut to leave room for the terminator, and zero-fills the rest.
template <std::size_t N>
void setFieldText(char (&field)[N], const QByteArray& text)
{
    static_assert(N > 0, "a field holds at least its terminator");
    setFieldBytes(field, text.left(static_cast<int>(N - 1)));
}
