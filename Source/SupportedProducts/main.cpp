// make_supported_products OUTPUT: writes the supported-products page of the built-in catalog to OUTPUT.
#include "SupportedProducts.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_supported_products OUTPUT\n");
        return 2;
    }
    if (!LoadDeviceCatalog()) {
        std::fprintf(stderr, "make_supported_products: %s\n", catalogError.c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << supportedProductsHtml(DeviceCatalog);
    out.close();
    return out ? 0 : 1;
}
