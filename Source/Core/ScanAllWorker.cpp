/*
 * Builds the scan's device list under the device library lock: readLibraryDevices lists the
 * maker's docks and sets incompatible ones aside, then, when the library counted no maker device
 * or a dock had bufferVersion 0, searchBridgeDevice asks the uploader library and fills that dock
 * or a new entry from bridgeConfig. Outside the lock, the write-block test and firmware hash run
 * as the settings ask, and ScanDone ends the call. The output lists and bridgeConfig are reset on
 * each Scan.
 */
#include "ScanAllWorker.h"

#include "CapabilityRules.h"
#include "FieldText.h"
#include "OxDeviceMgr.h"
#include "QuarnlibLock.h"
#include "Settings.h"
#include "TambletWorker.h"
#include "WriteBlockTest.h"

#include <QRegularExpression>

namespace {

/// The vendor id of the bridge-chip maker, which some docks report instead of the maker's.
constexpr int kBridgeChipVendorId = 0x0928;

/// An empty chip model counts as contained, as the device library's own chip test does.
bool isEnclosureChipModel(const QString& chipModel)
{
    // QString::contains tests whether chipModel is a piece of either name, so "936" or "qse" also
    // count, with case ignored.
    return QStringLiteral("936DS").contains(chipModel, Qt::CaseInsensitive) ||
           QStringLiteral("936QSE").contains(chipModel, Qt::CaseInsensitive);
}

bool isUsbOrFireWire(int busType) { return busType == 7 || busType == 4; }

/// The uploader library's search method as a bus type: FireWire (IEEE 1394) or USB.
int busTypeOfFindMethod(int method) { return method == 1 ? 4 : method == 2 ? 7 : 0; }

// Every check and the disk handling address a device through its first volume's letter.
char firstLetter(const Device& device) { return device.driveInfo.drive.volumes[0].letter; }

/// Lets the disk settle after it came back, before a second search.
constexpr DWORD kAfterEnableWaitMs = 500;
/// Before the one retry of an enable that failed.
constexpr DWORD kEnableRetryWaitMs = 500;

} // namespace

ScanAllWorker::ScanAllWorker(QVector<Device>* devices, QVector<IncompatibleDevice>* incompatibleDevices,
                             QString* drivesLeftDisabled)
    : devices(devices), incompatibleDevices(incompatibleDevices), drivesLeftDisabled(drivesLeftDisabled)
{
}

void ScanAllWorker::SanitizeStrings(Device& device)
{
    // Dock names keep letters, digits, whitespace and ( ) , _ / -; serials keep letters, digits
    // and hyphens; vendor names keep letters, whitespace and hyphens. A name "Dock #2" becomes
    // "Dock 2".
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
    // Greedy: the match runs from the first "(" to the last ")" when a digit lies between, so
    // "Dock Pro (2 bay)" gives "Dock Pro"; the local 8-bit result is cut to 99 bytes.
    static const QRegularExpression numberedPart(R"(\(.*\d+.*\))");
    return QString(name).remove(numberedPart).trimmed().toLocal8Bit().left(99);
}

