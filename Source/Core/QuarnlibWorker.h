// Reads the SMART values of one device of the scan's list on request.
#pragma once

#include "Device.h"

#include <QObject>
#include <QVector>

class QuarnlibWorker : public QObject {
    Q_OBJECT

public:
    explicit QuarnlibWorker(QVector<Device>* devices);

signals:
    void ScanDone();

public slots:
    /// Reads the drive of entry `index` now; a failed read or one without a temperature changes nothing.
    void GetSmartData(int index);

private:
    QVector<Device>* devices;
};
