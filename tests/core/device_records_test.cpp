// The program's device records, the catalog form of product ids and the cleaning of scanned texts.
#include "Device.h"
#include "FieldText.h"
#include "ScanAllWorker.h"

#include "qt_print.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(DeviceRecords, ADefaultDeviceHoldsTheLibraryPresetsAndNothingOfItsOwn)
{
    // A default Device carries the preset values of the library record. The program's own fields
    // start false or zero.
    const Device d;
    EXPECT_EQ(d.busType, 0);
    EXPECT_FALSE(d.dock.isQuarnDevice);
    EXPECT_EQ(d.dock.productId, -1);
    EXPECT_EQ(d.dock.bufferVersion, -1);
    EXPECT_EQ(d.dock.readWriteMode, -1);
    EXPECT_EQ(d.dock.hpaDcoMode, -1);
    EXPECT_EQ(fieldText(d.dock.name), "");
    EXPECT_FALSE(d.driveInfo.valid);
    EXPECT_EQ(d.driveInfo.maxCapacity, -1);
    EXPECT_EQ(d.driveInfo.drive.volumeCount, 0);
    EXPECT_EQ(d.driveInfo.drive.volumes[31].totalBytes, -1);
    EXPECT_EQ(d.driveInfo.smart.temperature, 0xFFFFFFFFu);
    EXPECT_FALSE(d.isUsbTamblet);
    EXPECT_FALSE(d.fromBridgeLibrary);
    EXPECT_FALSE(d.hasEnclosureAlarms);
    EXPECT_EQ(d.writeBlockTestResult, 0);
    // The library writes a DeviceInfo at the address of a Device.
    EXPECT_EQ(static_cast<const void*>(static_cast<const DeviceInfo*>(&d)), static_cast<const void*>(&d));
}

TEST(DeviceRecords, AByteCopyOfTheLibraryRecordKeepsTheProgramsFields)
{
    Device d;
    d.fromBridgeLibrary = true;
    d.hasEnclosureAlarms = true;
    d.writeBlockTestResult = 2;
    // The whole library record, its tail padding included, as zero bytes.
    const unsigned char library[sizeof(DeviceInfo)] = {};
    // Exactly sizeof(DeviceInfo) bytes are overwritten through the base. The program's fields keep
    // their values, which shows they lie beyond those bytes, padding included.
    std::memcpy(static_cast<void*>(static_cast<DeviceInfo*>(&d)), library, sizeof library);
    EXPECT_TRUE(d.fromBridgeLibrary);
    EXPECT_TRUE(d.hasEnclosureAlarms);
    EXPECT_EQ(d.writeBlockTestResult, 2);
}

TEST(DeviceRecords, IncompatibleDeviceDefaultsAndCopies)
{
    const IncompatibleDevice none;
    EXPECT_TRUE(none.name.isEmpty());
    EXPECT_TRUE(none.serial.isEmpty());
    EXPECT_EQ(none.productId, 0);
    EXPECT_EQ(none.reason, ReasonNone);

    // b is a separate copy, so renaming a leaves b unchanged. The reason codes are pinned as 1, 2
    // and 3.
    IncompatibleDevice a{"Dock", "SN1", 31, ReasonUnsupportedProduct};
    const IncompatibleDevice b = a;
    a.name = "changed";
    EXPECT_EQ(b.name, "Dock");
    EXPECT_EQ(b.reason, 3);
    EXPECT_EQ(ReasonForeignDevice, 1);
    EXPECT_EQ(ReasonUnknownProduct, 2);
}

TEST(DeviceRecords, TabIndexIsThePageOrder)
{
    const int tabs[] = {TabDrive, TabProduct, TabHpaDco, TabFirmware, TabAdministration, TabSettings, TabLog, TabAbout};
    // Each tab constant must equal its position, 0 to 7, in the order listed.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(tabs[i], i);
}

TEST(DeviceRecords, SnapshotKeepsTheDrivePartInALoggedDevice)
{
    // With the flag true the drive part gets rowid 1. With it false, as in the second check, the
    // rowid is 0.
    const DeviceSnapshot s(31, "Dock", "SN1", 1, true, "WDC WD5000", "WD-123");
    EXPECT_EQ(s.readWriteMode, 1);
    EXPECT_EQ(s.drive.rowid, 1);
    EXPECT_EQ(s.drive.name, "WDC WD5000");
    EXPECT_EQ(s.drive.serial, "WD-123");
    EXPECT_EQ(DeviceSnapshot(31, "Dock", "SN1", 1, false, "", "").drive.rowid, 0);
}

