/*
 * Turns a JSON machine description into a Machine of disks, volumes, registry strings, an NT
 * namespace and bridge chips, or reports the first problem as one line of text. readMachineFile
 * loads the file and passes its folder as the base for relative host paths; parseDescription then
 * works in two stages: JSON syntax first, with PlaceTracker recording where the parser stopped,
 * then the typed readers. Each reader wraps its object in an ObjectReader, reads keys, checks
 * ranges and mutually exclusive pairs, and calls fail with a dotted path such as
 * disks[0].identify.model. Those failures surface as a MachineFault caught at the top. Later
 * sections are checked against earlier ones, so disks are read before volumes, and both before the
 * NT namespace and bridge chips.
 */
#include "machine.h"

#include "ata_builders.h"
#include "bridge_chips.h"
#include "machine_reader.h"
#include "product_info_builder.h"
#include "tamblet_builders.h"

#include <zmplatform/ascii.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace zmsim {

namespace {

using nlohmann::json;

// Reads the readable IDENTIFY form and builds its bytes with buildIdentify; every key is optional,
// so an empty object still yields a page with empty strings and zero sectors.
Bytes readIdentifyBuilder(const json& value, const std::string& path)
{
    ObjectReader r(value, path);
    IdentifyFields fields;
    fields.model = r.string("model").value_or("");
    fields.serial = r.string("serial").value_or("");
    fields.firmware = r.string("firmware").value_or("");
    fields.sectors = static_cast<uint64_t>(r.integer("sectors", 0, (int64_t(1) << 48) - 1).value_or(0));
    // Without an explicit lba48, the flag follows the capacity. For example, 0x10000000 sectors is
    // above 0x0FFFFFFF and so gets true, while 1,000,000 sectors gets false.
    fields.lba48 = r.boolean("lba48").value_or(fields.sectors > 0x0FFFFFFFu);
    r.finish();
    // The length limits are checked after finish, so a key that finish rejects is reported before
    // any overlong text.
    if (fields.model.size() > 40)
        fail(path + ".model", "longer than 40 characters");
    if (fields.serial.size() > 20)
        fail(path + ".serial", "longer than 20 characters");
    if (fields.firmware.size() > 8)
        fail(path + ".firmware", "longer than 8 characters");
    return buildIdentify(fields);
}

// Reads the SMART attribute list, at most 30 entries, and hands it to buildSmart in the order
// given.
Bytes readSmartBuilder(const json& value, const std::string& path)
{
    if (!value.is_array())
        fail(path, std::string("expected an array, found ") + typeName(value));
    if (value.size() > 30)
        fail(path, "more than 30 attributes");
    std::vector<SmartAttribute> attributes;
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string itemPath = path + "[" + std::to_string(i) + "]";
        ObjectReader r(value[i], itemPath);
        SmartAttribute a;
        a.id = static_cast<uint8_t>(r.integer("id", 1, 255).value_or(0));
        // The range 1..255 already rejects an explicit 0, so a zero here can only come from
        // value_or and means the id key was absent.
        if (!a.id)
            fail(itemPath + ".id", "required key is missing");
        a.raw = static_cast<uint64_t>(r.integer("raw", 0, (int64_t(1) << 48) - 1).value_or(0));
        // Attributes that give no value or worst read as 100.
        a.value = static_cast<uint8_t>(r.integer("value", 0, 255).value_or(100));
        a.worst = static_cast<uint8_t>(r.integer("worst", 0, 255).value_or(100));
        r.finish();
        attributes.push_back(a);
    }
    return buildSmart(attributes);
}

/// Numbers of the product-information block reach 64 bits, beyond what a signed reader allows.
std::optional<uint64_t> unsignedNumber(ObjectReader& r, const std::string& key, uint64_t high)
{
    const json* value = r.find(key);
    if (!value)
        return std::nullopt;
    // The JSON library may store a non-negative integer as either signed or unsigned, so both are
    // accepted when the value is at least zero. A negative integer gets a range message, for
    // example "value -1 outside 0..255", and any other type gets a type message.
    if (!value->is_number_unsigned() && !(value->is_number_integer() && value->get<int64_t>() >= 0)) {
        if (value->is_number_integer())
            fail(r.keyPath(key), "value " + std::to_string(value->get<int64_t>()) + " outside 0.." + std::to_string(high));
        fail(r.keyPath(key), std::string("expected an integer, found ") + typeName(*value));
    }
    // Only reached for a non-negative integer, so converting to uint64_t keeps the value exactly,
    // even above INT64_MAX when high is UINT64_MAX.
    const uint64_t number = value->get<uint64_t>();
    if (number > high)
        fail(r.keyPath(key), "value " + std::to_string(number) + " outside 0.." + std::to_string(high));
    return number;
}

