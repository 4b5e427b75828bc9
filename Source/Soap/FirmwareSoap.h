#pragma once

#include <QObject>
#include <QString>

namespace fw {
class FirmwareProxy;
}

/// The firmware service's preview answer as the pages keep it.
struct FirmwarePreviewInfo {
    QString description;
    QString version;
    int size = 0;
    int date = 0;
    QString changeLog;
};

/// The configuration block of a full firmware answer.
struct FirmwareConfig {
    QString manufacturer;
    QString usbVendorId;
};

/// The firmware service's full answer.
struct FirmwareInfo {
    QString description;
    QString filename;
    QString version;
    int date = 0;
    QString hash;
    QString data;
    int size = 0;
    FirmwareConfig config;
};

/// Asks the firmware service on the thread it lives in and keeps the answer of the last call.
class FirmwareSoap : public QObject {
    Q_OBJECT

public:
    FirmwareSoap();

    /// Returns a copy of the last stored preview answer.
    FirmwarePreviewInfo previewInfo() const;
    /// Returns a copy of the last stored full answer.
    FirmwareInfo firmwareInfo() const;
    /// Puts both stored answers back to their defaults.
    void clearInfo();

    /// Returns the endpoint the next call uses; it starts as settingEndpointFirmwareService().
    QString endpoint() const;
    /// Sets the endpoint of the next calls; an empty text means the service's built-in one.
    void setEndpoint(const QString& endpoint);

    /// Returns the message for the user after a failed call on proxy, made in the slot named context.
    static QString soapErrorMessage(fw::FirmwareProxy& proxy, const QString& context);

signals:
    void previewRetrieved();
    void firmwareRetrieved();
    void error(QString message);

public slots:
    void getCurrentFirmwarePreview(QString productName, int productId, int oxChipType,
                                   QString currentFirmwareVersion = QString());
    void getCurrentFirmware(QString productName, int productId, int oxChipType,
                            QString currentfirmwareVersion = QString());

private:
    FirmwarePreviewInfo m_previewInfo;
    FirmwareInfo m_firmwareInfo;
    QString m_endpoint;
};
