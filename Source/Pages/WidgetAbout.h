// The About page: the program's name and version, the maker's links, the supported-products list and the
// check for a newer release of the program.
#pragma once

#include "ui_WidgetAbout.h"

#include <AppUpdateSoap.h>
#include <PageThread.h>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class ProgressUpload;

class WidgetAbout : public QWidget {
    Q_OBJECT

public:
    explicit WidgetAbout(QWidget* parent = nullptr);
    ~WidgetAbout() override;

    /// Asks before a link leaves the program: Yes to go on, No to stop. An e-mail link needs a default
    /// mail client and gets No without a word when there is none.
    QMessageBox::StandardButton confirmExternalLink(bool email);

    /// Whole minutes the user must still wait before another check, or -1 when it may go ahead.
    static qint64 appCheckWaitMinutes(int checkCount, quint64 now, quint64 lastCheck);

public slots:
    void openLinkDrevik();
    void openLinkQuarn();
    void openEmailSupport();
    void openEmailSales();
    void openDeviceList();
    void checkForUpdates(bool showError);
    void checkForUpdates();
    void checkForUpdatesDone();
    void error(QString message);

protected:
    Ui_WidgetAbout ui;
    /// Checks started since the counter was last reset.
    int checkCount = 0;
    /// The check in flight: its thread, worker and busy dialog.
    std::unique_ptr<PageThread> checkThread;
    AppUpdateSoap* appUpdateSoap = nullptr;
    QPointer<ProgressUpload> progress;
    /// The last answer.
    app::AppUpdateInfo appUpdateInfo;

private:
    void releaseWorker();
    void openLink(const QUrl& url, bool email);
};
