// A full scan of both libraries over one disk whose device blocks are the input: IDENTIFY, the dock's
// product information, SMART and the write-blocker's three pages, inside an otherwise valid machine.
//
// Input: one byte of switches, then the blocks in that order (missing bytes are zero).
//   bit 0..2  IDENTIFY, product information, SMART present
//   bit 3     the disk is a USB write-blocker unit with its three pages
//   bit 4     SMART refused
//   bit 5..6  pass-through forms: both, cdb16, cdb12, none
//   bit 7     FireWire instead of USB
#include <quarnlib/quarnlib.h>
#include <zmplatform/simulation.h>
#include <zmtamblet.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kBlockSizes[] = {512, 256, 512, 512, 512, 512};

std::string hex(const uint8_t* data, size_t size, size_t& at, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i, ++at) {
        const uint8_t byte = at < size ? data[at] : 0;
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string machine(const uint8_t* data, size_t size)
{
    const uint8_t flags = size ? data[0] : 0;
    size_t at = 1;
    std::string blocks[6];
    for (int i = 0; i < 6; ++i)
        blocks[i] = hex(data, size, at, kBlockSizes[i]);
    static const char* forms[] = {"both", "cdb16", "cdb12", "none"};
    std::string disk = std::string("{ \"number\": 1, \"busType\": ") + ((flags & 0x80) ? "4" : "7") +
                       ", \"passThrough\": \"" + forms[(flags >> 5) & 3] + "\", \"smartRefused\": " +
                       ((flags & 0x10) ? "true" : "false");
    if (flags & 0x01)
        disk += ", \"identifyHex\": \"" + blocks[0] + "\"";
    if (flags & 0x02)
        disk += ", \"productInfoHex\": \"" + blocks[1] + "\"";
    if (flags & 0x04)
        disk += ", \"smartHex\": \"" + blocks[2] + "\"";
    if (flags & 0x08)
        disk += ", \"tamblet\": { \"selfPageHex\": \"" + blocks[3] + "\", \"devicePageHex\": \"" + blocks[4] +
                "\", \"digestPageHex\": \"" + blocks[5] + "\" }";
    disk += " }";
    return "{ \"disks\": [ " + disk +
           " ], \"volumes\": [ { \"letter\": \"E\", \"type\": \"fixed\", \"disks\": [1], \"label\": \"EVIDENCE\","
           " \"totalBytes\": 500107862016, \"freeBytes\": 1234567 } ] }";
}

void scanWithTheDeviceLibrary()
{
    quarnlib_Open();
    const int32_t count = quarnlib_FindDevices(1);
    for (int32_t dev = 0; dev < count; ++dev) {
        DeviceInfo info;
        quarnlib_devel_GetDeviceInfo(dev, &info);
        char text[256];
        quarnlib_Dock_GetName(dev, text, sizeof text);
        quarnlib_Dock_GetSerialNumber(dev, text, sizeof text);
        quarnlib_Dock_GetFirmwareVersion(dev, text, sizeof text);
        quarnlib_Dock_GetPin(dev, text, 4);
        quarnlib_Drive_GetModelNumber(dev, text, sizeof text);
        quarnlib_Drive_GetSerialNumber(dev, text, sizeof text);
        quarnlib_Drive_GetLogicalDriveLetters(dev, text, 32);
        SMART_DATA smart;
        quarnlib_Drive_GetSmartData(dev, &smart);
        uint64_t capacity = 0;
        quarnlib_Drive_GetMaxCapacity(dev, &capacity);
        quarnlib_Drive_GetHpaSize(dev, &capacity);
        quarnlib_Drive_GetDcoSize(dev, &capacity);
    }
    quarnlib_Close();
}

void scanWithTheWriteBlockerLibrary()
{
    zmTambletInitLib();
    zmTambletDiscoverDevices();
    const int count = zmTambletGetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const size_t index = static_cast<size_t>(i);
        wchar_t text[128];
        int number = 0;
        zmTambletSelfInfoGetManufacturerString(index, text, sizeof text);
        zmTambletSelfInfoGetSerialString(index, text, sizeof text);
        zmTambletSelfInfoGetProductString(index, text, sizeof text);
        zmTambletSelfInfoGetWriteBlockStatus(index, &number);
        zmTambletDeviceInfoGetManufacturerString(index, text, sizeof text);
        zmTambletDeviceInfoGetSerialString(index, text, sizeof text);
        zmTambletDeviceInfoGetProductString(index, text, sizeof text);
        char letter = 0;
        zmTambletDeviceInfoGetDriveLetter(index, &letter);
        zmTambletSelfInfoCalculateDigest(index);
        zmTambletSelfInfoGetDigestString(index, text, 128);
    }
    zmTambletCleanUpLib();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmsim::setTimeScale(0.001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string error = zmsim::loadMachineText(machine(data, size), "fuzz.json");
    if (!error.empty())
        std::abort();  // the machine itself is always valid
    scanWithTheDeviceLibrary();
    scanWithTheWriteBlockerLibrary();
    return 0;
}
