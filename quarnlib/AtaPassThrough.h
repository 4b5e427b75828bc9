// ATA commands to a drive and its dock through SCSI pass-through, and the adapter's bus type.
#pragma once

#include <zmplatform/windows.h>

#include <cstdint>

/// The 512 bytes of IDENTIFY DEVICE data as the drive sends them.
typedef uint8_t IdentifyData[512];
/// The dock's 256-byte product-information block.
typedef uint8_t ProductInfoBuffer[256];
/// The 512 bytes of a SMART READ DATA answer.
typedef uint8_t SmartReadData[512];

/// FEATURES value with which the maker's docks answer IDENTIFY DEVICE by their product information.
constexpr uint8_t kProductInfoFeature = 0x5A;

/// IDENTIFY DEVICE with the given FEATURES byte; `out` is written only on success.
bool AtaIdentifyDevice(HANDLE volume, uint8_t features, uint8_t (&out)[512]);
/// SMART READ DATA; `out` is written only on success.
bool AtaSmartReadData(HANDLE volume, uint8_t (&out)[512]);
/// Returns the adapter's STORAGE_BUS_TYPE, or 0 when the query fails.
int32_t QueryBusType(HANDLE volume);
/// Turns a product-information block of the byte-swapped layout into the native one, in place.
void SwapProductInfo(ProductInfoBuffer& block);
