/*
 * Under the device library lock, reads SMART data for one entry of the shared list through its
 * first volume's letter, then signals ScanDone whatever the outcome.
 */
#include "QuarnlibWorker.h"

#include "QuarnlibLock.h"

QuarnlibWorker::QuarnlibWorker(QVector<Device>* devices) : devices(devices) {}

void QuarnlibWorker::GetSmartData(int index)
{
    {
        QuarnlibLock lock;
        if (quarnlib_Open() != 0 && index >= 0 && index < devices->size()) {
            Device& device = (*devices)[index];
            SMART_DATA smart;
            const char letter = device.driveInfo.drive.volumes[0].letter;
            if (quarnlib_devel_GetSmartData(letter, smart) == QuarnTrue && smart.temperature != uint32_t(-1)) {
                device.driveInfo.smartValid = true;
                device.driveInfo.smart = smart;
            }
        }
        // Close runs even after a failed open.
        quarnlib_Close();
    }
    emit ScanDone();
}
