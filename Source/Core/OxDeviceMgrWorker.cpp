#include "OxDeviceMgrWorker.h"

#include "OxDeviceMgr.h"

OxDeviceMgrWorker::OxDeviceMgrWorker(OxDeviceMgr* manager) : QObject(nullptr), manager(manager), valid(manager != nullptr)
{
}

void OxDeviceMgrWorker::SaveHpaDco(int hpaDcoMode)
{
    // Only a write that reached the device may be reported as saved, or logged as a change.
    if (valid && manager->SetHpaDcoMode(hpaDcoMode, nullptr))
        emit SaveHpaDcoDone();
    else
        emit Error(QStringLiteral("The HPA/DCO setting could not be written to the device. Try resetting the device."));
}