// An optional string whose length in bytes may not exceed limit; an absent key stays nullopt so
// the builder can tell "not given" from "empty".
std::optional<std::string> boundedText(ObjectReader& r, const std::string& key, size_t limit)
{
    auto text = r.string(key);
    if (text && text->size() > limit)
        fail(r.keyPath(key), "longer than " + std::to_string(limit) + " characters");
    return text;
}

// Reads the product-information block. Each field stays nullopt when its key is absent, which
// leaves buildProductInfo to decide what an unset field becomes.
Bytes readProductInfoBuilder(const json& value, const std::string& path)
{
    ObjectReader r(value, path);
    ProductInfoFields f;
    // layout is only checked when present; otherwise byteSwapped keeps the ProductInfoFields
    // default.
    if (auto layout = r.string("layout")) {
        if (*layout != "native" && *layout != "swapped")
            fail(r.keyPath("layout"), "'" + *layout + "' is not one of native, swapped");
        f.byteSwapped = *layout == "swapped";
    }
    f.product = boundedText(r, "product", 251);
    if (auto version = r.integer("version", INT32_MIN, INT32_MAX))
        f.version = static_cast<int32_t>(*version);
    f.name = boundedText(r, "name", 32);
    // A product of up to 7 characters may sit beside version and name. A longer one, up to the 251
    // allowed above, is only accepted when neither of those keys is given.
    if (f.product && f.product->size() > 7 && (f.version || f.name))
        fail(r.keyPath("product"), "longer than 7 characters runs over version and name; give neither with it");
    f.vendor = boundedText(r, "vendor", 20);
    auto u32 = [&](const char* key) -> std::optional<uint32_t> {
        if (auto n = unsignedNumber(r, key, UINT32_MAX))
            return static_cast<uint32_t>(*n);
        return std::nullopt;
    };
    auto u8 = [&](const char* key) -> std::optional<uint8_t> {
        if (auto n = unsignedNumber(r, key, 255))
            return static_cast<uint8_t>(*n);
        return std::nullopt;
    };
    f.fireWireVendorId = u32("fireWireVendorId");
    f.usbVendorId = u32("usbVendorId");
    f.serial = boundedText(r, "serial", 20);
    f.firmware = boundedText(r, "firmware", 10);
    f.maxSectors = unsignedNumber(r, "maxSectors", UINT64_MAX);
    f.visibleSectors = unsignedNumber(r, "visibleSectors", UINT64_MAX);
    f.dcoBoundary = unsignedNumber(r, "dcoBoundary", UINT64_MAX);
    f.flag132 = u8("flag132");
    f.flag133 = u8("flag133");
    f.writeBlockState = u8("writeBlockState");
    // Up to 4 bays, each reading temperature and health as 0..255 with 0 when absent.
    if (const json* bays = r.find("bays")) {
        const std::string baysPath = r.keyPath("bays");
        if (!bays->is_array())
            fail(baysPath, std::string("expected an array, found ") + typeName(*bays));
        if (bays->size() > 4)
            fail(baysPath, "more than 4 bays");
        for (size_t i = 0; i < bays->size(); ++i) {
            ObjectReader bay((*bays)[i], baysPath + "[" + std::to_string(i) + "]");
            BayFields b;
            b.temperature = static_cast<uint8_t>(bay.integer("temperature", 0, 255).value_or(0));
            b.health = static_cast<uint8_t>(bay.integer("health", 0, 255).value_or(0));
            bay.finish();
            f.bays.push_back(b);
        }
    }
    if (auto pid = unsignedNumber(r, "usbProductId", 0xFFFF))
        f.usbProductId = static_cast<uint16_t>(*pid);
    f.chipIdHi = u8("chipIdHi");
    f.chipIdLo = u32("chipIdLo");
    f.pin = boundedText(r, "pin", 4);
    // The two key tables pair by index, so thresholds[i] and switches[i] are filled in the same
    // pass; their order fixes which array slot each key lands in.
    static const char* const thresholdKeys[4] = {"fanKickOnThreshold", "enclosureAlarmThreshold",
                                                 "driveWarningThreshold", "driveAlarmThreshold"};
    static const char* const switchKeys[4] = {"systemWarning", "systemAlarm", "raidWarning", "raidAlarm"};
    for (size_t i = 0; i < 4; ++i) {
        f.thresholds[i] = u8(thresholdKeys[i]);
        f.switches[i] = u8(switchKeys[i]);
    }
    f.chipModel = boundedText(r, "chipModel", 6);
    f.hpaDcoMode = u8("hpaDcoMode");
    f.startsStops = u32("startsStops");
    f.powerCycles = u32("powerCycles");
    f.badSectors = u32("badSectors");
    r.finish();
    return buildProductInfo(f);
}

