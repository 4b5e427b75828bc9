// The user is told after a scan that left a disk offline.
#include "app_test_util.h"

#include <DialogScript.h>

namespace {

/// A dock without a readable block whose disk does not come back after the bridge-chip search.
std::string offlineDockMachine(bool enableFails)
{
    // The dock entry only answers while disk 1 is disabled, so the scan has to take the disk
    // offline to find it. With enableFails, the disk object gains a pnp entry whose enableFails is
    // true; without it, the disk object has no pnp entry at all.
    return std::string(R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [1] } ],
      "disks": [ { "number": 1, "busType": 7,
        "identify": { "model": "SIM HDD 500", "serial": "D1", "firmware": "1.0", "sectors": 976773168 },
        "productInfo": { "product": "Corran Rack 8 R2" })") +
           (enableFails ? R"(, "pnp": { "enableFails": true })" : "") + R"( } ],
      "bridgeChips": { "docks": [ { "onlyWhileDiskDisabled": 1, "productId": 36, "productName": "Isen 3",
        "serialNumber": "I3-1", "vendorName": "Quarn", "usbVendorId": 12122 } ] } })";
}

TEST_F(WindowTest, AScanThatLeftADiskOfflineSaysSoAfterwards)
{
    // The pnp setting is the only difference between this machine and the next test's machine.
    loadMachineText(offlineDockMachine(true));
    DialogScript script;
    // The Ok answer is queued before open(), so the box raised after the scan is answered and not
    // counted as unanswered.
    script.press(QMessageBox::Ok);
    open();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Drive Offline");
    EXPECT_EQ(script.boxes[0].text,
              "The scan took E: offline to search for a bridge-chip device and could not bring it back. "
              "Disconnect the device and connect it again to use it.");
    EXPECT_EQ(script.unanswered, 0);
    // The disk stays offline, yet one device is still listed, and its text starts with the product
    // name found during the bridge-chip search.
    ASSERT_EQ(deviceTexts().size(), 1);
    EXPECT_TRUE(deviceTexts()[0].startsWith("Isen 3")) << deviceTexts()[0].toStdString();
}

TEST_F(WindowTest, ADiskThatCameBackAfterTheSearchNeedsNoWord)
{
    loadMachineText(offlineDockMachine(false));
    DialogScript script;
    open();
    // No answer was queued here, so any box would have been left unanswered; both the empty box
    // list and the zero count must hold.
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(script.unanswered, 0);
    ASSERT_EQ(deviceTexts().size(), 1);
    EXPECT_TRUE(deviceTexts()[0].startsWith("Isen 3")) << deviceTexts()[0].toStdString();
}

} // namespace
