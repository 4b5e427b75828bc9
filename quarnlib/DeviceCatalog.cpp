/*
 * Keeps the device catalog in a library-wide vector filled by parsing XML with tinyxml2, and
 * answers lookups by product id, listed name or product code with a linear scan in document order.
 * Each parse first empties the vector and writes the reason for any failure to catalogError. A
 * lookup copies the first matching entry into a CatalogLookupResult, whose found flag tells a
 * match apart from the default result.
 */
#include "DeviceCatalog.h"

#include <tinyxml2.h>

#include <climits>
#include <cstdlib>
#include <cstring>

std::vector<CatalogEntry> DeviceCatalog;
std::string catalogError;

namespace {

const char* childText(const tinyxml2::XMLElement& device, const char* name)
{
    const tinyxml2::XMLElement* element = device.FirstChildElement(name);
    return element ? element->GetText() : nullptr;
}

std::string textOrEmpty(const char* text)
{
    return text ? std::string(text) : std::string();
}

bool flagText(const char* text)
{
    // Only the first character counts, so "True", "true" and "t" are true. Any other text, or a
    // missing element, is false.
    return text && (text[0] == 'T' || text[0] == 't');
}

/// Leading white space skipped, reading stops at the first non-digit; clamped rather than wrapped.
int32_t productIdText(const char* text)
{
    // An element with no text gives -1, the same as a missing value. For example, "  42abc" gives
    // 42, "abc" gives 0 and "99999999999" clamps to INT32_MAX.
    if (!text)
        return -1;
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

std::vector<std::string> nameLines(const char* text)
{
    std::vector<std::string> names;
    std::string line;
    // Splits on CR or LF and drops empty lines, so "A\r\nB\n" gives {"A","B"}. Lines are not
    // trimmed, and with whitespace preserved any indentation becomes part of the name.
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (!line.empty())
                names.push_back(line);
            line.clear();
        } else {
            line.push_back(*p);
        }
    }
    if (!line.empty())
        names.push_back(line);
    return names;
}

CatalogLookupResult resultOf(const CatalogEntry& entry)
{
    CatalogLookupResult r;
    r.productId = entry.productId;
    r.zmCode = entry.zmCode;
    r.display = entry.display;
    r.displayEsata = entry.displayEsata;
    r.appTunevale = entry.appTunevale;
    r.appDrevik = entry.appDrevik;
    r.found = true;
    return r;
}

bool hasName(const CatalogEntry& entry, const char* name)
{
    for (const std::string& n : entry.names) {
        if (n == name)
            return true;
    }
    return false;
}

}  // namespace

bool LoadDeviceCatalog()
{
    DeviceCatalog.clear();
    const std::string document(kBuiltInDeviceCatalog);
    return ParseDeviceCatalog(document.c_str());
}

bool ParseDeviceCatalog(const char* text)
{
    DeviceCatalog.clear();
    // Whitespace is preserved so that the line breaks inside names survive and nameLines can split
    // on them.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!text || document.Parse(text) != tinyxml2::XML_SUCCESS) {
        catalogError = "failed to parse device catalog";
        if (text)
            catalogError += std::string(" ") + document.ErrorStr();
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    if (!root) {
        catalogError = "failed to get root element";
        return false;
    }
    if (std::strcmp(root->Name(), "catalog") != 0) {
        catalogError = "root element not <catalog>";
        return false;
    }
    // Children other than device are skipped. A device that lacks productId or names stops the
    // parse with false, and the entries already pushed stay in the vector.
    for (const tinyxml2::XMLElement* device = root->FirstChildElement(); device;
         device = device->NextSiblingElement()) {
        if (std::strcmp(device->Name(), "device") != 0)
            continue;
        if (!device->FirstChildElement("productId")) {
            catalogError = "Failed to find <productId> for <device>";
            return false;
        }
        if (!device->FirstChildElement("names")) {
            catalogError = "Failed to find <names> for <device>";
            return false;
        }
        CatalogEntry entry;
        entry.productId = productIdText(childText(*device, "productId"));
        entry.zmCode = textOrEmpty(childText(*device, "zmCode"));
        entry.names = nameLines(childText(*device, "names"));
        entry.display = textOrEmpty(childText(*device, "display"));
        entry.displayEsata = textOrEmpty(childText(*device, "displayEsata"));
        entry.appTunevale = flagText(childText(*device, "appTunevale"));
        entry.appDrevik = flagText(childText(*device, "appDrevik"));
        DeviceCatalog.push_back(std::move(entry));
    }
    // A document with no device element is a failure. catalogError is set only on failures and is
    // never cleared on success.
    if (DeviceCatalog.empty()) {
        catalogError = "failed to find any <device>s";
        return false;
    }
    return true;
}

void ClearDeviceCatalog()
{
    DeviceCatalog.clear();
    // Also asks the vector to give back its capacity, unlike the clears done before parsing.
    DeviceCatalog.shrink_to_fit();
}

CatalogLookupResult FindCatalogEntryByProductId(int32_t productId)
{
    for (const CatalogEntry& entry : DeviceCatalog) {
        if (entry.productId == productId)
            return resultOf(entry);
    }
    return CatalogLookupResult();
}

CatalogLookupResult FindCatalogEntryByDeviceString(const char* name, int32_t productIdHint)
{
    if (!name)
        return CatalogLookupResult();
    // Both 0 and -1 mean no hint. With a hint, only the first entry with that id is checked. For
    // example, hint 5 with entries of ids 3, 5 {X} and 5 {Y}, looking for "Y", checks the first
    // id-5 entry, misses, and stops without a match.
    const bool hinted = productIdHint != 0 && productIdHint != -1;
    for (const CatalogEntry& entry : DeviceCatalog) {
        if (hinted && entry.productId != productIdHint)
            continue;
        if (hasName(entry, name))
            return resultOf(entry);
        if (hinted)
            break;
    }
    return CatalogLookupResult();
}

CatalogLookupResult FindCatalogEntryByZmCode(const char* code)
{
    if (!code)
        return CatalogLookupResult();
    for (const CatalogEntry& entry : DeviceCatalog) {
        // Exact, case-sensitive comparison. An entry with no zmCode element has an empty code and
        // matches "".
        if (entry.zmCode == code)
            return resultOf(entry);
    }
    return CatalogLookupResult();
}
