/*
 * Tests whether a drive is write-blocked. It writes a test file, makes the drive vanish and
 * return, then looks for the file. A plain drive vanishes and returns when its disk device is
 * disabled and re-enabled through SetupAPI; a Tamblet unit does so when the user presses its
 * remount button twice. `result()` is 1 when the file survived (read-write), 2 when it is gone
 * (write-blocked), and -1 on failure. Each step reports through `setState`, which emits
 * `stateChange` and, for state 0, `error`; `done` comes only after a completed run. `acquireDrive`
 * must run before `setDeviceEnabled`, because it stores the device information set that the later
 * step uses, and that set is held until the next acquire or destruction.
 */
#include "WriteBlockTest.h"

#include <quarnlib/quarnlib.h>
#include <zmplatform/drives.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstring>

namespace {

// `%1` is filled with 1 or 2 for the first and second button press.
const QString kRemountPrompt = QStringLiteral(
    "<html><p><b style=\"color: crimson;\">*** ACTION REQUIRED (%1 of 2) ***</b><br>"
    "Please press the remount button on the device.</p></html>");
const QString kTambletRemountFailed = QStringLiteral("Failed to remount drive attached to USB/Media Tamblet.");

/// Where a path on a drive letter lies on this computer; empty when it cannot be reached.
QString hostPath(const QString& drivePath, bool forWriting)
{
    return QString::fromStdString(zmplatform::hostPath(drivePath.toStdString(), forWriting));
}

bool fileExists(const QString& drivePath)
{
    const QString path = hostPath(drivePath, false);
    return !path.isEmpty() && QFile::exists(path);
}

/// The disk number behind an opened volume or device interface, asked with no access rights.
bool storageDeviceNumber(const std::wstring& path, DWORD& number)
{
    // `number` is written even when the query fails, and is then 0 from the zeroed struct, so
    // callers must check the return value.
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    STORAGE_DEVICE_NUMBER deviceNumber{};
    DWORD bytes = 0;
    const BOOL ok = DeviceIoControl(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &deviceNumber,
                                    sizeof deviceNumber, &bytes, nullptr);
    CloseHandle(handle);
    number = deviceNumber.DeviceNumber;
    return ok;
}

}  // namespace

WriteBlockTest::WriteBlockTest(QObject* parent) : QObject(parent) {}

WriteBlockTest::~WriteBlockTest()
{
    releaseDeviceInfoSet();
}

int WriteBlockTest::result() const
{
    return result_;
}

void WriteBlockTest::startTest(char driveLetter, bool isTamblet)
{
    runTest(driveLetter, isTamblet);
}

void WriteBlockTest::startTest(char driveLetter)
{
    runTest(driveLetter, false);
}

void WriteBlockTest::startTest(QString deviceName)
{
    testDevice(deviceName);
}

// An empty name accepts whichever single device the library finds.
void WriteBlockTest::startTest()
{
    testDevice(QString());
}

// State 0 means failure; it is both reported and raised as `error`.
void WriteBlockTest::setState(int state, const QString& message)
{
    state_ = state;
    message_ = message;
    emit stateChange(state, message);
    if (state == 0)
        emit error(message);
}

