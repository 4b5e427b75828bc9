// The uploader library for bridge-chip docks, as the program links it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#define RUVIK_API __attribute__((visibility("default")))

/// Storage the program allocates for one information object; the library's constructor fills it.
constexpr size_t zmOxDeviceInfoStorage = 2400;

/// What the library knows of a bridge-chip device. Fixed fields only: it holds nothing to release, so
/// the program frees its storage without a destructor call.
class RUVIK_API zmOxDeviceInfo {
public:
    /// An empty information object: texts empty, numbers 0, product id all ones, no custom data.
    zmOxDeviceInfo();

    /// The device's writable custom data area (customDataSize bytes), or null when it has none.
    unsigned char* GetCustomData();

    static constexpr size_t firmwareSize = 128;
    static constexpr size_t vendorNameSize = 64;
    static constexpr size_t productNameSize = 128;
    static constexpr size_t serialNumberSize = 64;
    static constexpr size_t customDataSize = 64;

    // Texts are UTF-8, zero padded; a text that fills its field has no terminator.
    char firmware[firmwareSize];
    int32_t chipType;
    char vendorName[vendorNameSize];
    int32_t fireWireVendorId;
    int32_t chipIdHi;
    int32_t chipIdLo;
    int32_t usbVendorId;
    uint32_t productId;
    char productName[productNameSize];
    char serialNumber[serialNumberSize];
    int32_t hasCustomData;
    unsigned char customData[customDataSize];
};

static_assert(sizeof(zmOxDeviceInfo) <= zmOxDeviceInfoStorage, "the program allocates 2400 bytes");
static_assert(std::is_trivially_destructible<zmOxDeviceInfo>::value, "freed without a destructor call");

/// Base of a handler that hears how far an upload has come.
class RUVIK_API zmOxUploaderProgress {
public:
    zmOxUploaderProgress();
    virtual ~zmOxUploaderProgress();
    /// One step of a long call: percent done and what happens now.
    virtual void Progress(int percent, const char* status);
};

/// What every function of the library raises when a call fails.
class RUVIK_API zmOxException {
public:
    explicit zmOxException(const char* text);
    virtual ~zmOxException();
    /// The exception's narrow text.
    virtual const char* what() const;

private:
    char text_[256];
};

extern "C" {
/// Opens the library with the folder of its settings file ruvik.ini (ending in a separator).
RUVIK_API void zmOxInit(const wchar_t* configDir, int reserved1, int reserved2);
/// Releases the library.
RUVIK_API void zmOxRelease();
/// A text describing a search result; valid until the next call on the same thread.
RUVIK_API const char* zmOxResultText(int result);
/// Searches over USB: `count` receives the devices seen, `result` 4 (found and ready) or 1 (none).
RUVIK_API void zmOxFindUsbDevice(int* count, int* result);
/// Searches over FireWire, like zmOxFindUsbDevice.
RUVIK_API void zmOxFindFireWireDevice(int* count, int* result);
/// Fills `info` with the device found last.
RUVIK_API void zmOxGetDeviceInfo(zmOxDeviceInfo* info);
/// Writes the configuration of `info`, custom data included, into the device found last.
RUVIK_API void zmOxUploadConfig(const char* configFile, zmOxDeviceInfo* info, zmOxUploaderProgress* progress);
/// Reads the device's configuration block of `count` 32-bit words.
RUVIK_API void zmOxReadConfigBlock(uint32_t* block, int count);
/// Writes the device's configuration block of `count` 32-bit words.
RUVIK_API void zmOxWriteConfigBlock(const uint32_t* block, int count, zmOxUploaderProgress* progress);
}
