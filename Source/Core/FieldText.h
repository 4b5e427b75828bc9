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

/// Writes `text` into a record field, cut to leave room for the terminator, and zero-fills the rest.
template <std::size_t N>
void setFieldText(char (&field)[N], const QByteArray& text)
{
    static_assert(N > 0, "a field holds at least its terminator");
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(text.size()), N - 1);
    std::memset(field, 0, N);
    std::memcpy(field, text.constData(), length);
}
