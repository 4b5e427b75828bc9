// Runs every path that allocates an information object, the raising ones included; valgrind then
// shows whether any of them lost memory.
#include "DeviceIoManager.h"
#include "OxDeviceMgr.h"

#include <zmplatform/simulation.h>

#include <cstdio>
#include <string>

namespace {

const std::string dock = R"({"chipType": 18, "productId": 49, "serialNumber": "FJ4-1", "customDataHex": "00"})";

bool load(const std::string& bridgeChips)
{
    const std::string error = zmsim::loadMachineText("{\"bridgeChips\": " + bridgeChips + "}");
    if (!error.empty())
        std::fprintf(stderr, "%s\n", error.c_str());
    return error.empty();
}

}  // namespace

int main()
{
    zmsim::setTimeScale(0);
    OxDeviceMgr* mgr = zmSingleton<OxDeviceMgr>::Instance();
    if (!mgr->Open()) {
        std::fprintf(stderr, "ruvik.ini belongs beside the program\n");
        return 1;
    }
    Device shown;
    shown.dock.productId = 31;
    // Searches that replace the information object, one that raises after allocating it, and the
    // upload-target check with its own object, found, mismatched and raising.
    const std::string machines[] = {
        "{\"docks\": [" + dock + "]}",
        "{\"exceptions\": [{\"function\": \"zmOxGetDeviceInfo\", \"text\": \"Read Failed\"}], \"docks\": [" + dock + "]}",
        "{\"exceptions\": [{\"function\": \"zmOxGetDeviceInfo\", \"call\": 2, \"text\": \"Bus reset\"}], \"docks\": [" +
            dock + "]}",
        "{\"exceptions\": [{\"function\": \"zmOxUploadConfig\", \"text\": \"Write Failed\"}], \"docks\": [" + dock + "]}",
    };
    int found = 0;
    for (const std::string& machine : machines) {
        if (!load(machine))
            return 1;
        for (int i = 0; i < 3; ++i)
            found += mgr->FindDevice() == 4;
        DeviceIoManager::GetOxDeviceMgr(shown, nullptr);
        mgr->SetHpaDcoMode(2, nullptr);
    }
    zmSingleton<OxDeviceMgr>::Destroy();
    zmsim::loadEmptyMachine();
    std::printf("%d searches found the dock\n", found);
    return found == 0 ? 1 : 0;
}