// Reads the readable form of a 512-byte info page. The page is built by buildInfoPage, which
// reports trouble as a non-empty text rather than by failing itself.
Bytes readInfoPageBuilder(const json& value, const std::string& path)
{
    ObjectReader r(value, path);
    InfoPageFields fields;
    auto number = [&r](const char* key) -> std::optional<uint16_t> {
        if (auto n = r.integer(key, 0, 0xFFFF))
            return static_cast<uint16_t>(*n);
        return std::nullopt;
    };
    fields.vendorId = number("vendorId");
    fields.productId = number("productId");
    fields.manufacturer = r.string("manufacturer");
    fields.product = r.string("product");
    fields.serial = r.string("serial");
    fields.hardwareRevision = number("hardwareRevision");
    fields.writeBlockStatus = number("writeBlockStatus");
    if (const json* errors = r.find("errorFields")) {
        const std::string errorsPath = r.keyPath("errorFields");
        if (!errors->is_array())
            fail(errorsPath, std::string("expected an array, found ") + typeName(*errors));
        // Each name in errorFields must be one of infoPageFieldNames(); the message lists the
        // seven names, so it has to change with that list.
        const std::vector<std::string>& names = infoPageFieldNames();
        for (size_t i = 0; i < errors->size(); ++i) {
            const json& name = (*errors)[i];
            const std::string itemPath = errorsPath + "[" + std::to_string(i) + "]";
            if (!name.is_string() || std::find(names.begin(), names.end(), name.get<std::string>()) == names.end())
                fail(itemPath, "not one of vendorId, productId, manufacturer, product, serial, hardwareRevision, "
                               "writeBlockStatus");
            fields.errorFields.push_back(name.get<std::string>());
        }
    }
    r.finish();
    Bytes page;
    const std::string problem = buildInfoPage(fields, page);
    // An empty problem text means the page was built; any other text fails at the page object's
    // own path.
    if (!problem.empty())
        fail(path, problem);
    return page;
}

// Reads one tamblet unit. Each of its three pages may come either as raw hex or from a builder,
// never both. The hex key is read first so the builder branch can see it and reject the pair.
TambletUnit readTamblet(const json& value, const std::string& path)
{
    ObjectReader r(value, path);
    TambletUnit unit;
    unit.selfPage = r.hex("selfPageHex", 512);
    if (const json* builder = r.find("self")) {
        if (unit.selfPage)
            fail(r.keyPath("self"), "give either self or selfPageHex, not both");
        unit.selfPage = readInfoPageBuilder(*builder, r.keyPath("self"));
    }
    unit.devicePage = r.hex("devicePageHex", 512);
    if (const json* builder = r.find("device")) {
        if (unit.devicePage)
            fail(r.keyPath("device"), "give either device or devicePageHex, not both");
        unit.devicePage = readInfoPageBuilder(*builder, r.keyPath("device"));
    }
    unit.digestPage = r.hex("digestPageHex", 512);
    // digestError is read before the digest key is looked up, so it can be passed to
    // buildDigestPage, or rejected when no digest key follows.
    const std::optional<bool> digestError = r.boolean("digestError");
    if (const json* digest = r.find("digest")) {
        if (unit.digestPage)
            fail(r.keyPath("digest"), "give either digest or digestPageHex, not both");
        Bytes page;
        const std::string problem =
            buildDigestPage(readVariableHex(*digest, r.keyPath("digest"), 512 - 9), digestError.value_or(false), page);
        if (!problem.empty())
            fail(r.keyPath("digest"), problem);
        unit.digestPage = page;
    } else if (digestError) {
        fail(r.keyPath("digestError"), "applies to a digest given with the digest key");
    }
    // Delays are capped at 3,600,000 ms, one hour.
    unit.digestDelayMs = r.integer("digestDelayMs", 0, 3600000).value_or(0);
    unit.neverAnswers = r.boolean("neverAnswers").value_or(false);
    if (const json* button = r.find("remountButton")) {
        ObjectReader b(*button, r.keyPath("remountButton"));
        // pressAfterMs stays nullopt when absent, while absentMs falls back to the value
        // TambletUnit already holds.
        unit.buttonPressAfterMs = b.integer("pressAfterMs", 0, 3600000);
        unit.buttonAbsentMs = b.integer("absentMs", 0, 3600000).value_or(unit.buttonAbsentMs);
        b.finish();
    }
    r.finish();
    return unit;
}

