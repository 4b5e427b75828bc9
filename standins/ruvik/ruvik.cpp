/*
 * Implements the uploader library's exported functions over the zmplatform bridge-chip simulation.
 * Each exported call builds a BridgeChipCall and passes it to guard first, so a scripted fault is
 * raised before any work is done. It then works against the dock that bridgeChipFoundDock reports
 * and ends by recording the call with bridgeChipRecord. Failures go through raise, which records
 * the call with its exception text before throwing zmOxException. The shared flag opened is set by
 * zmOxInit and cleared by zmOxRelease; while it is false, searches report result 1 and every dock
 * access raises.
 */
#include "ruvik.h"

#include <zmplatform/bridge_chips.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using zmplatform::BridgeChipCall;
using zmplatform::BridgeChipIdentity;

namespace {

// Shared by all threads. It is true only between a successful zmOxInit and the next zmOxRelease,
// and find and foundDock read it.
std::atomic<bool> opened{false};

// The same text that zmOxResultText gives for result 1, so a raised error and a search result read
// alike.
const char* const noDevice = "No device found.";

/// Copies a text into a fixed field with zero padding and no terminator when it fills the field.
void copyField(char* field, size_t size, const std::string& text)
{
    // Clearing first keeps every byte past a short text at zero. Copying min(size, text.size())
    // bytes cuts a long text to the field: a 70-byte name in a 64-byte field keeps its first 64
    // bytes and has no terminator.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

[[noreturn]] void raise(BridgeChipCall call, const std::string& text)
{
    // The call is taken by value, so the exception text goes on this copy only. Recording before
    // the throw means failed calls appear in the record as well.
    call.exception = text;
    zmplatform::bridgeChipRecord(call);
    throw zmOxException(text.c_str());
}

/// Counts the call and raises the exception the machine scripts for it, if any.
void guard(const BridgeChipCall& call)
{
    // An empty text means no fault is scripted for this function name, and the call goes on.
    const std::string text = zmplatform::bridgeChipFault(call.function);
    if (!text.empty())
        raise(call, text);
}

/// The dock found last, or the library's error when the library is closed or nothing was found.
BridgeChipIdentity foundDock(const BridgeChipCall& call)
{
    BridgeChipIdentity dock;
    // Short-circuit: while the library is closed, the dock is not queried at all.
    if (!opened || !zmplatform::bridgeChipFoundDock(&dock))
        raise(call, noDevice);
    return dock;
}

std::string narrowPath(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text) {
        // Each wchar_t is taken as one code point and split into 1 to 4 bytes by its range. For
        // example, U+00FC gives 0xC0|3 = 0xC3 and then 0x80|0x3C = 0xBC.
        const auto c = static_cast<uint32_t>(*text);
        // UTF-8 by hand: the process locale is not ours to set.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void find(const char* function, int method, int* count, int* result)
{
    // method selects the bus handed to bridgeChipFind: the USB caller passes 2 and the FireWire
    // caller passes 1.
    BridgeChipCall call{function, method, 0, {}, ""};
    guard(call);
    // A closed library sees nothing, as a library without its settings would.
    call.result = opened ? zmplatform::bridgeChipFind(method) : 1;
    // Only result 4 counts as one device. Any other result, including 1 for none, gives zero.
    if (count)
        *count = call.result == 4 ? 1 : 0;
    if (result)
        *result = call.result;
    // The call is recorded with its result even when both count and result are null.
    zmplatform::bridgeChipRecord(call);
}

}  // namespace

// productId starts at 0xFFFFFFFF and every other field starts at zero.
zmOxDeviceInfo::zmOxDeviceInfo()
    : firmware{}, chipType(0), vendorName{}, fireWireVendorId(0), chipIdHi(0), chipIdLo(0), usbVendorId(0),
      productId(0xFFFFFFFFu), productName{}, serialNumber{}, hasCustomData(0), customData{}
{
}

unsigned char* zmOxDeviceInfo::GetCustomData()
{
    return hasCustomData ? customData : nullptr;
}

zmOxUploaderProgress::zmOxUploaderProgress() = default;
zmOxUploaderProgress::~zmOxUploaderProgress() = default;
void zmOxUploaderProgress::Progress(int, const char*) {}

zmOxException::zmOxException(const char* text) : text_{}
{
    // snprintf cuts any text longer than 255 bytes and always leaves a terminator. A null text
    // gives an empty message.
    std::snprintf(text_, sizeof text_, "%s", text ? text : "");
}

zmOxException::~zmOxException() = default;

const char* zmOxException::what() const
{
    return text_;
}

extern "C" {

void zmOxInit(const wchar_t* configDir, int, int)
{
    BridgeChipCall call{"zmOxInit", 0, 0, {}, ""};
    guard(call);
    const std::string dir = narrowPath(configDir);
    std::error_code ignored;
    // No separator is added, so configDir must end in one: "/etc/x/" finds /etc/x/ruvik.ini, while
    // "/etc/x" looks for /etc/xruvik.ini. The error_code overload keeps is_regular_file from
    // throwing.
    if (dir.empty() || !std::filesystem::is_regular_file(dir + "ruvik.ini", ignored))
        raise(call, "Cannot open the settings file ruvik.ini.");
    // raise throws before this line, so a failed zmOxInit leaves opened as it was.
    opened = true;
    zmplatform::bridgeChipRecord(call);
}

void zmOxRelease()
{
    BridgeChipCall call{"zmOxRelease", 0, 0, {}, ""};
    guard(call);
    opened = false;
    zmplatform::bridgeChipRecord(call);
}

const char* zmOxResultText(int result)
{
    BridgeChipCall call{"zmOxResultText", 0, result, {}, ""};
    guard(call);
    // One buffer per thread, overwritten by every call on that thread. Its 64 bytes hold the
    // longest possible text, 36 characters for code -2147483648.
    thread_local char text[64];
    if (result == 4)
        std::snprintf(text, sizeof text, "Device found and ready.");
    else if (result == 1)
        std::snprintf(text, sizeof text, "No device found.");
    else
        std::snprintf(text, sizeof text, "Device not ready (code %d).", result);
    zmplatform::bridgeChipRecord(call);
    return text;
}

void zmOxFindUsbDevice(int* count, int* result)
{
    find("zmOxFindUsbDevice", 2, count, result);
}

void zmOxFindFireWireDevice(int* count, int* result)
{
    find("zmOxFindFireWireDevice", 1, count, result);
}

void zmOxGetDeviceInfo(zmOxDeviceInfo* info)
{
    BridgeChipCall call{"zmOxGetDeviceInfo", 0, 0, {}, ""};
    guard(call);
    // Checked before foundDock, so a null info raises its own text even when no dock is found.
    if (!info)
        raise(call, "No information object.");
    const BridgeChipIdentity dock = foundDock(call);
    copyField(info->firmware, sizeof info->firmware, dock.firmware);
    info->chipType = dock.chipType;
    copyField(info->vendorName, sizeof info->vendorName, dock.vendorName);
    info->fireWireVendorId = dock.fireWireVendorId;
    info->chipIdHi = dock.chipIdHi;
    info->chipIdLo = dock.chipIdLo;
    info->usbVendorId = dock.usbVendorId;
    info->productId = dock.productId;
    copyField(info->productName, sizeof info->productName, dock.productName);
    copyField(info->serialNumber, sizeof info->serialNumber, dock.serialNumber);
    info->hasCustomData = dock.hasCustomData ? 1 : 0;
    std::memset(info->customData, 0, sizeof info->customData);
    // The area is zeroed and then filled with at most customDataSize (64) bytes. A shorter source
    // leaves zeros after it, and a longer one is cut.
    std::memcpy(info->customData, dock.customData.data(), std::min(sizeof info->customData, dock.customData.size()));
    zmplatform::bridgeChipRecord(call);
}

void zmOxUploadConfig(const char*, zmOxDeviceInfo* info, zmOxUploaderProgress* progress)
{
    BridgeChipCall call{"zmOxUploadConfig", 0, 0, {}, ""};
    guard(call);
    if (!info)
        raise(call, "No information object.");
    // Called only for its check: it raises when the library is closed or no dock was found.
    foundDock(call);
    if (info->hasCustomData) {
        // All 64 bytes are stored whatever their contents. Nothing is stored when hasCustomData is
        // 0.
        call.bytes.assign(info->customData, info->customData + sizeof info->customData);
        zmplatform::bridgeChipStoreCustomData(call.bytes);
    }
    if (progress)
        progress->Progress(100, "Configuration written.");
    zmplatform::bridgeChipRecord(call);
}

void zmOxReadConfigBlock(uint32_t* block, int count)
{
    BridgeChipCall call{"zmOxReadConfigBlock", 0, 0, {}, ""};
    guard(call);
    // Only count 4 is accepted. The copy below then moves bridgeChipConfigBlockSize bytes from the
    // dock's block.
    if (!block || count != 4)
        raise(call, "Bad configuration block.");
    const BridgeChipIdentity dock = foundDock(call);
    std::memcpy(block, dock.configBlock.data(), zmplatform::bridgeChipConfigBlockSize);
    call.bytes = dock.configBlock;
    zmplatform::bridgeChipRecord(call);
}

void zmOxWriteConfigBlock(const uint32_t* block, int count, zmOxUploaderProgress* progress)
{
    BridgeChipCall call{"zmOxWriteConfigBlock", 0, 0, {}, ""};
    guard(call);
    if (!block || count != 4)
        raise(call, "Bad configuration block.");
    foundDock(call);
    // The words are taken as raw bytes in host order, so the stored block keeps the memory layout
    // of the caller's array.
    const auto* bytes = reinterpret_cast<const uint8_t*>(block);
    call.bytes.assign(bytes, bytes + zmplatform::bridgeChipConfigBlockSize);
    zmplatform::bridgeChipStoreConfigBlock(call.bytes);
    if (progress)
        progress->Progress(100, "Configuration block written.");
    zmplatform::bridgeChipRecord(call);
}

}  // extern "C"
