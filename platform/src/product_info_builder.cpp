/*
 * Lays out the 256-byte dock product-information block that the header's ProductInfoFields
 * describes. It starts from all zeros with the signature EC 5A and writes only the fields that are
 * set, each at a fixed offset: numbers little-endian, texts copied from the start of their field.
 * Fields are written in a fixed order, so a later field can overwrite bytes of an earlier one
 * where they overlap. When byteSwapped is set, swapLayout runs last, on the finished block,
 * turning the native layout into the byte-swapped one.
 */
#include "product_info_builder.h"

#include <algorithm>
#include <utility>

namespace zmsim {

namespace {

// Writes the low `bytes` bytes of value, least significant first; for example, 0x1234 over 2 bytes
// at 144 gives block[144] = 0x34 and block[145] = 0x12.
void putNumber(std::vector<uint8_t>& block, size_t offset, uint64_t value, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

/// Texts fill their field from the start; a shorter text leaves the zero bytes after it.
void putText(std::vector<uint8_t>& block, size_t offset, size_t size, const std::string& text)
{
    // Copies at most size characters and never a terminator, so a text of exactly size characters
    // fills the field with no zero byte after it.
    std::copy_n(text.begin(), std::min(size, text.size()), block.begin() + offset);
}

/// A byte-swapped dock sends every number big-endian and then exchanges the bytes of every word.
void swapLayout(std::vector<uint8_t>& block)
{
    // Each pair is an offset and a width of a number field that is reversed before the word swap.
    static const std::pair<size_t, size_t> numbers[] = {
        {2, 2}, {144, 2}, {68, 4}, {72, 4}, {148, 4}, {188, 4}, {192, 4}, {196, 4}, {108, 8}, {116, 8}, {124, 8}};
    for (const auto& [offset, size] : numbers)
        std::reverse(block.begin() + offset, block.begin() + offset + size);
    // After the reversal, 0x11223344 at 68 (native 44 33 22 11) becomes 11 22 33 44 and then 22 11
    // 44 33. Texts are only word-swapped, so "AB" at 16 becomes "BA". The signature EC 5A becomes
    // 5A EC.
    for (size_t i = 0; i + 1 < block.size(); i += 2)
        std::swap(block[i], block[i + 1]);
}

}  // namespace

std::vector<uint8_t> buildProductInfo(const ProductInfoFields& f)
{
    // Every field that is not given stays zero.
    std::vector<uint8_t> block(256, 0);
    block[0] = 0xEC;
    block[1] = 0x5A;
    if (f.version)
        putNumber(block, 12, static_cast<uint32_t>(*f.version), 4);
    // The version is written first, so a product text longer than 8 characters overwrites the
    // version bytes from 12 on. A name, written later, in turn overwrites product bytes from 16
    // on.
    if (f.product)  // a version 0 block's name may run over the version field
        putText(block, 4, 251, *f.product);
    if (f.name)
        putText(block, 16, 32, *f.name);
    if (f.vendor)
        putText(block, 48, 20, *f.vendor);
    if (f.fireWireVendorId)
        putNumber(block, 68, *f.fireWireVendorId, 4);
    if (f.usbVendorId)
        putNumber(block, 72, *f.usbVendorId, 4);
    if (f.serial)
        putText(block, 76, 20, *f.serial);
    if (f.firmware)
        putText(block, 96, 10, *f.firmware);
    if (f.maxSectors)
        putNumber(block, 108, *f.maxSectors, 8);
    if (f.visibleSectors)
        putNumber(block, 116, *f.visibleSectors, 8);
    if (f.dcoBoundary)
        putNumber(block, 124, *f.dcoBoundary, 8);
    if (f.flag132)
        block[132] = *f.flag132;
    if (f.flag133)
        block[133] = *f.flag133;
    if (f.writeBlockState)
        block[135] = *f.writeBlockState;
    // Only the first four bays are used, as two bytes each at 136 to 143; any further bays are
    // ignored.
    for (size_t i = 0; i < f.bays.size() && i < 4; ++i) {
        block[136 + 2 * i] = f.bays[i].temperature;
        block[137 + 2 * i] = f.bays[i].health;
    }
    if (f.usbProductId)
        putNumber(block, 144, *f.usbProductId, 2);
    if (f.chipIdHi)
        block[147] = *f.chipIdHi;
    if (f.chipIdLo)
        putNumber(block, 148, *f.chipIdLo, 4);
    if (f.pin)
        putText(block, 164, 4, *f.pin);
    // Each threshold or switch slot is written on its own, so a slot left empty stays zero while
    // its neighbours are set.
    for (size_t i = 0; i < 4; ++i) {
        if (f.thresholds[i])
            block[168 + i] = *f.thresholds[i];
        if (f.switches[i])
            block[172 + i] = *f.switches[i];
    }
    if (f.chipModel)
        putText(block, 178, 6, *f.chipModel);
    if (f.hpaDcoMode)
        block[184] = *f.hpaDcoMode;
    if (f.startsStops)
        putNumber(block, 188, *f.startsStops, 4);
    if (f.powerCycles)
        putNumber(block, 192, *f.powerCycles, 4);
    if (f.badSectors)
        putNumber(block, 196, *f.badSectors, 4);
    // Must run after every field is written, because it rearranges bytes across the whole block.
    if (f.byteSwapped)
        swapLayout(block);
    return block;
}

}  // namespace zmsim
