// Simulated machines built from a few fields, and a scan over them with the settings in a temporary folder.
#pragma once

#include "Device.h"
#include "FieldText.h"
#include "ScanAllWorker.h"
#include "qt_print.h"

#include <zmplatform/simulation.h>

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

/// One disk behind a dock: its bus type and the product-information block as JSON fields
/// (empty: a plain drive); `diskExtra` adds keys of the disk itself.
struct SimDock {
    int bus;
    std::string productInfo;
    std::string diskExtra = "";
};

/// Disk k + 1 carries dock k on the volume with letter 'E' + k; `bridgeChips` is that key's JSON object.
inline std::string machineOf(const std::vector<SimDock>& docks, const std::string& bridgeChips = "")
{
    std::string volumes, disks;
    for (size_t k = 0; k < docks.size(); ++k) {
        const std::string number = std::to_string(k + 1);
        const std::string letter(1, char('E' + k));
        volumes += std::string(k ? "," : "") + R"({"letter":")" + letter + R"(","type":"fixed","disks":[)" + number +
                   R"(],"totalBytes":1000000,"freeBytes":500000})";
        disks += std::string(k ? "," : "") + R"({"number":)" + number + R"(,"busType":)" +
                 std::to_string(docks[k].bus) + R"(,"identify":{"model":"SIM HDD","serial":"DRIVE)" + number +
                 R"(","firmware":"1.0","sectors":976773168})";
        if (!docks[k].productInfo.empty())
            disks += R"(,"productInfo":{)" + docks[k].productInfo + "}";
        if (!docks[k].diskExtra.empty())
            disks += "," + docks[k].diskExtra;
        disks += "}";
    }
    const std::string bridge = bridgeChips.empty() ? "" : R"(,"bridgeChips":)" + bridgeChips;
    return R"({"volumes":[)" + volumes + R"(],"disks":[)" + disks + "]" + bridge + "}";
}

/// The first volume's letter of a scanned device.
inline char letterOf(const Device& device) { return device.driveInfo.drive.volumes[0].letter; }

class ScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settingsDir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        zmsim::setTimeScale(0.001);
    }

    void TearDown() override
    {
        EXPECT_EQ(zmsim::openHandleCount(), 0u);
        zmsim::loadEmptyMachine();
    }

    static void loadMachine(const std::vector<SimDock>& docks, const std::string& bridgeChips = "")
    {
        const std::string text = machineOf(docks, bridgeChips);
        ASSERT_EQ(zmsim::loadMachineText(text), "") << text;
    }

    static void loadMachineFile(const std::string& name)
    {
        ASSERT_EQ(zmsim::loadMachineFile(std::string(DREVIK_MACHINES_DIR) + "/test/" + name), "");
    }

    void scan()
    {
        ScanAllWorker worker(&devices, &incompatible, &drivesLeftDisabled);
        worker.Scan();
    }

    QString lettersOfDevices() const
    {
        QString letters;
        for (const Device& d : devices)
            letters += QChar::fromLatin1(letterOf(d));
        return letters;
    }

    QStringList serialsOfIncompatible() const
    {
        QStringList serials;
        for (const IncompatibleDevice& d : incompatible)
            serials << d.serial;
        return serials;
    }

    QTemporaryDir settingsDir;
    QVector<Device> devices;
    QVector<IncompatibleDevice> incompatible;
    QString drivesLeftDisabled;
};