// Reads the pnp object; every flag defaults to false and the remount delay to 0 ms.
DeviceControl readDeviceControl(const json& value, const std::string& path)
{
    ObjectReader r(value, path);
    DeviceControl c;
    c.disableFails = r.boolean("disableFails").value_or(false);
    c.enableFails = r.boolean("enableFails").value_or(false);
    c.remountDelayMs = r.integer("remountDelayMs", 0, 3600000).value_or(0);
    c.neverRemounts = r.boolean("neverRemounts").value_or(false);
    r.finish();
    return c;
}

// Reads an explicit geometry. Unset fields default to media type 12, 255 tracks per cylinder and
// 63 sectors per track.
Geometry readGeometry(const json& value, const std::string& path, uint32_t bytesPerSector)
{
    ObjectReader r(value, path);
    Geometry g;
    g.cylinders = r.integer("cylinders", 0, INT64_MAX).value_or(0);
    g.mediaType = static_cast<uint32_t>(r.integer("mediaType", 0, 0xFFFF).value_or(12));
    g.tracksPerCylinder = static_cast<uint32_t>(r.integer("tracksPerCylinder", 0, UINT32_MAX).value_or(255));
    g.sectorsPerTrack = static_cast<uint32_t>(r.integer("sectorsPerTrack", 0, UINT32_MAX).value_or(63));
    // Without diskSize the size is cylinders × tracks × sectors × bytes per sector; for example,
    // 1000 cylinders at 255 × 63 × 512 gives 8,225,280,000. Because cylinders defaults to 0,
    // leaving out both cylinders and diskSize gives a size of 0.
    g.diskSize = r.integer("diskSize", 0, INT64_MAX)
                     .value_or(g.cylinders * g.tracksPerCylinder * g.sectorsPerTrack * bytesPerSector);
    r.finish();
    return g;
}

/// The geometry a disk reports when the description gives none: derived from its IDENTIFY capacity.
Geometry defaultGeometry(const Disk& disk)
{
    Geometry g;
    // A disk without IDENTIFY data counts as 0 sectors, giving 0 cylinders and 0 bytes.
    const uint64_t sectors = disk.identify ? identifyCapacity(*disk.identify) : 0;
    // Uses the tracks and sectors per track that Geometry starts with; the cylinder count rounds
    // down, and diskSize comes from the full sector count, not from the rounded cylinders.
    g.cylinders = static_cast<int64_t>(sectors / (uint64_t(g.tracksPerCylinder) * g.sectorsPerTrack));
    g.diskSize = static_cast<int64_t>(sectors * disk.bytesPerSector);
    return g;
}