int WriteBlockTest::runTest(char driveLetter, bool isTamblet)
{
    // The result stays -1 until a run completes, so any early return leaves -1.
    result_ = -1;
    if (isTamblet) {
        setState(1, kRemountPrompt.arg(1));
        if (!waitForRemount(driveLetter)) {
            setState(0, kTambletRemountFailed);
            return -1;
        }
        Sleep(100);
    }

    setState(1, QStringLiteral("Preparing for test..."));
    if (!acquireDrive(driveLetter)) {
        setState(0, QStringLiteral("Unable to acquire drive."));
        return -1;
    }
    // A read-only volume is not a failure; the test goes on, expecting the write to fail.
    const bool readOnly = isVolumeReadOnly();
    if (readOnly)
        setState(2, QStringLiteral("Detected drive as read-only."));

    setState(3, QStringLiteral("Writing test file to drive..."));
    const QString path = writeTestFile();
    Sleep(500);
    const bool written = !path.isEmpty() && fileExists(path);
    // A failed write ends the test only on a writable volume; on a read-only one the run
    // continues, and the missing file later gives outcome 2.
    if (!written && !readOnly) {
        setState(0, QStringLiteral("Failed to write test file."));
        return -1;
    }
    if (!written)
        setState(3, QStringLiteral("Failed to write test file to read-only device."));

    // A failure past this point leaves the disk as the failing step left it.
    if (isTamblet) {
        Sleep(100);
        setState(4, kRemountPrompt.arg(2));
        if (!waitForRemount(driveLetter)) {
            setState(0, kTambletRemountFailed);
            return -1;
        }
    } else {
        setState(4, QStringLiteral("Unmounting the drive..."));
        // Disabling and re-enabling the disk device makes the volume drop and mount again; this
        // step fails when `acquireDrive` kept no device.
        if (!setDeviceEnabled(false)) {
            setState(0, QStringLiteral("The drive failed to unmount."));
            return -1;
        }
        Sleep(100);
        setState(5, QStringLiteral("Remounting the drive..."));
        if (!setDeviceEnabled(true)) {
            setState(0, QStringLiteral("The drive failed to remount."));
            return -1;
        }
        Sleep(100);
    }
    if (!isDriveLetterPresent(driveLetter)) {
        setState(0, QStringLiteral("The drive failed to remount after 5 seconds."));
        return -1;
    }

    setState(6, QStringLiteral("Checking the test file..."));
    // 2 stands for write-blocked and is kept unless the file is found; 1 stands for read-write.
    int outcome = 2;
    if (!fileExists(testFilePath_)) {
        setState(8, QStringLiteral("Test file not found.\nThe device is write-blocked."));
    } else {
        setState(7, QStringLiteral("Test file found.\nRemoving the test file..."));
        // The file and the test folder are removed only in the read-write case, because a
        // write-blocked drive has no file left to remove.
        QFile::remove(hostPath(testFilePath_, true));
        setState(8, QStringLiteral("The device is read-write."));
        removeTestDirectory();
        outcome = 1;
    }
    setState(9, QStringLiteral("Test complete."));
    Sleep(500);
    result_ = outcome;
    // `done` is emitted only here; every failure path emits `error` instead.
    emit done();
    return result_;
}

bool WriteBlockTest::acquireDrive(char driveLetter)
{
    // The set of a drive acquired before is of no further use.
    releaseDeviceInfoSet();
    driveLetter_ = driveLetter;
    // For 'E' this gives root "E:\", folder "E:\QUARNTESTFILES" and file
    // "E:\QUARNTESTFILES\QUARNTESTFILE<ms>.txt"; the millisecond stamp gives each run a new file
    // name. `arg` fills `%2` because it is the only marker.
    rootPath_ = QStringLiteral("%1:\\").arg(QChar(driveLetter));
    testDirectory_ = rootPath_ + QStringLiteral("QUARNTESTFILES");
    testFilePath_ = testDirectory_ + QDir::separator() +
                    QStringLiteral("QUARNTESTFILE%2.txt").arg(QDateTime::currentMSecsSinceEpoch());

    DWORD diskNumber = 0;
    // The volume path "\\.\E:" yields the number of the disk that holds the volume, which is later
    // matched against each disk interface.
    if (!storageDeviceNumber(QStringLiteral("\\\\.\\%1:").arg(QChar(driveLetter)).toStdWString(), diskNumber))
        return false;
    const UINT driveType = GetDriveTypeW(rootPath_.toStdWString().c_str());
    WCHAR dosName[260] = {};
    const std::wstring device = QStringLiteral("%1:").arg(QChar(driveLetter)).toStdWString();
    // The DOS device name is needed to tell floppy drives apart from other removable drives.
    if (QueryDosDeviceW(device.c_str(), dosName, 260) == 0)
        return false;
    return findDiskDevice(diskNumber, driveType, QString::fromWCharArray(dosName));
}

