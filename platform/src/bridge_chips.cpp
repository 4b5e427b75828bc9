#include "bridge_chips.h"

#include "bounded_log.h"
#include "machine_reader.h"
#include "state.h"

#include <zmplatform/simulation.h>

#include <map>
#include <memory>
#include <mutex>

namespace zmsim {

using zmplatform::BridgeChipCall;
using zmplatform::BridgeChipIdentity;

namespace {

// Missing keys leave defaults: attached stays Usb, numbers become 0, texts stay empty, productId
// becomes 0xFFFFFFFF and the config block is all zeros.
BridgeChipDock readDock(const json& value, const std::string& path, const Machine& machine)
{
    ObjectReader r(value, path);
    BridgeChipDock dock;
    if (auto bus = r.string("attached")) {
        static const std::map<std::string, BridgeChipBus> buses = {
            {"usb", BridgeChipBus::Usb}, {"firewire", BridgeChipBus::FireWire}, {"none", BridgeChipBus::None}};
        auto it = buses.find(*bus);
        if (it == buses.end())
            fail(r.keyPath("attached"), "'" + *bus + "' is not one of usb, firewire, none");
        dock.attached = it->second;
    }
    if (auto disk = r.integer("onlyWhileDiskDisabled", 0, 255)) {
        // The disk number must already be present in machine.disks, so disks are read before this
        // section.
        if (!machine.disks.count(static_cast<uint32_t>(*disk)))
            fail(r.keyPath("onlyWhileDiskDisabled"), "no disk with number " + std::to_string(*disk));
        dock.onlyWhileDiskDisabled = static_cast<uint32_t>(*disk);
    }
    auto text = [&r](const char* key, size_t limit) {
        std::string value = r.string(key).value_or("");
        // Texts longer than the library's field sizes are rejected, not truncated.
        if (value.size() > limit)
            fail(r.keyPath(key), "longer than " + std::to_string(limit) + " bytes");
        return value;
    };
    auto number = [&r](const char* key) { return static_cast<int>(r.integer(key, INT32_MIN, INT32_MAX).value_or(0)); };
    BridgeChipIdentity& id = dock.identity;
    id.firmware = text("firmware", zmplatform::bridgeChipFirmwareSize);
    id.chipType = number("chipType");
    id.vendorName = text("vendorName", zmplatform::bridgeChipVendorNameSize);
    id.fireWireVendorId = number("fireWireVendorId");
    id.chipIdHi = number("chipIdHi");
    id.chipIdLo = number("chipIdLo");
    id.usbVendorId = number("usbVendorId");
    id.productId = static_cast<uint32_t>(r.integer("productId", 0, UINT32_MAX).value_or(0xFFFFFFFFu));
    id.productName = text("productName", zmplatform::bridgeChipProductNameSize);
    id.serialNumber = text("serialNumber", zmplatform::bridgeChipSerialNumberSize);
    if (const json* custom = r.find("customDataHex")) {
        // The mere presence of customDataHex sets hasCustomData. Shorter data is zero-padded to
        // bridgeChipCustomDataSize, so reads and stores always see the full size.
        id.hasCustomData = true;
        id.customData = readVariableHex(*custom, r.keyPath("customDataHex"), zmplatform::bridgeChipCustomDataSize);
        id.customData.resize(zmplatform::bridgeChipCustomDataSize, 0);
    }
    id.configBlock = r.hex("configBlockHex", zmplatform::bridgeChipConfigBlockSize)
                         .value_or(Bytes(zmplatform::bridgeChipConfigBlockSize, 0));
    r.finish();
    return dock;
}

BridgeChipException readException(const json& value, const std::string& path)
{
    ObjectReader r(value, path);
    BridgeChipException e;
    const json& function = r.require("function");
    const auto& names = zmplatform::bridgeChipFunctions();
    // The function must be one of the names bridgeChipFunctions lists, so a misspelled name fails
    // at load time instead of never matching.
    if (!function.is_string() || std::find(names.begin(), names.end(), function.get<std::string>()) == names.end())
        fail(r.keyPath("function"), "not one of the uploader library's nine functions");
    e.function = function.get<std::string>();
    // Values below 1 are rejected, because bridgeChipFault counts calls from 1.
    e.call = r.integer("call", 1, INT32_MAX);
    const json& text = r.require("text");
    if (!text.is_string())
        fail(r.keyPath("text"), std::string("expected a string, found ") + typeName(text));
    e.text = text.get<std::string>();
    r.finish();
    return e;
}

/// What the docks have become in this process, and what the library was asked.
struct Runtime {
    std::mutex mutex;
    std::shared_ptr<const Machine> machine;  // the machine this state belongs to
    // Editable copies of each dock's identity, so stores change these and never the loaded
    // Machine.
    std::vector<BridgeChipIdentity> docks;
    // Calls made so far per function name, counted by bridgeChipFault.
    std::map<std::string, int64_t> calls;
    // Index of the next unused entry of findResults.
    size_t nextScriptedFind = 0;
    // Index into docks set by a find that returned 4; -1 until then.
    int foundDock = -1;
    BoundedLog<BridgeChipCall> log;
};

/// The runtime state, started afresh whenever another machine has been loaded. Called with the lock held.
Runtime& current(Runtime& rt)
{
    std::shared_ptr<const Machine> machine = currentMachine();
    // Comparing the shared pointers detects a reload. The whole state, log included, then starts
    // over, so call counts and the found dock never carry across machines.
    if (rt.machine != machine) {
        rt.machine = machine;
        rt.docks.clear();
        for (const BridgeChipDock& d : machine->bridgeChips.docks)
            rt.docks.push_back(d.identity);
        rt.calls.clear();
        rt.nextScriptedFind = 0;
        rt.foundDock = -1;
        rt.log.clear();
    }
    return rt;
}

Runtime& runtime()
{
    static Runtime* rt = new Runtime;  // never destroyed: other modules' exit handlers may still call in
    return *rt;
}

bool presentOn(const BridgeChipDock& dock, int method)
{
    // Method 1 searches FireWire and any other value searches USB. A dock attached to None is
    // never present.
    const BridgeChipBus wanted = method == 1 ? BridgeChipBus::FireWire : BridgeChipBus::Usb;
    if (dock.attached != wanted)
        return false;
    // A dock tied to a disk shows up only while that disk is disabled.
    return !dock.onlyWhileDiskDisabled || isDiskDisabled(*dock.onlyWhileDiskDisabled);
}

}  // namespace

BridgeChips readBridgeChips(const json& value, const std::string& path, const Machine& machine)
{
    // Missing lists stay empty, meaning no scripted results, no exceptions and no docks.
    ObjectReader r(value, path);
    BridgeChips chips;
    if (const json* list = r.array("findResults")) {
        for (size_t i = 0; i < list->size(); ++i)
            chips.findResults.push_back(
                static_cast<int>(ObjectReader::checkedInteger((*list)[i], r.itemPath("findResults", i), INT32_MIN, INT32_MAX)));
    }
    if (const json* list = r.array("exceptions")) {
        for (size_t i = 0; i < list->size(); ++i)
            chips.exceptions.push_back(readException((*list)[i], r.itemPath("exceptions", i)));
    }
    if (const json* list = r.array("docks")) {
        for (size_t i = 0; i < list->size(); ++i)
            chips.docks.push_back(readDock((*list)[i], r.itemPath("docks", i), machine));
    }
    r.finish();
    return chips;
}

std::vector<BridgeChipCall> bridgeChipCalls()
{
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> lock(rt.mutex);
    return current(rt).log.items();
}

}  // namespace zmsim

