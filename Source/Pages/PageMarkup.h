// Coloured markup that several pages put into their rich-text labels.
#pragma once

#include <QString>

/// `markup` in the given colour.
inline QString colored(const QString& color, const QString& markup)
{
    return QStringLiteral("<font color='%1'>%2</font>").arg(color, markup);
}

/// The gray italic "Unavailable" that stands wherever a value is unknown.
inline QString unavailableMarkup()
{
    return colored(QStringLiteral("gray"), QStringLiteral("<i>Unavailable</i>"));
}
