/*
 * Builds and reads back 512-byte ATA answer blocks. Helpers write little-endian 16-bit words and
 * byte-swapped text into a zeroed block, and sealChecksum finishes it so its bytes sum to zero.
 * buildIdentify and buildSmart each produce a whole block. identifyCapacity reads the sector count
 * back from the same word positions that buildIdentify writes.
 */
#include "ata_builders.h"

namespace zmsim {

namespace {

void putWord(std::vector<uint8_t>& block, int word, uint16_t value)
{
    // Word w occupies bytes 2w and 2w+1, low byte first: word 60 = 0x1234 puts 0x34 at byte 120
    // and 0x12 at byte 121. Word must be below 256 for a 512-byte block.
    block[word * 2] = static_cast<uint8_t>(value & 0xFF);
    block[word * 2 + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t word(const std::vector<uint8_t>& block, int w)
{
    return static_cast<uint16_t>(block[w * 2] | (block[w * 2 + 1] << 8));
}

/// ATA strings are space padded, two characters per word, the first in the high byte.
void putText(std::vector<uint8_t>& block, int firstWord, int words, const std::string& text)
{
    for (int i = 0; i < words * 2; ++i) {
        const char c = i < static_cast<int>(text.size()) ? text[i] : ' ';
        // i ^ 1 swaps each byte pair, so the text "AB" lands at bytes 1 and 0 and the word reads
        // 'A' in its high byte. Text longer than words * 2 characters is cut off.
        block[firstWord * 2 + (i ^ 1)] = static_cast<uint8_t>(c);
    }
}

/// Byte 511 makes the sum of all 512 bytes zero.
void sealChecksum(std::vector<uint8_t>& block)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < 511; ++i)
        sum = static_cast<uint8_t>(sum + block[i]);
    // If bytes 0..510 sum to 0x37 modulo 256, byte 511 becomes 0xC9, and the total wraps to 0.
    block[511] = static_cast<uint8_t>(-sum);
}

}  // namespace

std::vector<uint8_t> buildIdentify(const IdentifyFields& fields)
{
    std::vector<uint8_t> block(512, 0);
    putWord(block, 0, 0x0040);  // fixed device
    putText(block, 10, 10, fields.serial);
    putText(block, 23, 4, fields.firmware);
    putText(block, 27, 20, fields.model);
    putWord(block, 49, 0x0200);  // LBA supported
    // Words 60-61 hold at most 0x0FFFFFFF. A larger drive reports this cap there, and its full
    // count appears only in words 100-103 when lba48 is set.
    const uint64_t lba28 = fields.sectors > 0x0FFFFFFFu ? 0x0FFFFFFFu : fields.sectors;
    putWord(block, 60, static_cast<uint16_t>(lba28 & 0xFFFF));
    putWord(block, 61, static_cast<uint16_t>(lba28 >> 16));
    if (fields.lba48) {
        putWord(block, 83, 0x4400);  // 48-bit address feature set supported
        putWord(block, 86, 0x0400);  // ...and enabled
        // Words 100-103 hold the 64-bit count, least significant word first.
        for (int i = 0; i < 4; ++i)
            putWord(block, 100 + i, static_cast<uint16_t>(fields.sectors >> (16 * i)));
    } else {
        putWord(block, 83, 0x4000);
    }
    putWord(block, 255, 0x00A5);
    sealChecksum(block);
    return block;
}

uint64_t identifyCapacity(const std::vector<uint8_t>& identify)
{
    if (identify.size() < 512)
        return 0;
    // Only the enabled bit in word 86 selects the 48-bit count. A block built with lba48 false
    // falls back to words 60-61.
    if (word(identify, 86) & 0x0400) {
        uint64_t sectors = 0;
        // Starts from word 103 and shifts left, which rebuilds the count in the order
        // buildIdentify wrote it.
        for (int i = 3; i >= 0; --i)
            sectors = (sectors << 16) | word(identify, 100 + i);
        return sectors;
    }
    return static_cast<uint64_t>(word(identify, 60)) | (static_cast<uint64_t>(word(identify, 61)) << 16);
}

std::vector<uint8_t> buildSmart(const std::vector<SmartAttribute>& attributes)
{
    std::vector<uint8_t> block(512, 0);
    block[0] = 0x10;  // data structure revision
    // Entries are 12 bytes each, starting at byte 2. At most 30 fit (2 + 30 × 12 = 362), and
    // further attributes are dropped.
    for (size_t i = 0; i < attributes.size() && i < 30; ++i) {
        uint8_t* entry = &block[2 + i * 12];
        const SmartAttribute& a = attributes[i];
        entry[0] = a.id;
        entry[1] = 0x03;  // pre-failure, online
        entry[3] = a.value;
        entry[4] = a.worst;
        for (int b = 0; b < 6; ++b)
            entry[5 + b] = static_cast<uint8_t>(a.raw >> (8 * b));
    }
    sealChecksum(block);
    return block;
}

}  // namespace zmsim
