// Writes a bridge-chip dock's HPA/DCO behaviour on a page's worker thread.
#pragma once

#include <QObject>
#include <QString>

class OxDeviceMgr;

class OxDeviceMgrWorker : public QObject {
    Q_OBJECT

public:
    /// `manager` is borrowed: the process-wide manager outlives the worker.
    explicit OxDeviceMgrWorker(OxDeviceMgr* manager);

signals:
    /// The mode was written into the device.
    void SaveHpaDcoDone();
    /// The mode was not written; `err` tells the user.
    void Error(QString err);

public slots:
    void SaveHpaDco(int hpaDcoMode);

private:
    OxDeviceMgr* manager;
    bool valid;
};