// Reads one disk. number and busType are required; every other key is optional. The number is only
// checked for duplicates by parseDescription.
Disk readDisk(const json& value, const std::string& path)
{
    ObjectReader r(value, path);
    Disk d;
    d.number = static_cast<uint32_t>(ObjectReader::checkedInteger(r.require("number"), r.keyPath("number"), 0, 255));
    d.busType = static_cast<uint8_t>(ObjectReader::checkedInteger(r.require("busType"), r.keyPath("busType"), 0, 255));
    d.bytesPerSector = static_cast<uint32_t>(r.integer("bytesPerSector", 0, 65536).value_or(512));
    // An unknown passThrough text fails; an absent one leaves the Disk default.
    if (auto mode = r.string("passThrough")) {
        static const std::map<std::string, PassThrough> modes = {
            {"both", PassThrough::Both}, {"cdb16", PassThrough::Cdb16},
            {"cdb12", PassThrough::Cdb12}, {"none", PassThrough::None}};
        auto it = modes.find(*mode);
        if (it == modes.end())
            fail(r.keyPath("passThrough"), "'" + *mode + "' is not one of both, cdb16, cdb12, none");
        d.passThrough = it->second;
    }
    d.scsiStatus = static_cast<uint8_t>(r.integer("scsiStatus", 0, 255).value_or(0));
    d.writeBlocked = r.boolean("writeBlocked").value_or(false);
    d.smartRefused = r.boolean("smartRefused").value_or(false);
    d.commandLatencyMs = r.integer("commandLatencyMs", 0, 60000).value_or(0);

    // identify, productInfo and smart each allow either a hex key or a builder key, but not both.
    // The builder result replaces the hex result only after the conflict check passes.
    d.identify = r.hex("identifyHex", 512);
    if (const json* builder = r.find("identify")) {
        if (d.identify)
            fail(r.keyPath("identify"), "give either identify or identifyHex, not both");
        d.identify = readIdentifyBuilder(*builder, r.keyPath("identify"));
    }
    d.productInfo = r.hex("productInfoHex", 256);
    if (const json* builder = r.find("productInfo")) {
        if (d.productInfo)
            fail(r.keyPath("productInfo"), "give either productInfo or productInfoHex, not both");
        d.productInfo = readProductInfoBuilder(*builder, r.keyPath("productInfo"));
    }
    d.smart = r.hex("smartHex", 512);
    if (const json* builder = r.find("smart")) {
        if (d.smart)
            fail(r.keyPath("smart"), "give either smart or smartHex, not both");
        d.smart = readSmartBuilder(*builder, r.keyPath("smart"));
    }
    if (const json* unit = r.find("tamblet"))
        d.tamblet = readTamblet(*unit, r.keyPath("tamblet"));
    if (const json* control = r.find("pnp"))
        d.pnp = readDeviceControl(*control, r.keyPath("pnp"));

    // geometryFails wins over everything else: even an explicit geometry object is still read and
    // checked, then dropped, so a disk with this flag reports no geometry.
    const bool geometryFails = r.boolean("geometryFails").value_or(false);
    if (const json* g = r.find("geometry"))
        d.geometry = readGeometry(*g, r.keyPath("geometry"), d.bytesPerSector);
    else if (!geometryFails)
        d.geometry = defaultGeometry(d);
    if (geometryFails)
        d.geometry.reset();
    r.finish();
    return d;
}

// Reads one volume. Its disk numbers are range-checked here, but whether those disks exist is
// checked by parseDescription, which has the machine's disk map.
Volume readVolume(const json& value, const std::string& path, const std::string& baseDir)
{
    ObjectReader r(value, path);
    Volume v;
    const json& letter = r.require("letter");
    // letterText is taken before the type check so the error below can show the text; a non-string
    // gives an empty text, and the type failure comes first.
    const std::string letterText = letter.is_string() ? letter.get<std::string>() : std::string();
    if (!letter.is_string())
        fail(r.keyPath("letter"), std::string("expected a string, found ") + typeName(letter));
    if (letterText.size() != 1 || !zmplatform::isAsciiLetter(letterText[0]))
        fail(r.keyPath("letter"), "'" + letterText + "' is not a single letter A..Z");
    // Lower-case letters are accepted and stored upper-case, so "e" and "E" name the same volume.
    v.letter = zmplatform::asciiUpper(letterText[0]);

    const json& type = r.require("type");
    if (!type.is_string())
        fail(r.keyPath("type"), std::string("expected a string, found ") + typeName(type));
    static const std::map<std::string, VolumeType> types = {
        {"fixed", VolumeType::Fixed}, {"removable", VolumeType::Removable}, {"cdrom", VolumeType::CdRom},
        {"remote", VolumeType::Remote}, {"ramdisk", VolumeType::RamDisk}};
    auto it = types.find(type.get<std::string>());
    if (it == types.end())
        fail(r.keyPath("type"),
             "'" + type.get<std::string>() + "' is not one of fixed, removable, cdrom, remote, ramdisk");
    v.type = it->second;

    const json& disks = requireArray(r, "disks");
    for (size_t i = 0; i < disks.size(); ++i) {
        v.disks.push_back(static_cast<uint32_t>(
            ObjectReader::checkedInteger(disks[i], r.keyPath("disks") + "[" + std::to_string(i) + "]", 0, 255)));
    }
    v.label = r.string("label").value_or("");
    v.totalBytes = r.integer("totalBytes", 0, INT64_MAX).value_or(0);
    v.freeBytes = r.integer("freeBytes", 0, INT64_MAX).value_or(0);
    // Both byte counts default to 0, so giving only freeBytes fails unless it is 0.
    if (v.freeBytes > v.totalBytes)
        fail(r.keyPath("freeBytes"), "larger than totalBytes");
    v.freeSpaceFails = r.boolean("freeSpaceFails").value_or(false);
    v.volumeInfoFails = r.boolean("volumeInfoFails").value_or(false);
    v.guid = r.string("guid").value_or("");
    // An absent or empty guid becomes one whose last two hex digits are the drive letter's code;
    // for example, E (0x45) ends in ...000000000045}.
    if (v.guid.empty()) {
        char guid[64];
        std::snprintf(guid, sizeof guid, "{5d1e0000-0000-4000-8000-0000000000%02x}", v.letter);
        v.guid = guid;
    }
    v.readOnly = r.boolean("readOnly").value_or(false);
    if (auto dir = r.string("hostDir")) {
        std::filesystem::path p(*dir);
        // A relative hostDir is resolved against baseDir and normalised; for example, baseDir /m
        // with hostDir ../data gives /data. An absolute hostDir is only normalised.
        v.hostDir = (p.is_absolute() ? p : std::filesystem::path(baseDir) / p).lexically_normal().string();
    }
    v.floppy = r.boolean("floppy").value_or(false);
    if (v.floppy && v.type != VolumeType::Removable)
        fail(r.keyPath("floppy"), "only a removable volume can be a floppy");
    r.finish();
    return v;
}

