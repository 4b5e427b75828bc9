#include "ScanAllWorker.h"

#include "CapabilityRules.h"
#include "FieldText.h"
#include "QuarnlibLock.h"

#include <QRegularExpression>

namespace {

/// The vendor id of the bridge-chip maker, which some docks report instead of the maker's.
constexpr int kBridgeChipVendorId = 0x0928;

/// An empty chip model counts as contained, as the device library's own chip test does.
bool isEnclosureChipModel(const QString& chipModel)
{
    return QStringLiteral("936DS").contains(chipModel, Qt::CaseInsensitive) ||
           QStringLiteral("936QSE").contains(chipModel, Qt::CaseInsensitive);
}

bool isUsbOrFireWire(int busType) { return busType == 7 || busType == 4; }

} // namespace

ScanAllWorker::ScanAllWorker(QVector<Device>* devices, QVector<IncompatibleDevice>* incompatibleDevices)
    : devices(devices), incompatibleDevices(incompatibleDevices)
{
}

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

QByteArray ScanAllWorker::CatalogName(const QString& name)
{
    static const QRegularExpression numberedPart(R"(\(.*\d+.*\))");
    return QString(name).remove(numberedPart).trimmed().toLocal8Bit().left(99);
}

bool ScanAllWorker::IsSupported(QuarnDevInfo* info, IncompatibleReason* reason, QString name, QString vendorName,
                                int productId, int usbVendorId)
{
    *reason = ReasonNone;
    if (name.isEmpty() || vendorName.isEmpty())
        return false;
    const QByteArray cleanName = CatalogName(name);

    const bool makerName = vendorName.compare(QLatin1String("Quarn"), Qt::CaseInsensitive) == 0 ||
                           vendorName.compare(QLatin1String("Zemlit"), Qt::CaseInsensitive) == 0;
    const bool makerVendor = usbVendorId == kQuarnUsbVendorId || (usbVendorId == kBridgeChipVendorId && makerName);
    if (!makerVendor) {
        *reason = ReasonForeignDevice;
        return false;
    }

    const QuarnBool found = productId != 0 ? quarnlib_devel_IsValidProductId(productId, *info)
                                           : quarnlib_devel_IsValidDeviceString(cleanName.constData(), *info, -1);
    if (found != QuarnTrue) {
        *reason = ReasonUnknownProduct;
        return false;
    }
    if (!info->appDrevik) {
        *reason = ReasonUnsupportedProduct;
        return false;
    }
    return true;
}

int ScanAllWorker::readLibraryDevices(int* makerCount)
{
    const int count = quarnlib_devel_FindDevices(QuarnFalse, QuarnTrue, QuarnFalse);
    *makerCount = quarnlib_devel_QuarnDeviceCount();
    int bridgeIndex = -1;
    for (int i = 0; i < count; ++i) {
        Device d;
        if (quarnlib_devel_GetDeviceInfo(i, &d) != QuarnTrue)
            continue;
        DockInfo& dock = d.dock;
        dock.productId = catalogProductId(dock.productId);
        if (!dock.isQuarnDevice)
            continue;
        d.fromBridgeLibrary = false;
        d.hasEnclosureAlarms = dock.bufferVersion > 3 ? isEnclosureChipModel(fieldText(dock.chipModel))
                                                      : supportsEnclosureAlarms(dock.productId, fieldText(dock.name));
        SanitizeStrings(d);

        if (bridgeIndex == -1 && isUsbOrFireWire(d.busType) && dock.bufferVersion == 0)
            bridgeIndex = devices->size();

        QuarnDevInfo info;
        IncompatibleReason reason;
        const bool supported = IsSupported(&info, &reason, fieldText(dock.name), fieldText(dock.vendorName),
                                           dock.productId, dock.usbVendorId);
        // From the first dock without a readable product-information block on, its neighbours stay listed,
        // since the uploader library may yet tell what they are.
        if (supported || bridgeIndex != -1)
            devices->append(d);
        else
            incompatibleDevices->append({fieldText(dock.name), fieldText(dock.serialNumber), dock.productId, reason});
    }
    return bridgeIndex;
}

void ScanAllWorker::Scan()
{
    devices->clear();
    incompatibleDevices->clear();
    {
        QuarnlibLock lock;
        if (quarnlib_Open() != 0) {
            int makerCount = 0;
            const int bridgeIndex = readLibraryDevices(&makerCount);
            Q_UNUSED(bridgeIndex);
        }
        quarnlib_Close();
    }
    emit ScanDone();
}
