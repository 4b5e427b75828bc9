/*
 * Decides what a simulated disk, and the bridge in front of it, answers to one SCSI command.
 * answerScsi routes it: an empty CDB or an unknown opcode gets INVALID OPCODE, and a disk
 * configured with a non-zero status returns only that status. ATA PASS-THROUGH(12) and (16) CDBs
 * are decoded into a task file, and only single-sector PIO-in IDENTIFY and SMART READ DATA get
 * data. The vendor command 0x21 returns one of the disk's tamblet pages. Every answer, errors
 * included, gets the disk's command latency added to its delay.
 */
#include "sim_disk.h"

#include <algorithm>

namespace zmsim {

namespace {

constexpr uint8_t kGood = 0x00;
constexpr uint8_t kCheckCondition = 0x02;

constexpr uint8_t kIllegalRequest = 0x05;
constexpr uint8_t kAbortedCommand = 0x0B;

constexpr uint8_t kAtaIdentify = 0xEC;
constexpr uint8_t kAtaSmart = 0xB0;
constexpr uint8_t kSmartReadData = 0xD0;
constexpr uint8_t kProductInfoFeature = 0x5A;

constexpr uint8_t kVendorCommand = 0x21;
constexpr uint8_t kSubSelfInfo = 0x0A;
constexpr uint8_t kSubDeviceInfo = 0x0B;
constexpr uint8_t kSubDigest = 0x0C;

// Builds 18 bytes of fixed-format sense. For example, invalidOpcode gives sense key 0x05 with ASC
// 0x20 and ASCQ 0x00.
ScsiAnswer checkCondition(uint8_t senseKey, uint8_t asc, uint8_t ascq)
{
    ScsiAnswer a;
    a.status = kCheckCondition;
    a.sense.assign(18, 0);
    a.sense[0] = 0x70;  // current error, fixed format
    a.sense[2] = senseKey;
    a.sense[7] = 10;    // additional length
    a.sense[12] = asc;
    a.sense[13] = ascq;
    return a;
}

ScsiAnswer invalidOpcode() { return checkCondition(kIllegalRequest, 0x20, 0x00); }
ScsiAnswer invalidField() { return checkCondition(kIllegalRequest, 0x24, 0x00); }
/// The drive aborted the ATA command: ATA PASS-THROUGH reports it as ABORTED COMMAND.
ScsiAnswer ataAborted() { return checkCondition(kAbortedCommand, 0x00, 0x00); }

// Pads with zeros or cuts to length; a 256-byte product-information block comes back as 512 bytes,
// the last 256 of them zero.
ScsiAnswer dataAnswer(const Bytes& bytes, size_t length)
{
    ScsiAnswer a;
    a.status = kGood;
    a.data = bytes;
    a.data.resize(length, 0);
    return a;
}

/// The ATA task file of an ATA PASS-THROUGH(12) or (16) CDB.
struct AtaTaskFile {
    uint8_t protocol = 0;
    uint8_t flags = 0;
    uint8_t features = 0;
    uint8_t count = 0;
    uint8_t lbaLow = 0;
    uint8_t lbaMid = 0;
    uint8_t lbaHigh = 0;
    uint8_t command = 0;
};

// The protocol is bits 1 to 4 of byte 1, so cdb[1] = 0x08 gives 4, PIO data-in. The 16-byte CDB
// keeps the low-order register bytes at even offsets 4 to 12 and the command at 14; the 12-byte
// CDB packs them at 3 to 7 and 9.
AtaTaskFile decodeAta(const Bytes& cdb)
{
    AtaTaskFile t;
    t.protocol = static_cast<uint8_t>((cdb[1] >> 1) & 0x0F);
    t.flags = cdb[2];
    if (cdb[0] == 0x85) {
        t.features = cdb[4];
        t.count = cdb[6];
        t.lbaLow = cdb[8];
        t.lbaMid = cdb[10];
        t.lbaHigh = cdb[12];
        t.command = cdb[14];
    } else {
        t.features = cdb[3];
        t.count = cdb[4];
        t.lbaLow = cdb[5];
        t.lbaMid = cdb[6];
        t.lbaHigh = cdb[7];
        t.command = cdb[9];
    }
    return t;
}

// Which pass-through CDB length the bridge passes on; a rejected opcode looks to the host like an
// unknown command.
bool bridgeAccepts(const Disk& disk, uint8_t opcode)
{
    switch (disk.passThrough) {
    case PassThrough::Both:
        return true;
    case PassThrough::Cdb16:
        return opcode == 0x85;
    case PassThrough::Cdb12:
        return opcode == 0xA1;
    case PassThrough::None:
        return false;
    }
    return false;
}

ScsiAnswer answerAta(const Disk& disk, const ScsiCommand& command)
{
    const uint8_t opcode = command.cdb[0];
    // The length is checked before decodeAta, which reads up to byte 14 of a 16-byte CDB or byte 9
    // of a 12-byte one.
    const size_t needed = opcode == 0x85 ? 16 : 12;
    if (command.cdb.size() < needed || !bridgeAccepts(disk, opcode))
        return invalidOpcode();
    const AtaTaskFile t = decodeAta(command.cdb);
    // Requires PIO data-in with the direction bit (0x08) set, a host expecting data, one sector
    // and room for 512 bytes; anything else is INVALID FIELD.
    const bool pioIn = t.protocol == 4 && (t.flags & 0x08) && command.dataIn;
    if (!pioIn || t.count != 1 || command.transferLength < 512)
        return invalidField();

    if (t.command == kAtaIdentify) {
        // The dock's bridge answers FEATURES 0x5A itself, whatever the drive behind it answers.
        if (t.features == kProductInfoFeature && disk.productInfo)
            return dataAnswer(*disk.productInfo, 512);
        if (!disk.identify)
            return ataAborted();
        return dataAnswer(*disk.identify, 512);
    }
    // SMART READ DATA is recognised only with the 0x4F/0xC2 signature in LBA mid and high;
    // smartRefused makes the drive abort even when it has data.
    if (t.command == kAtaSmart && t.features == kSmartReadData && t.lbaMid == 0x4F && t.lbaHigh == 0xC2) {
        if (!disk.smart || disk.smartRefused)
            return ataAborted();
        return dataAnswer(*disk.smart, 512);
    }
    return ataAborted();
}

ScsiAnswer answerVendor(const Disk& disk, const ScsiCommand& command)
{
    // The vendor command is understood only by a tamblet unit, and only as a 12-byte CDB.
    if (!disk.tamblet || command.cdb.size() != 12)
        return invalidOpcode();
    if (!command.dataIn)
        return invalidField();
    const TambletUnit& unit = *disk.tamblet;
    const std::optional<Bytes>* page = nullptr;
    switch (command.cdb[1]) {
    case kSubSelfInfo:
        page = &unit.selfPage;
        break;
    case kSubDeviceInfo:
        page = &unit.devicePage;
        break;
    case kSubDigest:
        page = &unit.digestPage;
        break;
    default:
        return invalidField();
    }
    ScsiAnswer a;
    if (!page->has_value())
        a = invalidField();
    else
        a = dataAnswer(**page, std::min<size_t>(command.transferLength, 512));
    // The digest delay and the never-answers setting apply even when the page is missing and the
    // answer is INVALID FIELD.
    if (command.cdb[1] == kSubDigest) {
        a.delayMs = unit.digestDelayMs;
        a.answers = !unit.neverAnswers;
    }
    return a;
}

}  // namespace

ScsiAnswer answerScsi(const Disk& disk, const ScsiCommand& command)
{
    ScsiAnswer a;
    if (command.cdb.empty()) {
        a = invalidOpcode();
    } else if (disk.scsiStatus != kGood) {
        a.status = disk.scsiStatus;
    } else if (command.cdb[0] == 0x85 || command.cdb[0] == 0xA1) {
        a = answerAta(disk, command);
    } else if (command.cdb[0] == kVendorCommand) {
        a = answerVendor(disk, command);
    } else {
        a = invalidOpcode();
    }
    a.delayMs += disk.commandLatencyMs;
    return a;
}

}  // namespace zmsim
