// The uploader library's stand-in opened for a scan, and bridge-chip docks for the machine.
#pragma once

#include "OxDeviceMgr.h"
#include "scan_test_util.h"

/// The uploader library opens with the settings file that the build puts beside the test program.
class BridgeScanTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        ASSERT_TRUE(zmSingleton<OxDeviceMgr>::Instance()->Open());
    }

    void TearDown() override
    {
        zmSingleton<OxDeviceMgr>::Destroy();
        ScanTest::TearDown();
    }

    static int findCalls()
    {
        int n = 0;
        for (const zmplatform::BridgeChipCall& call : zmsim::bridgeChipCalls())
            n += call.function == "zmOxFindUsbDevice" || call.function == "zmOxFindFireWireDevice";
        return n;
    }
};

/// A bridge-chip dock as the machine's `bridgeChips.docks` lists it.
inline std::string bridgeDock(const std::string& fields)
{
    return R"({"docks":[{)" + fields + "}]}";
}

inline const std::string kPlainDrive = ""; // a drive of another maker: the device library recognises no product

/// A dock whose block gives only a catalog name (version 0).
inline const std::string kNameOnlyBlock = R"("product":"Corran Rack 8 R2")";

/// Thresholds 45, 55, 50, 60; system and RAID warnings on; PIN 1357.
inline const std::string kEnclosureData = R"("customDataHex":"00000000 2D37323C 50001357")";