/// The letter of a JSON string "E" that names a volume of the machine.
char volumeLetter(const json& value, const std::string& path, const Machine& machine)
{
    // A non-string gives an empty text so the single failure below covers both a wrong type and a
    // wrong shape.
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    if (!value.is_string() || text.size() != 1 || !zmplatform::isAsciiLetter(text[0]))
        fail(path, "expected a single drive letter");
    const char letter = zmplatform::asciiUpper(text[0]);
    if (!machine.volumes.count(letter))
        fail(path, std::string("no volume with letter ") + letter);
    return letter;
}

// Reads the NT namespace settings. Each disk number and drive letter is checked against the
// machine read so far, so this must run after disks and volumes are in place.
NtNamespace readNtNamespace(const json& value, const std::string& path, const Machine& machine)
{
    ObjectReader r(value, path);
    NtNamespace nt;
    auto array = [&r](const char* key) { return r.array(key); };
    auto item = [&r](const char* key, size_t i) { return r.itemPath(key, i); };
    auto diskNumber = [&](const json& v, const std::string& itemPath) {
        const auto number = static_cast<uint32_t>(ObjectReader::checkedInteger(v, itemPath, 0, 255));
        if (!machine.disks.count(number))
            fail(itemPath, "no disk with number " + std::to_string(number));
        return number;
    };

    nt.ntdllMissing = r.boolean("ntdllMissing").value_or(false);
    // Only the six names listed may be marked missing; any other string, or a non-string, fails at
    // its index.
    if (const json* list = array("missingEntryPoints")) {
        static const std::set<std::string> known = {"RtlInitUnicodeString", "NtOpenDirectoryObject",
                                                    "NtQueryDirectoryObject", "NtOpenSymbolicLinkObject",
                                                    "NtQuerySymbolicLinkObject", "NtClose"};
        for (size_t i = 0; i < list->size(); ++i) {
            const json& name = (*list)[i];
            if (!name.is_string() || !known.count(name.get<std::string>()))
                fail(item("missingEntryPoints", i), "not one of RtlInitUnicodeString, NtOpenDirectoryObject, "
                                                    "NtQueryDirectoryObject, NtOpenSymbolicLinkObject, "
                                                    "NtQuerySymbolicLinkObject, NtClose");
            nt.missingEntryPoints.push_back(name.get<std::string>());
        }
    }
    if (const json* list = array("harddiskOrder")) {
        for (size_t i = 0; i < list->size(); ++i) {
            const uint32_t number = diskNumber((*list)[i], item("harddiskOrder", i));
            // A disk may appear once in harddiskOrder; the second listing fails at its own index.
            if (std::find(nt.harddiskOrder.begin(), nt.harddiskOrder.end(), number) != nt.harddiskOrder.end())
                fail(item("harddiskOrder", i), "disk " + std::to_string(number) + " listed twice");
            nt.harddiskOrder.push_back(number);
        }
    }
    if (const json* list = array("partitionOrder")) {
        for (size_t i = 0; i < list->size(); ++i) {
            const char letter = volumeLetter((*list)[i], item("partitionOrder", i), machine);
            const Volume& v = machine.volumes.at(letter);
            // Only a fixed or removable volume on exactly one disk can appear in partitionOrder.
            if (v.disks.size() != 1 || (v.type != VolumeType::Fixed && v.type != VolumeType::Removable))
                fail(item("partitionOrder", i), std::string("volume ") + letter + " is no partition of one disk");
            nt.partitionOrder.push_back(letter);
        }
    }
    if (const json* list = array("unreadableVolumeLinks")) {
        for (size_t i = 0; i < list->size(); ++i)
            nt.unreadableVolumeLinks.push_back(volumeLetter((*list)[i], item("unreadableVolumeLinks", i), machine));
    }
    if (const json* list = array("unreadableDiskLinks")) {
        for (size_t i = 0; i < list->size(); ++i)
            nt.unreadableDiskLinks.push_back(diskNumber((*list)[i], item("unreadableDiskLinks", i)));
    }
    r.finish();
    return nt;
}

