// The write-block test: writes a test file to a drive, remounts the drive, and looks whether the
// file survived. Also takes a drive's disk out of service and back for the scan.
#pragma once

#include <QObject>
#include <QString>

#include <zmplatform/setupapi.h>

class WriteBlockTest : public QObject {
    Q_OBJECT
public:
    explicit WriteBlockTest(QObject* parent = nullptr);
    /// Releases the device-information set of the acquired drive.
    ~WriteBlockTest() override;

    /// -1 not completed, 1 read/write, 2 write-blocked: the result of the last test.
    int result() const;
    /// Runs the test on a drive letter; a write-blocker unit is remounted by its user.
    int runTest(char driveLetter, bool isTamblet);
    /// Prepares the test paths and finds the drive's disk device; false when it has none.
    bool acquireDrive(char driveLetter);
    /// Disables (false) or enables (true) the acquired disk device.
    bool setDeviceEnabled(bool enable);
    /// Tests the one maker device attached; an empty name accepts whatever device it is.
    int testDevice(const QString& deviceName);

public slots:
    void startTest(char driveLetter, bool isTamblet);
    void startTest(char driveLetter);
    void startTest(QString deviceName);
    void startTest();

signals:
    void stateChange(int writeBlockTestState, QString message);
    void done();
    void error(QString message);

private:
    void setState(int state, const QString& message);
    bool isVolumeReadOnly() const;
    bool isDriveLetterPresent(char letter) const;
    bool waitForRemount(char letter);
    QString writeTestFile() const;
    void removeTestDirectory() const;
    bool findDiskDevice(DWORD diskNumber, UINT driveType, const QString& dosDeviceName);
    void releaseDeviceInfoSet();

    int result_ = -1;
    int state_ = 0;
    QString message_;
    HDEVINFO deviceInfoSet_ = nullptr;
    SP_DEVINFO_DATA deviceInfoData_{};
    char driveLetter_ = 0;
    QString rootPath_;
    QString testDirectory_;
    QString testFilePath_;
};
