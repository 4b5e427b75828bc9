// A scan of a machine with 24 docks, each with a drive and a product-information block: the time
// per disk and the pass-through commands each disk answered.
#include "DeviceCatalog.h"
#include "DeviceInfoMgr.h"

#include <zmplatform/simulation.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kDocks = 24;  // one per drive letter C..Z

// Builds one JSON machine in which volume i (letter 'C'+i) lists only disk i. For i=2 this gives
// letter E, label CASE-2, serial BENCH2 and product serial QC-2; i=23 reaches Z.
std::string dockMachine()
{
    std::string volumes, disks;
    for (int i = 0; i < kDocks; ++i) {
        const std::string letter(1, static_cast<char>('C' + i));
        const std::string n = std::to_string(i);
        // A separator goes before every entry but the first, so each array stays valid JSON.
        volumes += std::string(i ? ",\n" : "") + R"({ "letter": ")" + letter + R"(", "type": "fixed", "disks": [)" + n +
                   R"(], "label": "CASE-)" + n + R"(", "totalBytes": 500107862016, "freeBytes": 1234567 })";
        disks += std::string(i ? ",\n" : "") + R"({ "number": )" + n + R"(, "busType": 7,
          "identify": { "model": "SIM HDD 500", "serial": "BENCH)" + n + R"(", "firmware": "1.0", "sectors": 976773168 },
          "smart": [ { "id": 9, "raw": 1200 }, { "id": 194, "raw": 38 }, { "id": 5, "raw": 0 } ],
          "productInfo": { "version": 4, "product": "ZM031", "name": "Corran 4 SAS", "vendor": "Quarn",
            "usbVendorId": 12122, "fireWireVendorId": 42268, "serial": "QC-)" + n + R"(", "firmware": "f_10_0007",
            "maxSectors": 976773168, "visibleSectors": 976773000, "dcoBoundary": 976773167, "usbProductId": 49,
            "bays": [ { "temperature": 40 } ], "chipModel": "936QSE", "hpaDcoMode": 1 } })";
    }
    return "{ \"volumes\": [" + volumes + "],\n\"disks\": [" + disks + "] }";
}

// Sums the commands answered by disks 0..23. It is taken before and after the loop, so only the
// scan's commands count.
uint64_t commandsAnswered()
{
    uint64_t total = 0;
    for (int i = 0; i < kDocks; ++i)
        total += zmsim::commandCount(static_cast<uint32_t>(i));
    return total;
}

void ScanOfDocks(benchmark::State& state)
{
    const bool readSmart = state.range(0) != 0;
    // The write-blocker probe, IDENTIFY and the product information, and SMART READ DATA when asked:
    // one 16-byte attempt each.
    const double expectedCommands = readSmart ? 4 : 3;
    // A non-empty result from loadMachineText is treated as failure.
    if (!zmsim::loadMachineText(dockMachine(), "bench-docks.json").empty() || !LoadDeviceCatalog()) {
        state.SkipWithError("the machine or the catalog did not load");
        return;
    }
    DeviceInfoMgr* mgr = DeviceInfoMgr::Instance();
    const uint64_t before = commandsAnswered();
    for (auto _ : state) {
        const int32_t found = mgr->FindDevices(readSmart ? QuarnTrue : QuarnFalse, QuarnFalse, QuarnFalse);
        // Both the returned count and the manager's own count must equal 24.
        if (found != kDocks || mgr->QuarnDeviceCount() != kDocks) {
            state.SkipWithError("the scan did not list every dock");
            break;
        }
        benchmark::DoNotOptimize(mgr->Devices().data());
    }
    const double disks = static_cast<double>(state.iterations()) * kDocks;
    // Example: 3 iterations give 72 disks; 288 commands answered gives 4 per disk. That matches
    // readSmart=1 only on exact equality.
    const double perDisk = static_cast<double>(commandsAnswered() - before) / disks;
    if (perDisk != expectedCommands)
        state.SkipWithError("a disk answered other commands than identification needs");
    // kIsRate with kInvert turns disks per second into seconds per disk. For example, 72 disks in
    // 0.36 s gives 0.005 s.
    state.counters["time_per_disk"] = benchmark::Counter(disks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["commands_per_disk"] = perDisk;
    // The manager and catalog are torn down, so the next argument's run reloads both from scratch.
    zmSingleton<DeviceInfoMgr>::Destroy();
    ClearDeviceCatalog();
}

BENCHMARK(ScanOfDocks)->ArgName("readSmart")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
