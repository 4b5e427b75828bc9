/*
 * Runs scans and SMART reads on the calling thread through workers that write straight into this
 * object's device, incompatible-device and disabled-drive members, then emits a signal. The
 * bridge-chip manager singleton lives as long as this object: it is created and opened in the
 * constructor, then closed and destroyed in the destructor. GetOxDeviceMgr reads the bridge-chip
 * device again and hands out the manager only when that device is the one the caller chose.
 */
#include "DeviceIoManager.h"

#include "FieldText.h"
#include "OxDeviceMgr.h"
#include "QuarnlibWorker.h"
#include "ScanAllWorker.h"

DeviceIoManager::DeviceIoManager() : QObject(nullptr)
{
    zmSingleton<OxDeviceMgr>::Create()->Open();
}

DeviceIoManager::~DeviceIoManager()
{
    // Close runs before Destroy, while the instance it is called on still exists.
    zmSingleton<OxDeviceMgr>::Instance()->Close();
    zmSingleton<OxDeviceMgr>::Destroy();
}

void DeviceIoManager::Scan()
{
    // The worker gets the members' addresses and fills them itself; the scan time is stamped only
    // after it returns.
    ScanAllWorker worker(&devices, &incompatibleDevices, &drivesLeftDisabled);
    worker.Scan();
    OnFinished();
}

void DeviceIoManager::OnFinished()
{
    lastScan = QDateTime::currentDateTime();
    emit Finished();
}

int DeviceIoManager::GetDeviceCount() const { return devices.size(); }

Device DeviceIoManager::GetDevice(int index) const
{
    return index >= 0 && index < devices.size() ? devices[index] : Device();
}

Device* DeviceIoManager::GetDevicePtr(int index)
{
    return index >= 0 && index < devices.size() ? &devices[index] : nullptr;
}

int DeviceIoManager::GetIncompatibleCount() const { return incompatibleDevices.size(); }

IncompatibleDevice DeviceIoManager::GetIncompatible(int index) const
{
    return index >= 0 && index < incompatibleDevices.size() ? incompatibleDevices[index] : IncompatibleDevice();
}

QDateTime DeviceIoManager::GetLastScan() const { return lastScan; }

void DeviceIoManager::GetSmartData(int index)
{
    QuarnlibWorker worker(&devices);
    worker.GetSmartData(index);
    emit SmartDataRetrieved();
}

QString DeviceIoManager::GetDisabledDrivesMessage() const
{
    if (drivesLeftDisabled.isEmpty())
        return QString();
    QStringList drives;
    // Each character is one drive letter: "EF" becomes "E:, F:".
    for (QChar letter : drivesLeftDisabled)
        drives << QString(letter) + ':';
    return QStringLiteral("The scan took %1 offline to search for a bridge-chip device and could not bring it back. "
                          "Disconnect the device and connect it again to use it.")
        .arg(drives.join(QStringLiteral(", ")));
}

OxDeviceMgr* DeviceIoManager::GetOxDeviceMgr(const Device& device, QString* error)
{
    QString text;
    OxDeviceMgr* mgr = zmSingleton<OxDeviceMgr>::Instance();
    const int r = mgr->FindDevice();
    if (r == OxDeviceMgr::ResultReady) {
        bool matches = false;
        try {
            OxDeviceInfoPtr info = newOxDeviceInfo();
            zmOxGetDeviceInfo(info.get());
            // The scan kept only as much of the serial as its record holds.
            DockInfo found;
            // The live serial passes through the same setter that the scan used, so both sides are
            // cut to the same length before they are compared.
            ScanAllWorker::SetBridgeSerialNumber(found, fieldText(info->serialNumber));
            // The live USB product id is put into catalog form, the form in which the scan stored
            // `dock.productId`.
            matches = catalogProductId(static_cast<int>(info->productId)) == device.dock.productId &&
                      fieldText(found.serialNumber) == fieldText(device.dock.serialNumber);
            if (!matches)
                text = QStringLiteral("The device detected does not match the intended target.");
        } catch (const zmOxException&) {
            // Neither a match nor a known mismatch: the unknown-error text below.
        }
        if (!matches)
            mgr = nullptr;
    } else if (r == OxDeviceMgr::ResultNotFound) {
        text = QStringLiteral("The device could not be found.");
        mgr = nullptr;
    } else {
        text = QStringLiteral("The device is not ready for upload. Try resetting the device.");
        mgr = nullptr;
    }
    // A thrown exception leaves `text` empty with the manager cleared, so it ends up with this
    // generic message.
    if (!mgr && text.isEmpty())
        text = QStringLiteral("Unknown error occurred. Try resetting the device.");
    // On success `text` is still empty, so the caller's error string is cleared.
    if (error)
        *error = text;
    return mgr;
}
