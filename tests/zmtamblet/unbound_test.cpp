// Before zmTambletInitLib has ever succeeded the namespace calls are not bound: nothing is found.
// This program never binds them, so each test sees the library as a caller first loads it.
#include "tamblet_test_util.h"

#include "zmHarddiskMap.h"
#include "zmtamblet.h"

using namespace tamblet;

namespace {

TEST(Unbound, NamespaceCallsFailAndTheMapStaysEmpty)
{
    ASSERT_EQ(zmsim::loadMachineFile(testMachine("tamblet-two-units.json")), "");
    DebugCapture capture;
    wchar_t target[256] = {};
    EXPECT_EQ(EnumerateObjectDirectory(L"\\Device", nullptr, nullptr), kNamespaceError);
    EXPECT_EQ(QuerySymbolicLink(L"\\Device\\Harddisk1\\Partition1", target, sizeof target - sizeof(wchar_t)),
              kNamespaceError);
    zmHarddiskMap map;
    EXPECT_EQ(map.Build(), 0);
    EXPECT_TRUE(capture.take().empty());
}

TEST(Unbound, DiscoveryBeforeInitFindsNoUnit)
{
    ASSERT_EQ(zmsim::loadMachineFile(testMachine("tamblet-two-units.json")), "");
    DebugCapture capture;
    EXPECT_EQ(zmTambletDiscoverDevices(), 0);
    EXPECT_EQ(zmTambletGetDeviceCount(), 0);
    EXPECT_TRUE(capture.take().empty());
    EXPECT_EQ(zmsim::commandCount(1) + zmsim::commandCount(5), 0u);
}

}  // namespace