bool WriteBlockTest::findDiskDevice(DWORD diskNumber, UINT driveType, const QString& dosDeviceName)
{
    const GUID* interfaceClass = nullptr;
    switch (driveType) {
    case DRIVE_REMOVABLE:
        interfaceClass = dosDeviceName.contains(QStringLiteral("\\Floppy")) ? &GUID_DEVINTERFACE_FLOPPY
                                                                            : &GUID_DEVINTERFACE_DISK;
        break;
    case DRIVE_FIXED:
        interfaceClass = &GUID_DEVINTERFACE_DISK;
        break;
    case DRIVE_CDROM:
        interfaceClass = &GUID_DEVINTERFACE_CDROM;
        break;
    default:
        return false;
    }
    // Only present devices that expose the chosen interface class are listed.
    HDEVINFO set = SetupDiGetClassDevsW(interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return false;

    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, interfaceClass, index, &interfaceData))
            break;
        DWORD size = 0;
        // This first call only reports the size needed; its expected failure is ignored.
        SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &size, nullptr);
        // Sizes larger than the fixed 1024-byte buffer are skipped.
        if (size < 1 || size > 1024)
            continue;
        alignas(SP_DEVICE_INTERFACE_DETAIL_DATA_W) unsigned char buffer[1024] = {};
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer);
        // `cbSize` must be the size of the fixed struct, not the size of the buffer.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA deviceData{};
        deviceData.cbSize = sizeof deviceData;
        if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, size, nullptr, &deviceData))
            continue;
        DWORD number = 0;
        if (storageDeviceNumber(detail->DevicePath, number) && number == diskNumber) {
            // The set is now owned by the object, and `deviceInfoData_` is valid only while that
            // set lives, so the two are kept and released together.
            deviceInfoSet_ = set;
            deviceInfoData_ = deviceData;
            return true;
        }
    }
    // When no disk number matches, the set is destroyed and nothing is kept.
    SetupDiDestroyDeviceInfoList(set);
    return false;
}

void WriteBlockTest::releaseDeviceInfoSet()
{
    if (deviceInfoSet_)
        SetupDiDestroyDeviceInfoList(deviceInfoSet_);
    deviceInfoSet_ = nullptr;
    // The element is zeroed so that no entry from a destroyed set can be used.
    deviceInfoData_ = SP_DEVINFO_DATA{};
}

bool WriteBlockTest::setDeviceEnabled(bool enable)
{
    if (!deviceInfoSet_)
        return false;
    SP_PROPCHANGE_PARAMS params{};
    params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    params.StateChange = enable ? DICS_ENABLE : DICS_DISABLE;
    // `DICS_FLAG_GLOBAL` applies the change across all hardware profiles.
    params.Scope = DICS_FLAG_GLOBAL;
    params.HwProfile = 0;
    const BOOL paramsSet =
        SetupDiSetClassInstallParamsW(deviceInfoSet_, &deviceInfoData_, &params.ClassInstallHeader, sizeof params);
    // The installer is called even when the parameters could not be set.
    const BOOL changed = SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, deviceInfoSet_, &deviceInfoData_);
    return paramsSet && changed;
}