/// Follows the parser through the document, so that a fault of the JSON library can name its place.
class PlaceTracker {
public:
    // Parser callback: object and array starts push a frame, and a key event records the key in
    // the innermost object frame. A finished value, or an object or array that closes, moves the
    // enclosing array on to its next index. Returning true keeps every parsed value in the
    // document.
    bool operator()(int, json::parse_event_t event, const json& parsed)
    {
        switch (event) {
        case json::parse_event_t::object_start:
            frames_.push_back({false, 0, {}});
            break;
        case json::parse_event_t::array_start:
            frames_.push_back({true, 0, {}});
            break;
        case json::parse_event_t::key:
            frames_.back().key = parsed.get<std::string>();
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            // The frame is popped before elementDone, so the index that moves is the parent
            // array's, counting the closed container as one element.
            frames_.pop_back();
            elementDone();
            break;
        case json::parse_event_t::value:
            elementDone();
            break;
        }
        return true;
    }

    // Builds the path of the element being parsed from the open frames. For example, an object at
    // key disks holding an array at index 1 gives disks[1]. An object frame contributes nothing
    // until its first key; an empty path reads as (top level).
    std::string place() const
    {
        std::string path;
        for (const Frame& f : frames_) {
            if (f.array)
                path += "[" + std::to_string(f.index) + "]";
            else if (!f.key.empty())
                path += (path.empty() ? "" : ".") + f.key;
        }
        return path.empty() ? "(top level)" : path;
    }

private:
    struct Frame {
        bool array;
        size_t index;  // arrays: the element being read
        std::string key;  // objects: the key being read
    };

    // Only array frames count elements; inside an object the position is named by the last key
    // seen.
    void elementDone()
    {
        if (!frames_.empty() && frames_.back().array)
            ++frames_.back().index;
    }

    std::vector<Frame> frames_;
};

/// The JSON library's message without its "[json.exception.kind.id] " tag.
std::string jsonProblem(const json::exception& e)
{
    const std::string what = e.what();
    const size_t tagEnd = what.find("] ");
    // The tag is stripped only when the message starts with [json.exception. and has a "] ". For
    // example, "[json.exception.parse_error.101] parse error ..." becomes "parse error ...", and
    // any other message is kept whole.
    return what.rfind("[json.exception.", 0) == 0 && tagEnd != std::string::npos ? what.substr(tagEnd + 2) : what;
}

/// The error with every control character written as \xNN, so that it stays one line whatever a key
/// or a file name holds.
std::string oneLine(const std::string& error)
{
    std::string line;
    for (const char c : error) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass through, so UTF-8 text in a key or file name is kept as it is.
        if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            // For example, a newline becomes \x0A and DEL becomes \x7F.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            line += escaped;
        } else {
            line += c;
        }
    }
    return line;
}

