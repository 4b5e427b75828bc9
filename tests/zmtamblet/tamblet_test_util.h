// Helpers shared by the write-blocker library's tests.
#pragma once

#include <zmplatform/simulation.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

/// A machine file of machines/test/.
inline std::string testMachine(const std::string& name)
{
    return std::string(DREVIK_MACHINES_DIR) + "/test/" + name;
}

/// A machine with one write-blocker unit on disk 2, drive F:, whose `tamblet` object is given.
inline std::string oneUnitMachine(const std::string& tamblet, const std::string& busType = "7")
{
    return R"({ "volumes": [ { "letter": "F", "type": "fixed", "disks": [2] } ],
                "disks": [ { "number": 2, "busType": )" +
           busType + R"(, "tamblet": )" + tamblet + " } ] }";
}

/// The pages of a good unit, for machines that vary only the digest.
inline std::string goodPages()
{
    return R"("self": { "vendorId": 12122, "productId": 256, "manufacturer": "Quarn", "product": "USB Tamblet",
                        "serial": "TB3-000117", "hardwareRevision": 258, "writeBlockStatus": 0 },
              "device": { "vendorId": 4660, "productId": 22136, "manufacturer": "SIMDRIVE",
                          "product": "SIMULATED HDD 2TB", "serial": "SD2T-0001", "hardwareRevision": 2561 })";
}

/// Polls `done` until it holds, sleeping a little between polls; false when it never did.
inline bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 20000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

/// Keeps the debug output written while it lives.
class DebugCapture {
public:
    DebugCapture() { zmsim::startDebugCapture(); }
    ~DebugCapture() { zmsim::takeDebugCapture(); }
    std::vector<std::string> take() { return zmsim::takeDebugCapture(); }
};
