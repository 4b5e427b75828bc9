// The objects behind the HANDLE values that CreateFileW gives out.
#pragma once

#include <zmplatform/windows.h>

#include <cstdint>
#include <memory>

namespace zmsim {

struct NtObject;  // an open directory or link of the NT namespace (nt_namespace.cpp)

struct Handle {
    enum class Kind { Volume, Disk, NtObject };
    Kind kind = Kind::Volume;
    char letter = 0;          // a volume's drive letter
    uint32_t diskNumber = 0;  // a physical drive's number
    std::shared_ptr<NtObject> ntObject;
};

/// The live handle object, or null for a closed or foreign handle.
Handle* lookupHandle(HANDLE handle);
/// Makes a handle object live and returns it as a HANDLE.
HANDLE registerHandle(std::unique_ptr<Handle> handle);

}  // namespace zmsim
