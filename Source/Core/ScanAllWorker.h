// The scan's worker. So far it holds the cleaning of a scanned record's texts.
#pragma once

#include "Device.h"

class ScanAllWorker {
public:
    /// Cleans the product name, serial number and vendor text of `device` in place.
    static void SanitizeStrings(Device& device);
};
