#pragma once

#include "appStub.h"

#include <QObject>
#include <QString>

namespace app {
class AppUpdateProxy;
}

/// Asks the app-update service on the thread it lives in for the current release and keeps the answer.
class AppUpdateSoap : public QObject {
    Q_OBJECT

public:
    AppUpdateSoap();

    /// Returns a copy of the answer of the last check.
    app::AppUpdateInfo appUpdateInfo() const;
    /// Puts the stored answer back to its default.
    void clearInfo();

    /// Returns the endpoint the next check uses; it starts as settingEndpointAppUpdateService().
    QString endpoint() const;
    /// Sets the endpoint of the next checks; an empty text means the service's built-in one.
    void setEndpoint(const QString& endpoint);

    /// Returns the message for the user after a failed call on proxy, made in the slot named context.
    static QString soapErrorMessage(app::AppUpdateProxy& proxy, const QString& context);

signals:
    void finished();
    void error(QString message);

public slots:
    void checkForUpdates();

private:
    app::AppUpdateInfo m_info;
    QString m_endpoint;
};
