// Bridge-chip docks of the machine description, reached through the uploader library's stand-in.
#pragma once

#include <zmplatform/bridge_chips.h>

#include <optional>
#include <string>
#include <vector>

namespace zmsim {

enum class BridgeChipBus { None, Usb, FireWire };

struct BridgeChipDock {
    BridgeChipBus attached = BridgeChipBus::Usb;
    std::optional<uint32_t> onlyWhileDiskDisabled;
    zmplatform::BridgeChipIdentity identity;
};

/// An exception the library raises on a call, instead of doing it.
struct BridgeChipException {
    std::string function;
    std::optional<int64_t> call;  // 1 = the first call of the function; empty = every call
    std::string text;
};

struct BridgeChips {
    std::vector<int> findResults;  // results of the first searches, in order, whatever the bus
    std::vector<BridgeChipException> exceptions;
    std::vector<BridgeChipDock> docks;
};

}  // namespace zmsim
