/*
 * Builds the supported-products HTML page from the device catalog. It writes one table row per
 * entry whose appDrevik flag is set, in catalog order, giving the listed name, the product code
 * and the numeric product ID.
 */
#include "SupportedProducts.h"

namespace {

// Escapes the five characters that are special in HTML, so "A&B <x>" becomes "A&amp;B &lt;x&gt;";
// every other byte, UTF-8 included, passes through unchanged.
std::string escapeHtml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::string supportedProductName(const CatalogEntry& entry)
{
    if (!entry.display.empty())
        return entry.display;
    if (!entry.displayEsata.empty())
        return entry.displayEsata;
    // An entry with no display names and no names gives an empty name cell.
    return entry.names.empty() ? std::string() : entry.names.front();
}

std::string supportedProductsHtml(const std::vector<CatalogEntry>& catalog)
{
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Drevik: Supported Products</title>\n"
        "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
        "th,td{border:1px solid #ccc;padding:4px 10px;text-align:left}th{background:#00A0E2;color:#fff}</style>\n"
        "</head>\n<body>\n<h1>Products supported by Drevik</h1>\n"
        "<table>\n<tr><th>Product</th><th>Product code</th><th>Product ID</th></tr>\n";
    for (const CatalogEntry& entry : catalog) {
        if (!entry.appDrevik)
            continue;
        // The product ID is written with to_string and needs no escaping.
        html += "<tr><td>" + escapeHtml(supportedProductName(entry)) + "</td><td>" + escapeHtml(entry.zmCode) +
                "</td><td>" + std::to_string(entry.productId) + "</td></tr>\n";
    }
    html += "</table>\n</body>\n</html>\n";
    return html;
}
