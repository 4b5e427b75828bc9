// The Product page's hint names FireWire for the dock whose name is the catalog's first name of product 23.
#include "WidgetProduct.h"

#include "DeviceCatalog.h"

#include <gtest/gtest.h>

TEST(ProductCatalogName, IsTheFirstNameOfProduct23InTheBuiltInCatalog)
{
    ASSERT_TRUE(LoadDeviceCatalog());
    const CatalogEntry* entry = nullptr;
    for (const CatalogEntry& candidate : DeviceCatalog) {
        if (candidate.productId == 23) {
            entry = &candidate;
            break;
        }
    }
    ASSERT_NE(entry, nullptr) << "the catalog lists product 23";
    ASSERT_FALSE(entry->names.empty());
    EXPECT_EQ(entry->names.front(), kFireWireHintProductName);
    ClearDeviceCatalog();
}