TEST(DeviceRecords, SnapshotEquality)
{
    const struct {
        int olderId;
        const char* olderName;
        const char* olderSerial;
        int newerId;
        const char* newerName;
        const char* newerSerial;
        bool equal;
    } cases[] = {
        {31, "Dock", "AB12345", 31, "Dock", "AB1234", true},  // the older contains the newer
        {31, "Dock", "AB1234", 31, "Dock", "AB12345", true},  // ... or the newer less its last character
        {31, "Dock", "AB1234", 31, "Dock", "XAB1234", false},
        {31, "Dock", "AB1234", 31, "Dock", "AB1234", true},
        {31, "Dock", "AB1234", 31, "Dock", "", true},         // an empty newer serial matches any
        {31, "Dock", "AB1234", 31, "dock", "AB1234", false},  // names compare case-sensitively
        {31, "Dock", "AB1234", 31, "Dock", "ab1234", false},  // and so do serials
        {31, "Dock", "AB1234", 17, "Dock", "AB1234", false},
    };
    for (const auto& c : cases) {
        // Apart from the flag, the two sides differ in mode and drive too. Equality therefore
        // depends only on id, name and serial, with the same prefix rule the activity log uses for
        // serials.
        const DeviceSnapshot older(c.olderId, c.olderName, c.olderSerial, 0, true, "M", "S");
        const DeviceSnapshot newer(c.newerId, c.newerName, c.newerSerial, 1, false, "other", "drive");
        EXPECT_EQ(older == newer, c.equal) << c.olderSerial << " / " << c.newerSerial << " " << c.newerName;
    }
}

TEST(DeviceRecords, CatalogFormOfProductIds)
{
    const struct {
        int usb;
        int catalog;
    } cases[] = {{0x0031, 31}, {0x0055, 55}, {0x0005, 5}, {0x0000, 0}, {0x002A, 0}, {0x00F1, 0},
                 {0x1234, 1234}, {-1, -1}, {-2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(catalogProductId(c.usb), c.catalog) << std::hex << c.usb;
}

TEST(FieldText, FullFieldsWithoutTerminatorAreReadToTheirEnd)
{
    DockInfo dock;
    std::memcpy(dock.chipModel, "936QSE", 6);
    std::memcpy(dock.pin, "1234", 4);
    EXPECT_EQ(fieldText(dock.chipModel), "936QSE");
    EXPECT_EQ(fieldText(dock.pin), "1234");
    std::memset(dock.name, 'A', sizeof dock.name);
    // The memset fills sizeof dock.name bytes, and 100 'A's come back. The read therefore stops at
    // the field's end when no terminator is found.
    EXPECT_EQ(fieldText(dock.name), QString(100, 'A'));
    EXPECT_EQ(fieldText(DockInfo().chipModel), "");
}

TEST(FieldText, WritingCutsAndTerminates)
{
    char field[6];
    std::memset(field, 'x', sizeof field);
    // At most the field size less one characters are kept: "936QSE" in 6 bytes becomes "936QS"
    // plus a terminator. A short text is followed by zero bytes up to the end.
    setFieldText(field, "936QSE");
    EXPECT_EQ(std::string(field, sizeof field), std::string("936QS\0", 6));
    setFieldText(field, "ab");
    EXPECT_EQ(std::string(field, sizeof field), std::string("ab\0\0\0\0", 6));
}

TEST(SanitizeStrings, CleansNameSerialAndVendor)
{
    const struct {
        const char* name;
        const char* serial;
        const char* vendor;
        const char* cleanName;
        const char* cleanSerial;
        const char* cleanVendor;
    } cases[] = {
        {"Dock\xE2\x84\xA2 X (USB 3.0)!", "SN:0012-AB", "  Quarn, Inc. ", "Dock X (USB 30)", "SN0012-AB", "Quarn Inc"},
        {"Bay/2, left_side\t-A", "ab cd", "Zemlit-Nord 2", "Bay/2, left_side\t-A", "abcd", "Zemlit-Nord "},
        {"", "", "   ", "", "", ""},
        {"%s; rm -rf /", "../..", "Quarn\n", "s rm -rf /", "", "Quarn"},
    };
    for (const auto& c : cases) {
        Device d;
        setFieldText(d.dock.name, c.name);
        setFieldText(d.dock.serialNumber, c.serial);
        setFieldText(d.dock.vendorName, c.vendor);
        ScanAllWorker::SanitizeStrings(d);
        EXPECT_EQ(fieldText(d.dock.name), QString(c.cleanName)) << c.name;
        EXPECT_EQ(fieldText(d.dock.serialNumber), QString(c.cleanSerial)) << c.serial;
        EXPECT_EQ(fieldText(d.dock.vendorName), QString(c.cleanVendor)) << c.vendor;
    }
}

TEST(SanitizeStrings, AFullUnterminatedNameIsReadBoundedAndWrittenBackTerminated)
{
    Device d;
    // The unterminated 100-byte name comes back as 99 'N's with a terminator at index 99. The
    // 21-byte serial keeps 20 sevens and ends in a terminator at index 20.
    std::memset(d.dock.name, 'N', sizeof d.dock.name);
    std::memset(d.dock.serialNumber, '7', sizeof d.dock.serialNumber);
    setFieldText(d.dock.vendorName, "Quarn");
    ScanAllWorker::SanitizeStrings(d);
    EXPECT_EQ(fieldText(d.dock.name), QString(99, 'N'));
    EXPECT_EQ(d.dock.name[99], '\0');
    EXPECT_EQ(fieldText(d.dock.serialNumber), QString(20, '7'));
    EXPECT_EQ(d.dock.serialNumber[20], '\0');
    EXPECT_EQ(fieldText(d.dock.vendorName), "Quarn");
}

} // namespace
