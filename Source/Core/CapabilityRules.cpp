/*
 * Answers capability questions about the maker's products from the catalog-form product id, the
 * model name or the firmware text. Each rule is a fixed lookup in an id list, a name list or a
 * pattern, with only function-local constants as state. selectsHpaDcoOnLcd builds on
 * supportsHpaDco.
 */
#include "CapabilityRules.h"

#include <QRegularExpression>

#include <initializer_list>

namespace {

// True when `value` equals any entry of `list`; an empty list gives false.
bool isOneOf(int value, std::initializer_list<int> list)
{
    for (int v : list)
        if (v == value)
            return true;
    return false;
}

} // namespace

const QStringList& enclosureModelNames()
{
    static const QStringList names = {
        "Fjordcase 2",   "Fjordcase 4",   "Cairnstack 4",  "Cairnstack 8",  "Tarnbox 1",    "Tarnbox 2",
        "Skerry Duo",    "Skerry Quad",   "Brattle 2",     "Brattle 4",     "Holmvault 4",  "Holmvault 5",
        "Lindwell 2",    "Lindwell 4",    "Orrin Tower 4", "Orrin Tower 8", "Sundet Rack 4",
    };
    return names;
}

bool supportsEnclosureAlarms(int productId, QString name)
{
    // A product id other than -1 decides alone and the name is ignored; only -1 falls back to the
    // model name list.
    if (productId != -1)
        return isOneOf(productId, {5, 17, 31, 34, 35, 36});
    if (name.isEmpty())
        return false;
    return enclosureModelNames().contains(name, Qt::CaseInsensitive);
}

QString extractFirmwareVersion(QString text)
{
    // One letter or digit, an optional digit, then two and four digits each after a dot or
    // underscore: "f_10_0003" matches as f, _, 10, _, 0003.
    static const QRegularExpression version(R"([\da-zA-Z]\d?[\._]\d{2}[\._]\d{4})");
    const QRegularExpressionMatch match = version.match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

int oxChipTypeFromName(QString name)
{
    static const struct {
        const char* model;
        int code;
    } chips[] = {{"936DS", 16}, {"936QSE", 18}, {"944SE", 20}, {"934", 14}};
    // The first entry whose model text contains `name` wins, so the order matters: "936" gives 16
    // from 936DS, while "34" passes the first three entries and gives 14.
    for (const auto& chip : chips)
        if (QString::fromLatin1(chip.model).contains(name, Qt::CaseInsensitive))
            return chip.code;
    return -1;
}

QString oxChipTypeName(int chipType)
{
    switch (chipType) {
    case 14: return QStringLiteral("934");
    case 16: return QStringLiteral("936DS");
    case 18: return QStringLiteral("936QSE");
    case 20: return QStringLiteral("944SE");
    default: return QStringLiteral("UNKNOWN");
    }
}

bool supportsHpaDco(int productId, QString name, QString firmwareVersion)
{
    if (!isOneOf(productId, {23, 24, 26, 51, 52, 53, 54, 55, 57}))
        return false;
    if (productId == 54)
        return name.contains(QStringLiteral("Forensic"), Qt::CaseSensitive);
    if (productId == 24) {
        // Early firmware of this product cannot change the behaviour.
        static const QStringList early = {"f.10.0000", "f.10.0001", "f.10.0002", "f.10.0003",
                                          "f_10_0000", "f_10_0001", "f_10_0002", "f_10_0003"};
        return !firmwareVersion.isEmpty() && !early.contains(firmwareVersion, Qt::CaseSensitive);
    }
    return true;
}

bool selectsHpaDcoOnLcd(int productId, QString name)
{
    // For 51, 52 and 55 supportsHpaDco is true whatever the firmware text, so passing an empty
    // version changes nothing; only product 24 reads it.
    return supportsHpaDco(productId, name, QString()) && isOneOf(productId, {51, 52, 55});
}
