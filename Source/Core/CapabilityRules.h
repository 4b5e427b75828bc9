// What a product can do, told from its product id (catalog form), name or firmware version.
#pragma once

#include <QString>
#include <QStringList>

/// The maker's enclosure model names that have alarm settings, for products without a product id.
const QStringList& enclosureModelNames();

/// The product has enclosure alarm settings: by product id, or by model name when the id is -1.
bool supportsEnclosureAlarms(int productId, QString name);

/// The first firmware version in `text` (such as f_10_0003), or an empty text.
QString extractFirmwareVersion(QString text);

/// The bridge-chip type code of the first chip model text that contains `name`; -1 when none does.
int oxChipTypeFromName(QString name);

/// The chip model text of a bridge-chip type code; "UNKNOWN" for any code without one.
QString oxChipTypeName(int chipType);

/// The product's HPA/DCO behaviour can be handled by this program.
bool supportsHpaDco(int productId, QString name, QString firmwareVersion);

/// The product chooses its HPA/DCO behaviour on its own LCD screen.
bool selectsHpaDcoOnLcd(int productId, QString name);