void ScanAllWorker::SetBridgeSerialNumber(DockInfo& dock, const QString& serial)
{
    setFieldText(dock.serialNumber, serial.toUtf8());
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
    // The bridge-chip maker's vendor id counts only together with one of the two maker names.
    const bool makerVendor = usbVendorId == kQuarnUsbVendorId || (usbVendorId == kBridgeChipVendorId && makerName);
    if (!makerVendor) {
        *reason = ReasonForeignDevice;
        return false;
    }

    // A non-zero product id is looked up directly; 0 falls back to the cleaned name.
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
        // The product id is mapped to its catalog form before any test reads it.
        dock.productId = catalogProductId(dock.productId);
        if (!dock.isQuarnDevice)
            continue;
        d.fromBridgeLibrary = false;
        // Docks with bufferVersion above 3 are judged by chip model, older ones by product id and
        // name.
        d.hasEnclosureAlarms = dock.bufferVersion > 3 ? isEnclosureChipModel(fieldText(dock.chipModel))
                                                      : supportsEnclosureAlarms(dock.productId, fieldText(dock.name));
        SanitizeStrings(d);

        // Set before the append below, which then always happens, so the index names this dock's
        // own entry.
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

int ScanAllWorker::findWithDiskDisabled(OxDeviceMgr* mgr, const Device& dock)
{
    const char letter = firstLetter(dock);
    WriteBlockTest disk;
    // Only a disk that really went offline is brought back, and one that stays offline is reported.
    const bool disabled = disk.acquireDrive(letter) && disk.setDeviceEnabled(false);
    int result = mgr->FindDevice();
    if (disabled && !disk.setDeviceEnabled(true)) {
        Sleep(kEnableRetryWaitMs);
        // After one retry fails, the letter is recorded in drivesLeftDisabled, e.g. "E" for a disk
        // at E: that stayed offline.
        if (!disk.setDeviceEnabled(true) && drivesLeftDisabled)
            drivesLeftDisabled->append(QLatin1Char(letter));
    }
    Sleep(kAfterEnableWaitMs);
    // A second search runs only when the first did not return ResultReady.
    if (result != OxDeviceMgr::ResultReady)
        result = mgr->FindDevice();
    return result;
}

void ScanAllWorker::searchBridgeDevice(int bridgeIndex)
{
    OxDeviceMgr* mgr = zmSingleton<OxDeviceMgr>::Instance();
    const int result = bridgeIndex == -1 ? mgr->FindDevice() : findWithDiskDisabled(mgr, (*devices)[bridgeIndex]);
    // A device counts only when the search result and the manager's stored result both say ready.
    bridgeConfig = result == OxDeviceMgr::ResultReady && mgr->IsReady() ? mgr->GetDeviceInfo() : nullptr;
    if (!bridgeConfig)
        return;

    const QString productName = bridgeConfig->GetProductName();
    const QString cleanName = QString::fromLocal8Bit(CatalogName(productName));
    // GetProductId's all-ones value becomes -1 as an int before the catalog mapping.
    const int productId = catalogProductId(static_cast<int>(bridgeConfig->GetProductId()));
    QuarnDevInfo info{};
    IncompatibleReason reason;
    if (!IsSupported(&info, &reason, cleanName, bridgeConfig->GetVendorName(), productId,
                     bridgeConfig->GetUsbVendorId())) {
        incompatibleDevices->append({productName, bridgeConfig->GetSerialNumber(), productId, reason});
        return;
    }
    // Without a dock from the device library, the device becomes a new entry marked
    // fromBridgeLibrary; otherwise it overwrites that dock's entry.
    if (bridgeIndex == -1) {
        Device found;
        fillFromBridgeDevice(found, true, mgr, info, productId, cleanName);
        devices->append(found);
    } else {
        fillFromBridgeDevice((*devices)[bridgeIndex], false, mgr, info, productId, cleanName);
    }
}

void ScanAllWorker::fillFromBridgeDevice(Device& target, bool fromBridgeLibrary, OxDeviceMgr* mgr,
                                         const QuarnDevInfo& info, int productId, const QString& cleanName)
{
    const OxDeviceConfig& found = *bridgeConfig;
    DockInfo& dock = target.dock;
    target.fromBridgeLibrary = fromBridgeLibrary;
    dock.isQuarnDevice = true;
    const int chipType = found.GetChipType();
    setFieldBytes(dock.chipModel, oxChipTypeName(chipType).toLatin1());
    target.hasEnclosureAlarms =
        (chipType == 16 || chipType == 17 || chipType == 18) && supportsEnclosureAlarms(productId, cleanName);
    dock.chipIdHi = found.GetChipIdHi();
    dock.chipIdLo = found.GetChipIdLo();
    // A product id of 0 is replaced by the one from the catalog lookup.
    dock.productId = productId != 0 ? productId : info.productId;
    setFieldText(dock.name, found.GetProductName().toUtf8());
    setFieldBytes(dock.zmCode, QByteArray(info.zmCode, static_cast<int>(strnlen(info.zmCode, sizeof dock.zmCode))));
    dock.usbVendorId = found.GetUsbVendorId();
    dock.fireWireVendorId = found.GetFireWireVendorId();
    setFieldText(dock.vendorName, found.GetVendorName().toUtf8());
    setFieldText(dock.firmwareVersion, extractFirmwareVersion(found.GetFirmwareString()).toUtf8());
    SetBridgeSerialNumber(dock, found.GetSerialNumber());
    // Without alarm support these fields keep whatever the entry held before.
    if (target.hasEnclosureAlarms) {
        dock.raidAlarmEnabled = found.IsRaidAlarmEnabled() ? 1 : 0;
        dock.raidWarningEnabled = found.IsRaidWarningEnabled() ? 1 : 0;
        dock.systemAlarmEnabled = found.IsSystemAlarmEnabled() ? 1 : 0;
        dock.systemWarningEnabled = found.IsSystemWarningEnabled() ? 1 : 0;
        dock.driveAlarmThreshold = found.GetDriveAlarmThreshold();
        dock.driveWarningThreshold = found.GetDriveWarningThreshold();
        dock.enclosureAlarmThreshold = found.GetEnclosureAlarmThreshold();
        dock.fanKickOnThreshold = found.GetFanKickOnThreshold();
        // The PIN's four hex digits fill the field without a terminator; an empty PIN zero-fills
        // it.
        setFieldBytes(dock.pin, found.GetPin().left(4).toLatin1());
    }
    // Method 1 gives bus type 4, method 2 gives 7, anything else 0.
    target.busType = busTypeOfFindMethod(mgr->GetFindMethod());
    // On a chip-20 device this reads the configuration block; -1 there means it could not be read.
    dock.hpaDcoMode = mgr->GetHpaDcoMode();
}

void ScanAllWorker::runRequestedChecks()
{
    const bool wbtest = settingDetectWbTest();
    const bool hash = settingDetectHash();
    if (!wbtest && !hash)
        return;
    WriteBlockTest test;
    for (Device& e : *devices) {
        // Entries without a valid drive record or a mounted volume have no letter to test.
        if (!e.driveInfo.valid || e.driveInfo.drive.volumeCount == 0)
            continue;
        const char letter = firstLetter(e);
        // The write-block test runs only on non-Tamblet units, the hash only on Tamblet ones.
        if (wbtest && !e.isUsbTamblet)
            e.writeBlockTestResult = test.runTest(letter, false);
        if (hash && e.isUsbTamblet) {
            QString digest;
            // A unit that gave no digest keeps an empty one, not the library's zero text.
            const bool delivered = readTambletFirmwareHash(e.driveInfo.drive.diskNumber, letter, &digest);
            setFieldText(e.dock.firmwareHash, delivered ? digest.left(32).toUtf8() : QByteArray());
        }
    }
}

void ScanAllWorker::Scan()
{
    // The outputs are emptied first, so a failed library open leaves empty lists rather than the
    // last scan's.
    devices->clear();
    incompatibleDevices->clear();
    bridgeConfig = nullptr;
    if (drivesLeftDisabled)
        drivesLeftDisabled->clear();
    {
        QuarnlibLock lock;
        if (quarnlib_Open() != 0) {
            int makerCount = 0;
            const int bridgeIndex = readLibraryDevices(&makerCount);
            // With no maker device counted, the uploader library gets a search of its own; with a
            // bay-0 bridge dock listed, it completes that entry.
            if (makerCount == 0 || bridgeIndex != -1)
                searchBridgeDevice(bridgeIndex);
        }
        // quarnlib_Close runs even when quarnlib_Open returned 0, and before the lock is released.
        quarnlib_Close();
    }
    runRequestedChecks();
    emit ScanDone();
}
