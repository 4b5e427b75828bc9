// The device catalog: the maker's products, compiled into the library as one XML text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One `device` element of the catalog.
struct CatalogEntry {
    int32_t productId = -1;
    std::string zmCode;
    std::vector<std::string> names;
    std::string display;
    std::string displayEsata;
    bool appTunevale = false;
    bool appDrevik = false;
};

/// What a lookup found. Without a match `found` is false, `productId` -1 and the rest empty.
struct CatalogLookupResult {
    int32_t productId = -1;
    std::string zmCode;
    std::string display;
    std::string displayEsata;
    bool appTunevale = false;
    bool appDrevik = false;
    /// An entry matched; the product id alone cannot tell, since an entry may carry the id -1.
    bool found = false;
};

/// The library-wide catalog, in document order.
extern std::vector<CatalogEntry> DeviceCatalog;
/// The parser's last complaint; nothing outside the parser reads it.
extern std::string catalogError;
/// The built-in document, zero-terminated.
extern const char kBuiltInDeviceCatalog[];

/// Empties the catalog and parses the built-in document into it.
bool LoadDeviceCatalog();
/// Fills the catalog from `text`; entries read before a faulty `device` stay.
bool ParseDeviceCatalog(const char* text);
/// Releases every entry.
void ClearDeviceCatalog();

/// Returns the first entry with that product id.
CatalogLookupResult FindCatalogEntryByProductId(int32_t productId);
/// Returns the first entry that lists `name` among its names. A hint other than 0 and -1 limits
/// the search to the first entry with that product id.
CatalogLookupResult FindCatalogEntryByDeviceString(const char* name, int32_t productIdHint);
/// Returns the first entry whose product code equals `code`.
CatalogLookupResult FindCatalogEntryByZmCode(const char* code);
