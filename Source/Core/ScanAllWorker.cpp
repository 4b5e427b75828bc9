#include "ScanAllWorker.h"

#include "FieldText.h"

#include <QRegularExpression>

void ScanAllWorker::SanitizeStrings(Device& device)
{
    static const QRegularExpression nameJunk(R"([^0-9A-Za-z(),_/\-\s])");
    static const QRegularExpression serialJunk(R"([^0-9A-Za-z\-])");
    static const QRegularExpression vendorJunk(R"([^A-Za-z\s\-])");

    DockInfo& dock = device.dock;
    setFieldText(dock.name, fieldText(dock.name).remove(nameJunk).toUtf8());
    setFieldText(dock.serialNumber, fieldText(dock.serialNumber).remove(serialJunk).toUtf8());
    setFieldText(dock.vendorName, fieldText(dock.vendorName).trimmed().remove(vendorJunk).toUtf8());
}
