// The objects behind the HANDLE values that CreateFileW gives out.
#pragma once

#include <zmplatform/windows.h>

#include <cstdint>

namespace zmsim {

struct Handle {
    enum class Kind { Volume, Disk };
    Kind kind = Kind::Volume;
    char letter = 0;          // a volume's drive letter
    uint32_t diskNumber = 0;  // a physical drive's number
};

/// The live handle object, or null for a closed or foreign handle.
Handle* lookupHandle(HANDLE handle);

}  // namespace zmsim