bool WriteBlockTest::isVolumeReadOnly() const
{
    DWORD flags = 0;
    // If the volume cannot be queried, it is treated as writable.
    if (!GetVolumeInformationW(rootPath_.toStdWString().c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return false;
    return (flags & FILE_READ_ONLY_VOLUME) != 0;
}

bool WriteBlockTest::isDriveLetterPresent(char letter) const
{
    // Only upper-case letters are accepted, because the drive roots are compared by their first
    // character.
    if (letter < 'A' || letter > 'Z')
        return false;
    // A present letter returns at once, while a missing one costs five looks one second apart
    // (about 5 s) before false is returned.
    for (int look = 0; look < 5; ++look) {
        for (const std::string& root : zmplatform::driveRoots()) {
            if (!root.empty() && root[0] == letter)
                return true;
        }
        Sleep(1000);
    }
    return false;
}

bool WriteBlockTest::waitForRemount(char letter)
{
    bool gone = false;
    // The first phase waits for the letter to disappear: 120 looks 250 ms apart give about 30 s
    // for the press. Each look that finds the letter gone takes about 5 s inside
    // `isDriveLetterPresent`.
    for (int ask = 0; ask < 120 && !gone; ++ask) {
        gone = !isDriveLetterPresent(letter);
        if (!gone)
            Sleep(250);
    }
    if (!gone)
        return false;
    setState(5, QStringLiteral("Waiting for drive to remount..."));
    // Each look that misses takes about 5 s inside `isDriveLetterPresent` plus the 1 s sleep, so
    // the second phase can last about 90 s.
    for (int ask = 0; ask < 15; ++ask) {
        if (isDriveLetterPresent(letter))
            return true;
        Sleep(1000);
    }
    return false;
}

QString WriteBlockTest::writeTestFile() const
{
    const QString directory = hostPath(testDirectory_, true);
    // `mkpath` also returns true when the folder already exists.
    if (directory.isEmpty() || !QDir().mkpath(directory))
        return QString();
    QFile file(hostPath(testFilePath_, true));
    // The file is created empty. A failed open still returns the path, and the caller's existence
    // check decides whether the write worked.
    if (file.open(QIODevice::WriteOnly | QIODevice::Text))
        file.close();
    return testFilePath_;
}

void WriteBlockTest::removeTestDirectory() const
{
    const QString directory = hostPath(testDirectory_, true);
    if (!directory.isEmpty())  // never the working folder that an empty path would name
        QDir(directory).removeRecursively();
}

int WriteBlockTest::testDevice(const QString& deviceName)
{
    result_ = -1;
    setState(1, QStringLiteral("Looking for drives..."));
    // `quarnlib_Close` is called on every way out after the open, including a failed open.
    if (quarnlib_Open() != 1) {
        quarnlib_Close();
        setState(0, QStringLiteral("Dependency failed to load."));
        return -1;
    }
    const int32_t count = quarnlib_FindDevices(0);
    // Exactly one device is required, so index 0 below is that device.
    if (count == 0 || count > 1) {
        quarnlib_Close();
        setState(0, count == 0 ? QStringLiteral("No drives could be found.")
                               : QStringLiteral("Multiple drives were detected."));
        return -1;
    }

    char nameBuffer[100] = {};
    const bool named = quarnlib_Dock_GetName(0, nameBuffer, sizeof nameBuffer) != 0;
    const QString libraryName = QString::fromUtf8(nameBuffer, static_cast<int>(strnlen(nameBuffer, sizeof nameBuffer)));
    // An empty name asks for whichever device is attached, so there is nothing to compare.
    if (!named || (!deviceName.isEmpty() && libraryName != deviceName)) {
        quarnlib_Close();
        setState(0, QStringLiteral("Could not find an appropriate drive attached to ") + deviceName);
        return -1;
    }
    QString name = deviceName;
    if (name.isEmpty())
        name = libraryName.isEmpty() ? QStringLiteral("Unknown Device") : libraryName;

    char letters[26] = {};
    // These letters only name the drive in the message.
    const bool lettered = quarnlib_Drive_GetLogicalDriveLetters(0, letters, 26) == 1;
    setState(1, QStringLiteral("Performing write-block test on \"") + name + QStringLiteral("\"") +
                    (lettered ? QStringLiteral(" attached to drive %1.").arg(QChar(letters[0])) : QStringLiteral(".")));
    char letter = 0;
    // The first letter alone is fetched for the test, and the library is closed before `runTest`
    // starts, so the test itself does not use it.
    const bool found = quarnlib_Drive_GetLogicalDriveLetters(0, &letter, 1) == 1;
    quarnlib_Close();
    if (!found) {
        setState(0, QStringLiteral("Invalid drive letter."));
        return -1;
    }
    return runTest(letter, false);
}
