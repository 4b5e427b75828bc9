// Helpers of the bridge-chip tests: machines with docks, the uploader library's call log.
#pragma once

#include "OxDeviceMgr.h"

#include <zmplatform/simulation.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// A machine whose bridge-chip section is `bridgeChips` (a JSON object), plus any further top-level keys.
inline std::string machineWith(const std::string& bridgeChips, const std::string& more = "")
{
    return "{" + more + (more.empty() ? "" : ",") + "\"bridgeChips\": " + bridgeChips + "}";
}

/// A USB dock of chip type `chipType` with further dock keys.
inline std::string dock(int chipType, const std::string& more = "")
{
    return "{\"chipType\": " + std::to_string(chipType) +
           ", \"productId\": 49, \"productName\": \"Fjordcase 4 (v2)\", \"serialNumber\": \"FJ4-000812\","
           " \"vendorName\": \"Quarn\", \"usbVendorId\": 12122, \"firmware\": \"FW f_10_0003\"" +
           (more.empty() ? "" : ", " + more) + "}";
}

inline void loadMachine(const std::string& json)
{
    ASSERT_EQ(zmsim::loadMachineText(json, "(test)"), "") << json;
}

/// Bytes as upper-case hex pairs separated by spaces.
inline std::string hexText(const std::vector<uint8_t>& bytes)
{
    std::string out;
    for (uint8_t b : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", b);
        out += (out.empty() ? "" : " ") + std::string(pair);
    }
    return out;
}

inline std::vector<zmplatform::BridgeChipCall> callsOf(const std::string& function)
{
    std::vector<zmplatform::BridgeChipCall> out;
    for (const auto& call : zmsim::bridgeChipCalls())
        if (call.function == function)
            out.push_back(call);
    return out;
}

/// "function/method/result" of every call, in order; the exception text follows a "!".
inline std::vector<std::string> callTrace()
{
    std::vector<std::string> out;
    for (const auto& call : zmsim::bridgeChipCalls()) {
        std::string line = call.function;
        if (call.method)
            line += "/" + std::to_string(call.method) + "/" + std::to_string(call.result);
        if (!call.exception.empty())
            line += "!" + call.exception;
        out.push_back(line);
    }
    return out;
}

/// Records the milliseconds of every pause asked for while it lives. The observer shares what it writes
/// into, so a pause from a thread that outlives the record, or that took the observer just before the
/// record cleared it, never writes into freed memory.
class PauseRecord {
public:
    PauseRecord() : shared(std::make_shared<Shared>())
    {
        zmsim::observeSleeps([kept = shared](DWORD milliseconds) {
            std::lock_guard<std::mutex> lock(kept->mutex);
            kept->pauses.push_back(milliseconds);
        });
    }
    ~PauseRecord() { zmsim::observeSleeps({}); }
    PauseRecord(const PauseRecord&) = delete;
    PauseRecord& operator=(const PauseRecord&) = delete;

    std::vector<DWORD> pauses() const
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        return shared->pauses;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::vector<DWORD> pauses;
    };
    std::shared_ptr<Shared> shared;
};

/// Each test starts with a fresh manager over an open library and ends on an empty machine.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zmsim::setTimeScale(0.01);
        zmsim::loadEmptyMachine();
        zmSingleton<OxDeviceMgr>::Destroy();
        ASSERT_TRUE(mgr().Open()) << "ruvik.ini belongs beside the test program";
    }

    void TearDown() override
    {
        zmsim::observeSleeps({});
        zmSingleton<OxDeviceMgr>::Destroy();
        zmsim::loadEmptyMachine();
    }

    static OxDeviceMgr& mgr() { return *zmSingleton<OxDeviceMgr>::Instance(); }
};
