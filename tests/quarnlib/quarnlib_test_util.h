// Helpers shared by the device library tests.
#pragma once

#include "DeviceCatalog.h"
#include "DeviceInfoMgr.h"

#include <zmplatform/simulation.h>

#include <gtest/gtest.h>

#include <string>

inline std::string testMachinePath(const std::string& name)
{
    return std::string(DREVIK_MACHINES_DIR) + "/test/" + name;
}

/// Every test starts with a new manager and the built-in catalog, and must leave no handle open.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zmsim::setTimeScale(0.001);
        zmSingleton<DeviceInfoMgr>::Destroy();
        ASSERT_TRUE(LoadDeviceCatalog()) << catalogError;
    }

    void TearDown() override
    {
        EXPECT_EQ(zmsim::openHandleCount(), 0u);
        zmSingleton<DeviceInfoMgr>::Destroy();
        ClearDeviceCatalog();
        zmsim::loadEmptyMachine();
    }

    static void loadMachine(const std::string& name)
    {
        ASSERT_EQ(zmsim::loadMachineFile(testMachinePath(name)), "");
    }

    static DeviceInfoMgr& mgr() { return *DeviceInfoMgr::Instance(); }

    /// The drive of one letter as the enumeration hands it to the identification.
    static DriveElt driveOf(char letter)
    {
        DriveElt drive;
        EXPECT_TRUE(mgr().GetDrives(letter, drive, nullptr)) << letter;
        return drive;
    }

    static bool identify(char letter, DeviceInfo& out, bool readSmart = false, bool quarnOnly = false)
    {
        DriveElt drive = driveOf(letter);
        return mgr().GetDeviceInfo(drive, out, readSmart, quarnOnly);
    }
};

/// A fixed-size text field read up to its first zero byte, never past its end.
template <size_t N>
std::string fieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}