namespace zmplatform {

using namespace zmsim;

const std::vector<std::string>& bridgeChipFunctions()
{
    static const std::vector<std::string> names = {
        "zmOxInit",         "zmOxRelease",       "zmOxResultText",      "zmOxFindUsbDevice",   "zmOxFindFireWireDevice",
        "zmOxGetDeviceInfo", "zmOxUploadConfig", "zmOxReadConfigBlock", "zmOxWriteConfigBlock"};
    return names;
}

std::string bridgeChipFault(const std::string& function)
{
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> lock(rt.mutex);
    // The count rises before matching, so the first call sees n = 1. An exception without call
    // matches every call, and the first match in list order wins. The empty string means no fault.
    const int64_t n = ++current(rt).calls[function];
    for (const BridgeChipException& e : rt.machine->bridgeChips.exceptions) {
        if (e.function == function && (!e.call || *e.call == n))
            return e.text;
    }
    return "";
}

int bridgeChipFind(int method)
{
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> lock(rt.mutex);
    current(rt);
    const BridgeChips& chips = rt.machine->bridgeChips;
    int present = -1;
    // The first dock present on the searched bus wins.
    for (size_t i = 0; i < chips.docks.size() && present < 0; ++i) {
        if (presentOn(chips.docks[i], method))
            present = static_cast<int>(i);
    }
    // Without a script, the result is 4 when a dock is present and 1 otherwise.
    int result = present >= 0 ? 4 : 1;
    // Scripted entries override the natural result for the first findResults.size() searches on
    // either bus. Later searches use the real presence check.
    if (rt.nextScriptedFind < chips.findResults.size()) {
        result = chips.findResults[rt.nextScriptedFind++];
        // A scripted success finds the dock on the searched bus, or else the first dock described.
        if (present < 0 && !chips.docks.empty())
            present = 0;
    }
    // foundDock changes only on a result of 4 with a dock to point at. Any other result leaves the
    // previous found dock in place.
    if (result == 4 && present >= 0)
        rt.foundDock = present;
    return result;
}

bool bridgeChipFoundDock(BridgeChipIdentity* out)
{
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> lock(rt.mutex);
    current(rt);
    // False before any successful find, or when out is null.
    if (rt.foundDock < 0 || !out)
        return false;
    *out = rt.docks[static_cast<size_t>(rt.foundDock)];
    return true;
}

namespace {

/// Runs `change` on the dock found last, under the lock; false when no dock has been found.
template <typename Change>
bool changeFoundDock(Change change)
{
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> lock(rt.mutex);
    current(rt);
    // The && short-circuits, so change never runs when no dock has been found.
    return rt.foundDock >= 0 && change(rt.docks[static_cast<size_t>(rt.foundDock)]);
}

}  // namespace

bool bridgeChipStoreCustomData(const std::vector<uint8_t>& data)
{
    return changeFoundDock([&data](BridgeChipIdentity& dock) {
        // Stores fail on a dock described without customDataHex. Accepted data is padded with
        // zeros or cut to the field size.
        if (!dock.hasCustomData)
            return false;
        dock.customData = data;
        dock.customData.resize(bridgeChipCustomDataSize, 0);
        return true;
    });
}

bool bridgeChipStoreConfigBlock(const std::vector<uint8_t>& block)
{
    return changeFoundDock([&block](BridgeChipIdentity& dock) {
        // The config block is always accepted and forced to bridgeChipConfigBlockSize, so longer
        // input is cut.
        dock.configBlock = block;
        dock.configBlock.resize(bridgeChipConfigBlockSize, 0);
        return true;
    });
}

void bridgeChipRecord(const BridgeChipCall& call)
{
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> lock(rt.mutex);
    // Calls logged under one machine are dropped once another is loaded, and only the newest
    // keptLogEntries are kept.
    current(rt).log.push(call);
}

}  // namespace zmplatform
