// DeviceIoControl: decodes the request records as the storage drivers do and hands the commands
// to the simulated disks.
#include "handles.h"
#include "sim_disk.h"
#include "state.h"

#include <zmplatform/windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The machine pointer keeps the Machine alive while volume and disk point into it.
struct Target {
    std::shared_ptr<const zmsim::Machine> machine;
    const zmsim::Volume* volume = nullptr;  // null for a physical-drive handle
    const zmsim::Disk* disk = nullptr;      // null for a volume that spans disks
};

BOOL failWith(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

// Also resets the last error to ERROR_SUCCESS, so a successful call never leaves an earlier error
// code behind.
BOOL succeed(LPDWORD bytesReturned, DWORD count)
{
    if (bytesReturned)
        *bytesReturned = count;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

bool resolve(HANDLE device, Target& target)
{
    const zmsim::Handle* handle = zmsim::lookupHandle(device);
    if (!handle || handle->kind == zmsim::Handle::Kind::NtObject)
        return false;
    target.machine = zmsim::currentMachine();
    const zmsim::Machine& m = *target.machine;
    uint32_t diskNumber = handle->diskNumber;
    if (handle->kind == zmsim::Handle::Kind::Volume) {
        auto it = m.volumes.find(handle->letter);
        if (it == m.volumes.end())
            return false;
        target.volume = &it->second;
        if (target.volume->disks.size() != 1)
            return true;
        diskNumber = target.volume->disks.front();
    }
    auto disk = m.disks.find(diskNumber);
    if (disk == m.disks.end())
        return false;
    target.disk = &disk->second;
    return true;
}

/// Waits for the device up to the request's time-out; false when the time-out ran out first.
bool waitForDevice(const zmsim::ScsiAnswer& answer, ULONG timeoutSeconds)
{
    // Both the time-out and the answer's delay go through scaledMilliseconds. A device that never
    // answers, or answers after the time-out, costs the full time-out: a 2-second time-out against
    // a 5000 ms delay sleeps 2000 ms and returns false.
    const int64_t timeoutMs = zmplatform::scaledMilliseconds(int64_t(timeoutSeconds) * 1000);
    const int64_t delayMs = zmplatform::scaledMilliseconds(answer.delayMs);
    if (!answer.answers || delayMs > timeoutMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return true;
}

BOOL passThroughDirect(const zmsim::Disk& disk, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer, DWORD outSize,
                       LPDWORD bytesReturned)
{
    // The request record is copied whole, so both buffers must hold at least one
    // SCSI_PASS_THROUGH_DIRECT. Sense data goes after it in the output buffer.
    const DWORD header = sizeof(SCSI_PASS_THROUGH_DIRECT);
    if (!inBuffer || !outBuffer || inSize < header || outSize < header)
        return failWith(ERROR_INVALID_PARAMETER);
    SCSI_PASS_THROUGH_DIRECT request;
    std::memcpy(&request, inBuffer, header);
    if (request.Length != header || request.CdbLength == 0 || request.CdbLength > 16)
        return failWith(ERROR_INVALID_PARAMETER);
    if (request.DataTransferLength > 0 && !request.DataBuffer)
        return failWith(ERROR_INVALID_PARAMETER);
    const uint64_t senseEnd = uint64_t(request.SenseInfoOffset) + request.SenseInfoLength;  // no wrap-around
    // The sense area must start after the header and end within outSize. With header size h, an
    // offset of h + 8 and a length of 32 need an outSize of at least h + 40.
    if (request.SenseInfoLength > 0 && (request.SenseInfoOffset < header || senseEnd > outSize))
        return failWith(ERROR_INVALID_PARAMETER);

    zmsim::ScsiCommand command;
    command.cdb.assign(request.Cdb, request.Cdb + request.CdbLength);
    command.dataIn = request.DataIn == SCSI_IOCTL_DATA_IN;
    command.transferLength = request.DataTransferLength;

    // The command is counted and its CDB logged before the wait, so a command that times out still
    // shows in the disk's counters.
    const zmsim::ScsiAnswer answer = zmsim::answerScsi(disk, command);
    {
        zmsim::State& s = zmsim::state();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto& counters = s.counters[disk.number];
        ++counters.commands;
        counters.log.push(command.cdb);
    }
    // On a time-out nothing is written back to the caller's buffers.
    if (!waitForDevice(answer, request.TimeOutValue))
        return failWith(ERROR_SEM_TIMEOUT);

    auto* out = static_cast<uint8_t*>(outBuffer);
    request.ScsiStatus = answer.status;
    DWORD returned = header;
    if (command.dataIn) {
        // Data is cut to the caller's transfer length, and the length is rewritten to the bytes
        // actually copied. For a data-out command, the length stays as sent.
        const size_t count = std::min<size_t>(answer.data.size(), request.DataTransferLength);
        if (count)
            std::memcpy(request.DataBuffer, answer.data.data(), count);
        request.DataTransferLength = static_cast<ULONG>(count);
    }
    if (!answer.sense.empty() && request.SenseInfoLength > 0) {
        const size_t count = std::min<size_t>(answer.sense.size(), request.SenseInfoLength);
        std::memcpy(out + request.SenseInfoOffset, answer.sense.data(), count);
        request.SenseInfoLength = static_cast<UCHAR>(count);
        // bytesReturned then covers the header, any gap and the sense bytes: offset 60 with 18
        // sense bytes returns 78.
        returned = static_cast<DWORD>(request.SenseInfoOffset + count);
    } else {
        request.SenseInfoLength = 0;
    }
    // The updated record is written back last, carrying ScsiStatus and the adjusted lengths.
    std::memcpy(out, &request, header);
    return succeed(bytesReturned, returned);
}

BOOL queryProperty(const zmsim::Disk& disk, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer, DWORD outSize,
                   LPDWORD bytesReturned)
{
    // Only eight bytes of query are required, and the rest of the local copy stays zero.
    if (!inBuffer || inSize < 8 || !outBuffer)
        return failWith(ERROR_INVALID_PARAMETER);
    STORAGE_PROPERTY_QUERY query;
    std::memset(&query, 0, sizeof query);
    std::memcpy(&query, inBuffer, std::min<size_t>(inSize, sizeof query));
    // Only the standard adapter-property query is served. Any other property or query type gives
    // ERROR_INVALID_FUNCTION.
    if (query.PropertyId != StorageAdapterProperty || query.QueryType != PropertyStandardQuery)
        return failWith(ERROR_INVALID_FUNCTION);
    if (outSize < 8)
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    STORAGE_ADAPTER_DESCRIPTOR descriptor;
    std::memset(&descriptor, 0, sizeof descriptor);
    descriptor.Version = sizeof descriptor;
    descriptor.Size = sizeof descriptor;
    descriptor.MaximumTransferLength = 128 * 1024;
    descriptor.MaximumPhysicalPages = 33;
    descriptor.AlignmentMask = 1;
    descriptor.BusType = disk.busType;
    descriptor.BusMajorVersion = 2;
    // A buffer of at least 8 bytes but shorter than the descriptor gets the leading part, which
    // includes Version and Size. bytesReturned reports how much was copied.
    const DWORD count = std::min<DWORD>(outSize, sizeof descriptor);
    std::memcpy(outBuffer, &descriptor, count);
    return succeed(bytesReturned, count);
}

BOOL diskExtents(const zmsim::Volume& volume, LPVOID outBuffer, DWORD outSize, LPDWORD bytesReturned)
{
    if (volume.disks.empty())  // a CD-ROM or RAM disk that lies on no disk of the machine
        return failWith(ERROR_INVALID_FUNCTION);
    if (!outBuffer || outSize < sizeof(VOLUME_DISK_EXTENTS))
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    VOLUME_DISK_EXTENTS extents;
    std::memset(&extents, 0, sizeof extents);
    // Only the first extent is filled, while the count reports every disk the volume spans.
    extents.NumberOfDiskExtents = static_cast<DWORD>(volume.disks.size());
    extents.Extents[0].DiskNumber = volume.disks.front();
    // The extent starts at 1 MiB (1024 × 1024) and is as long as the whole volume.
    extents.Extents[0].StartingOffset.QuadPart = 1024 * 1024;
    extents.Extents[0].ExtentLength.QuadPart = volume.totalBytes;
    std::memcpy(outBuffer, &extents, sizeof extents);
    if (volume.disks.size() > 1)  // the caller made room for one extent only
        return failWith(ERROR_MORE_DATA);
    return succeed(bytesReturned, sizeof extents);
}

BOOL driveGeometry(const zmsim::Disk& disk, LPVOID outBuffer, DWORD outSize, LPDWORD bytesReturned)
{
    // A disk described without geometry reports not ready.
    if (!disk.geometry)
        return failWith(ERROR_NOT_READY);
    // The minimum is the geometry plus the disk size. A larger buffer gets at most the whole
    // struct.
    const DWORD minimum = sizeof(DISK_GEOMETRY) + sizeof(LARGE_INTEGER);
    if (!outBuffer || outSize < minimum)
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    DISK_GEOMETRY_EX geometry;
    std::memset(&geometry, 0, sizeof geometry);
    geometry.Geometry.Cylinders.QuadPart = disk.geometry->cylinders;
    geometry.Geometry.MediaType = static_cast<MEDIA_TYPE>(disk.geometry->mediaType);
    geometry.Geometry.TracksPerCylinder = disk.geometry->tracksPerCylinder;
    geometry.Geometry.SectorsPerTrack = disk.geometry->sectorsPerTrack;
    geometry.Geometry.BytesPerSector = disk.bytesPerSector;
    geometry.DiskSize.QuadPart = disk.geometry->diskSize;
    const DWORD count = std::min<DWORD>(outSize, sizeof geometry);
    std::memcpy(outBuffer, &geometry, count);
    return succeed(bytesReturned, count);
}

/// A fixed or removable volume on one disk: a partition of that disk.
bool isPartition(const zmsim::Volume& volume)
{
    const bool partitionType = volume.type == zmsim::VolumeType::Fixed || volume.type == zmsim::VolumeType::Removable;
    return partitionType && volume.disks.size() == 1;
}

BOOL deviceNumber(const Target& target, LPVOID outBuffer, DWORD outSize, LPDWORD bytesReturned)
{
    if (!outBuffer || outSize < sizeof(STORAGE_DEVICE_NUMBER))
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    STORAGE_DEVICE_NUMBER number;
    number.DeviceType = FILE_DEVICE_DISK;
    number.DeviceNumber = target.disk->number;
    // PartitionNumber stays 0 for physical-drive handles and for volumes that are not partitions.
    number.PartitionNumber = 0;
    if (target.volume && isPartition(*target.volume)) {
        // Partitions count from 1 in drive-letter order on their disk, as the namespace lists them.
        DWORD partition = 0;
        // The target's own entry is counted before the loop stops, so a partition never gets 0
        // here.
        for (const auto& [letter, volume] : target.machine->volumes) {
            if (isPartition(volume) && volume.disks.front() == target.disk->number)
                ++partition;
            if (letter == target.volume->letter)
                break;
        }
        number.PartitionNumber = partition;
    }
    std::memcpy(outBuffer, &number, sizeof number);
    return succeed(bytesReturned, sizeof number);
}

}  // namespace

// The OVERLAPPED argument is ignored, and every request completes before the call returns.
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, LPDWORD bytesReturned, OVERLAPPED*)
{
    Target target;
    if (!resolve(device, target))
        return failWith(ERROR_INVALID_HANDLE);

    // Disk extents are answered for any volume, even one spanning several disks, so this check
    // comes before the disk requirement.
    if (ioControlCode == IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS) {
        if (!target.volume)
            return failWith(ERROR_INVALID_FUNCTION);
        return diskExtents(*target.volume, outBuffer, outBufferSize, bytesReturned);
    }
    // Every other request goes down to one disk; a spanned volume has none.
    if (!target.disk)
        return failWith(ERROR_INVALID_FUNCTION);
    switch (ioControlCode) {
    case IOCTL_SCSI_PASS_THROUGH_DIRECT:
        return passThroughDirect(*target.disk, inBuffer, inBufferSize, outBuffer, outBufferSize, bytesReturned);
    case IOCTL_STORAGE_QUERY_PROPERTY:
        return queryProperty(*target.disk, inBuffer, inBufferSize, outBuffer, outBufferSize, bytesReturned);
    case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX:
        return driveGeometry(*target.disk, outBuffer, outBufferSize, bytesReturned);
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
        return deviceNumber(target, outBuffer, outBufferSize, bytesReturned);
    default:
        // Unknown control codes fail the same way as requests for a volume that has no single
        // disk.
        return failWith(ERROR_INVALID_FUNCTION);
    }
}
