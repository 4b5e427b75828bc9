// The supported-products page that lies beside the program, made at build time from the device catalog.
#pragma once

#include <DeviceCatalog.h>

#include <string>
#include <vector>

/// The name a product is listed under: its display name, else its second display name, else its first name.
std::string supportedProductName(const CatalogEntry& entry);

/// The HTML page listing, in catalog order, every entry that this program supports.
std::string supportedProductsHtml(const std::vector<CatalogEntry>& catalog);