// Parses in two stages with separate error forms. A syntax error is named by the place
// PlaceTracker reached; a semantic error is named by the reader's dotted path. Either way error is
// set and nullopt returned; on success error is left as it was.
std::optional<Machine> parseDescription(const std::string& text, const std::string& fileName,
                                        const std::string& baseDir, std::string& error)
{
    json document;
    PlaceTracker tracker;
    try {
        document = json::parse(text, [&tracker](int depth, json::parse_event_t event, json& parsed) {
            return tracker(depth, event, parsed);
        });
    } catch (const json::parse_error& e) {
        error = fileName + ": " + tracker.place() + ": not valid JSON: " + jsonProblem(e);
        return std::nullopt;
    } catch (const json::exception& e) {
        // Such as a number too large for a double.
        error = fileName + ": " + tracker.place() + ": " + jsonProblem(e);
        return std::nullopt;
    }
    try {
        Machine machine;
        machine.source = fileName;
        ObjectReader top(document, "");
        // The description value is read and discarded; reading it is the only use made of the key.
        top.string("description");
        if (const json* disks = top.find("disks")) {
            if (!disks->is_array())
                fail("disks", std::string("expected an array, found ") + typeName(*disks));
            for (size_t i = 0; i < disks->size(); ++i) {
                const std::string path = "disks[" + std::to_string(i) + "]";
                Disk d = readDisk((*disks)[i], path);
                // Disk numbers must be unique across the array; the second disk with a number
                // fails at its number key.
                if (machine.disks.count(d.number))
                    fail(path + ".number", "duplicate disk number " + std::to_string(d.number));
                machine.disks.emplace(d.number, std::move(d));
            }
        }
        if (const json* volumes = top.find("volumes")) {
            if (!volumes->is_array())
                fail("volumes", std::string("expected an array, found ") + typeName(*volumes));
            for (size_t i = 0; i < volumes->size(); ++i) {
                const std::string path = "volumes[" + std::to_string(i) + "]";
                Volume v = readVolume((*volumes)[i], path, baseDir);
                if (machine.volumes.count(v.letter))
                    fail(path + ".letter", std::string("duplicate drive letter ") + v.letter);
                // Fixed and removable volumes must name at least one disk; other types may name
                // none. Every number given must be a disk read above.
                const bool onDisk = v.type == VolumeType::Fixed || v.type == VolumeType::Removable;
                if (onDisk && v.disks.empty())
                    fail(path + ".disks", "a fixed or removable volume lies on at least one disk");
                for (size_t k = 0; k < v.disks.size(); ++k) {
                    if (!machine.disks.count(v.disks[k]))
                        fail(path + ".disks[" + std::to_string(k) + "]",
                             "no disk with number " + std::to_string(v.disks[k]));
                }
                machine.volumes.emplace(v.letter, std::move(v));
            }
        }
        if (const json* registry = top.find("registry")) {
            if (!registry->is_object())
                fail("registry", std::string("expected an object, found ") + typeName(*registry));
            for (auto it = registry->begin(); it != registry->end(); ++it) {
                // Every registry value must be a string; its key becomes part of the error path,
                // such as registry.Foo.
                if (!it->is_string())
                    fail("registry." + it.key(), std::string("expected a string, found ") + typeName(*it));
                machine.registry[it.key()] = it->get<std::string>();
            }
        }
        if (const json* nt = top.find("ntNamespace"))
            machine.ntNamespace = readNtNamespace(*nt, "ntNamespace", machine);
        if (const json* docks = top.find("bridgeChips"))
            machine.bridgeChips = readBridgeChips(*docks, "bridgeChips", machine);
        top.finish();
        return machine;
    } catch (const MachineFault& fault) {
        error = fileName + ": " + fault.path + ": " + fault.problem;
        return std::nullopt;
    } catch (const json::exception& e) {
        // The readers check each value's type first; this only keeps a slip from ending the process.
        error = fileName + ": (top level): " + jsonProblem(e);
        return std::nullopt;
    }
}

}  // namespace

// Same as parseDescription, except that a failure message is flattened to one line with control
// characters escaped.
std::optional<Machine> parseMachineText(const std::string& text, const std::string& fileName,
                                        const std::string& baseDir, std::string& error)
{
    auto machine = parseDescription(text, fileName, baseDir, error);
    if (!machine)
        error = oneLine(error);
    return machine;
}

std::optional<Machine> readMachineFile(const std::string& path, std::string& error)
{
    // Opened in binary mode so the text reaches the parser byte for byte, with no line-ending
    // translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = oneLine(path + ": cannot open the machine file (" + std::strerror(errno) + ")");
        return std::nullopt;
    }
    // A folder opens like a file here; only reading it fails.
    std::error_code ignored;
    // The directory check comes after the open succeeds, because opening a folder can succeed and
    // only reading it fails; it is reported with the EISDIR message.
    if (std::filesystem::is_directory(path, ignored)) {
        error = oneLine(path + ": cannot read the machine file (" + std::strerror(EISDIR) + ")");
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The folder of the file's absolute path becomes the base for relative hostDir values, so they
    // resolve beside the machine file whatever the current directory.
    const std::string baseDir = std::filesystem::absolute(path).parent_path().string();
    return parseMachineText(text.str(), path, baseDir, error);
}

}  // namespace zmsim
