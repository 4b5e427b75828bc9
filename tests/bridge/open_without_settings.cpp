// Runs from a folder without ruvik.ini: the manager leaves the uploader library closed and does not
// even ask it.
#include "OxDeviceMgr.h"

#include <zmplatform/simulation.h>

#include <cstdio>

int main()
{
    zmsim::loadEmptyMachine();
    if (!OxDeviceMgr::GetConfigDir().empty()) {
        std::fprintf(stderr, "ruvik.ini lies beside the program; it must not\n");
        return 2;
    }
    OxDeviceMgr* mgr = zmSingleton<OxDeviceMgr>::Instance();
    const bool opened = mgr->Open();
    const size_t calls = zmsim::bridgeChipCalls().size();
    zmSingleton<OxDeviceMgr>::Destroy();
    if (opened || calls != 0) {
        std::fprintf(stderr, "Open gave %s after %zu library calls; expected false after none\n",
                     opened ? "true" : "false", calls);
        return 1;
    }
    return 0;
}
