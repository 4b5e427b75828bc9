// A program of another maker's kind: it knows only the public header and the exported functions.
#include <quarnlib/quarnlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

/// Reads a text getter into a terminated string whatever the getter's bound does.
template <class Getter>
std::string text(Getter get, int32_t dev, int32_t* result)
{
    // The buffer is zeroed and the getter gets one byte less than its size. The last byte
    // therefore stays 0, so the string ends even when the getter fills its bound without a
    // terminator.
    char buffer[128];
    std::memset(buffer, 0, sizeof buffer);
    *result = get(dev, buffer, sizeof buffer - 1);
    return buffer;
}

// Prints "-" whenever the getter reports failure, because some failing getters still copy bytes,
// such as an empty name or a PIN from a version-4 dock.
void printText(const char* name, int32_t (*get)(int32_t, char*, size_t), int32_t dev)
{
    int32_t result = 0;
    const std::string value = text(get, dev, &result);
    std::printf("  %s: %s\n", name, result ? value.c_str() : "-");
}

// Serves uint32_t, int32_t and uint64_t getters; widening to int64_t lets one format print them
// all.
template <class T>
void printNumber(const char* name, int32_t (*get)(int32_t, T*), int32_t dev)
{
    // Zeroed so the value has a defined start, although it is printed only on success.
    T value = 0;
    if (get(dev, &value))
        std::printf("  %s: %" PRId64 "\n", name, static_cast<int64_t>(value));
    else
        std::printf("  %s: -\n", name);
}

}  // namespace

// Scans the machine and prints each device through the public functions only. The two-space "key:
// value" lines are what outside_caller_test parses.
int main()
{
    // Without the catalog the scan cannot recognise docks, so the program stops with exit code 1.
    if (quarnlib_Open() != 1) {
        std::fprintf(stderr, "the device catalog did not load\n");
        return 1;
    }
    // Same scan arguments as the SetUp of the exports tests.
    const int32_t count = quarnlib_devel_FindDevices(QuarnFalse, QuarnFalse, QuarnTrue);
    std::printf("devices: %d\n", count);
    for (int32_t dev = 0; dev < count; ++dev) {
        std::printf("device %d\n", dev);
        printNumber("bus", quarnlib_GetBusType, dev);
        printNumber("bufferVersion", quarnlib_Dock_GetBufferVersion, dev);
        printText("zmCode", quarnlib_Dock_GetZmCode, dev);
        printText("productId", quarnlib_Dock_GetProductId, dev);
        printText("name", quarnlib_Dock_GetName, dev);
        printText("vendorName", quarnlib_Dock_GetVendorName, dev);
        printText("fireWireVendorId", quarnlib_Dock_GetFireWireVendorId, dev);
        printText("usbVendorId", quarnlib_Dock_GetUsbVendorId, dev);
        printText("serialNumber", quarnlib_Dock_GetSerialNumber, dev);
        printText("firmwareVersion", quarnlib_Dock_GetFirmwareVersion, dev);
        printText("chipIdHi", quarnlib_Dock_GetChipIdHi, dev);
        printText("chipIdLo", quarnlib_Dock_GetChipIdLo, dev);
        printNumber("forensic", quarnlib_Dock_IsForensic, dev);
        printNumber("readWriteMode", quarnlib_Dock_GetReadWriteMode, dev);
        // Four bytes go into a five-byte zeroed array, so the fifth byte terminates the PIN.
        char pin[5] = {};
        std::printf("  pin: %s\n", quarnlib_Dock_GetPin(dev, pin, 4) ? pin : "-");
        printNumber("fanKickOnThreshold", quarnlib_Dock_GetFanKickOnThreshold, dev);
        printNumber("enclosureAlarmThreshold", quarnlib_Dock_GetEnclosureAlarmThreshold, dev);
        printNumber("driveWarningThreshold", quarnlib_Dock_GetDriveWarningThreshold, dev);
        printNumber("driveAlarmThreshold", quarnlib_Dock_GetDriveAlarmThreshold, dev);
        printNumber("systemWarning", quarnlib_Dock_SystemWarningEnabled, dev);
        printNumber("systemAlarm", quarnlib_Dock_SystemAlarmEnabled, dev);
        printNumber("raidWarning", quarnlib_Dock_RaidWarningEnabled, dev);
        printNumber("raidAlarm", quarnlib_Dock_RaidAlarmEnabled, dev);
        printText("chipModel", quarnlib_Dock_GetOxfordChipModel, dev);
        printNumber("hpaDcoMode", quarnlib_Dock_GetHpaDcoMode, dev);

        printNumber("diskNumber", quarnlib_Drive_GetPhysicalDriveNumber, dev);
        char letters[32];
        // With 32 slots and no terminator guaranteed, the print below uses strnlen to stay inside
        // the array.
        quarnlib_Drive_GetLogicalDriveLetters(dev, letters, 32);
        std::printf("  letters: %s\n", std::string(letters, strnlen(letters, sizeof letters)).c_str());
        // Stops at the first empty slot or after 32 volumes.
        for (int32_t vol = 0; vol < 32 && letters[vol]; ++vol) {
            // 33 zeroed bytes with a bound of 32 keep the label terminated.
            char label[33] = {};
            quarnlib_Drive_GetVolumeName(dev, vol, label, 32);
            std::printf("  volume %c: %s\n", letters[vol], label);
        }
        printText("model", quarnlib_Drive_GetModelNumber, dev);
        printText("driveSerial", quarnlib_Drive_GetSerialNumber, dev);
        printText("driveFirmware", quarnlib_Drive_GetFirmwareRevision, dev);
        printNumber("maxCapacity", quarnlib_Drive_GetMaxCapacity, dev);
        printNumber("capacity", quarnlib_Drive_GetVisibleCapacity, dev);
        printNumber("hpa", quarnlib_Drive_GetHpaSize, dev);
        printNumber("dco", quarnlib_Drive_GetDcoSize, dev);
        // Bays 0 to 3 are tried; a getter that fails prints no line for that bay.
        for (int32_t bay = 0; bay < 4; ++bay) {
            uint32_t temperature = 0, health = 0;
            if (quarnlib_DriveN_GetTemperature(dev, bay, &temperature))
                std::printf("  bay %d temperature: %u\n", bay, temperature);
            if (quarnlib_DriveN_GetHealth(dev, bay, &health))
                std::printf("  bay %d health: %u\n", bay, health);
        }
        SMART_DATA smart;
        // The SMART line is printed only on success, with both fields cast to int32_t.
        if (quarnlib_Drive_GetSmartData(dev, &smart))
            std::printf("  smart powerOnHours: %d temperature: %d\n", static_cast<int32_t>(smart.powerOnHours),
                        static_cast<int32_t>(smart.temperature));
        printNumber("startsStops", quarnlib_Drive_GetStartsStops, dev);
        printNumber("powerCycles", quarnlib_Drive_GetPowerCycles, dev);
        printNumber("badSectors", quarnlib_Drive_GetBadSectors, dev);
    }
    quarnlib_Close();
    return 0;
}
