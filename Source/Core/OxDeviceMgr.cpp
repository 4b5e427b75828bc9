/*
 * Drives the uploader library for a single bridge-chip device. Open initialises it from the
 * program folder that holds ruvik.ini, FindDevice searches over FireWire and USB and keeps the
 * information object of a device found ready, and the HPA/DCO calls keep the mode either in the
 * configuration block of chip type 20 or in the custom data area, which UploadConfig sends.
 * Library exceptions turn into false or ResultException; findMethod and lastResult persist between
 * calls.
 */
#include "OxDeviceMgr.h"

#include <zmplatform/windows.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

const unsigned char qoz1[4] = {'Q', 'O', 'Z', '1'};
// QOZ0 with its bytes swapped, as the other chips keep it.
const unsigned char qoz0Reversed[4] = {'0', 'Z', 'O', 'Q'};
const unsigned char erasedHead[11] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object, the folder of the link target of /proc/self/exe is used.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

int32_t bigEndian32(const unsigned char* p)
{
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
}

void putBigEndian32(unsigned char* p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

}  // namespace

OxDeviceMgr::~OxDeviceMgr() = default;

std::string OxDeviceMgr::configDirOf(const QString& folder)
{
    if (!QFileInfo(folder + QStringLiteral("/ruvik.ini")).exists())
        return std::string();
    return (QDir::toNativeSeparators(folder) + QDir::separator()).toLocal8Bit().toStdString();
}

std::string OxDeviceMgr::GetConfigDir()
{
    return configDirOf(programFolder());
}

bool OxDeviceMgr::Open()
{
    const std::string dir = GetConfigDir();
    if (dir.empty())
        return false;
    const std::wstring wide = QString::fromLocal8Bit(dir.c_str()).toStdWString();
    try {
        zmOxInit(wide.c_str(), 0, 0);
    } catch (const zmOxException&) {
        return false;
    }
    return true;
}

void OxDeviceMgr::Close()
{
    try {
        zmOxRelease();
    } catch (const zmOxException&) {
    }
}

int OxDeviceMgr::FindDevice()
{
    try {
        int result = 0;
        // Both attempts always run and the second's result is kept; a first attempt that finds
        // nothing switches the bus, so from findMethod 0 the order is FireWire then USB, and the
        // next call starts with the method tried last.
        for (int attempt = 0; attempt < 2; ++attempt) {
            int count = 0;
            result = 0;
            if (findMethod == 2) {
                zmOxFindUsbDevice(&count, &result);
            } else {
                findMethod = 1;
                zmOxFindFireWireDevice(&count, &result);
            }
            if (attempt == 0 && result == ResultNotFound) {
                Sleep(50);
                findMethod = findMethod == 2 ? 1 : 2;
            }
        }
        OxDeviceInfoPtr fresh;
        if (result == ResultReady) {
            fresh = newOxDeviceInfo();
            zmOxGetDeviceInfo(fresh.get());
        }
        const char* text = zmOxResultText(result);
        // Only a search that ran to its end replaces the information object.
        if (fresh)
            deviceInfo = std::move(fresh);
        lastResult = result;
        statusText = text ? std::string(text, strnlen(text, 1024)) : std::string();
        return result;
    } catch (const zmOxException& e) {
        // A message containing "read failed" in any letter case adds a 200 ms pause; the previous
        // information object and status text stay.
        if (QString::fromLocal8Bit(e.what()).toLower().contains(QLatin1String("read failed")))
            Sleep(200);
        lastResult = ResultException;
        return ResultException;
    }
}

bool OxDeviceMgr::IsReady() const
{
    return lastResult == ResultReady;
}

OxDeviceConfig* OxDeviceMgr::GetDeviceInfo()
{
    // The manager is its own OxDeviceConfig, so the pointer sees whatever the next search stores.
    return this;
}

int OxDeviceMgr::GetFindMethod() const
{
    return findMethod;
}

std::string OxDeviceMgr::GetStatusText() const
{
    return statusText;
}

bool OxDeviceMgr::UploadConfig(zmOxUploaderProgress* progress)
{
    if (!deviceInfo)
        return false;
    try {
        zmOxUploadConfig(nullptr, deviceInfo.get(), progress);
    } catch (const zmOxException&) {
        return false;
    }
    return true;
}

int OxDeviceMgr::GetHpaDcoMode()
{
    int mode = 0;
    if (GetChipType() == 20) {
        uint32_t words[4] = {};
        try {
            zmOxReadConfigBlock(words, 4);
        } catch (const zmOxException&) {
            // 0 would read as the real setting "leave in place".
            return -1;
        }
        unsigned char block[16];
        // Bytes are copied from the words as they lie in memory, matching the copy in
        // SetHpaDcoMode, and the mode is read big-endian from bytes 8 to 11.
        std::memcpy(block, words, sizeof block);
        if (std::memcmp(block, qoz1, 4) == 0 || std::memcmp(block, erasedHead, sizeof erasedHead) == 0)
            mode = bigEndian32(block + 8);
    } else {
        const unsigned char* area = GetCustomData();
        if (area && std::memcmp(area, qoz0Reversed, 4) == 0) {
            // Byte 7 holds the low byte of the big-endian bit word SetHpaDcoMode writes: 0x04
            // means mode 2, while 0x01, written for mode 0, falls to the default.
            switch (area[7]) {
            case 0x02: mode = 1; break;
            case 0x04: mode = 2; break;
            case 0x08: mode = 3; break;
            default: mode = 0; break;
            }
        }
    }
    // Values above 3 become 0; negative ones pass through.
    return mode > 3 ? 0 : mode;
}

bool OxDeviceMgr::SetHpaDcoMode(int mode, zmOxUploaderProgress* progress)
{
    if (mode < 0 || mode > 3)
        mode = 0;
    if (GetChipType() == 20) {
        unsigned char block[16] = {};
        std::memcpy(block, qoz1, 4);
        putBigEndian32(block + 8, static_cast<uint32_t>(mode));
        uint32_t words[4];
        std::memcpy(words, block, sizeof words);
        try {
            zmOxWriteConfigBlock(words, 4, progress);
        } catch (const zmOxException&) {
            return false;
        }
        return true;
    }
    unsigned char* area = GetCustomData();
    if (!area)
        return false;
    std::memcpy(area, qoz0Reversed, 4);
    // Mode 3 writes 1 << 3, so bytes 4 to 7 become 00 00 00 08, which GetHpaDcoMode reads back as
    // 3.
    putBigEndian32(area + 4, 1u << mode);
    // The change lives only in the information object until UploadConfig sends it.
    return UploadConfig(progress);
}
