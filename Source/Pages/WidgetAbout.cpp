/*
 * Runs the About page: shows the app name, version and the contact addresses from settings, and
 * turns button clicks into external links, a local product list or an update check. Every link
 * passes confirmExternalLink(), which can refuse mail links or ask first. checkForUpdates()
 * rate-limits itself, runs an AppUpdateSoap worker on a PageThread while a modal progress dialog
 * blocks, and reports through checkForUpdatesDone() or error(). The worker pointer appUpdateSoap
 * is the shared state: non-null only while a check is under way, and releaseWorker() both deletes
 * it and clears it.
 */
#include "WidgetAbout.h"

#include <PageWorker.h>
#include "WindowUpdate.h"

#include <Desktop.h>
#include <Dialogs.h>
#include <ProgressUpload.h>
#include <Settings.h>

#include <zmplatform/windows.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

namespace {

const char kRunningVersion[] = DREVIK_APP_VERSION;
const char kMailClientKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail";

quint64 nowMs()
{
    return static_cast<quint64>(QDateTime::currentMSecsSinceEpoch());
}

/// A web address as the page shows it: without scheme and trailing slash.
QString displayAddress(const QString& address)
{
    static const QRegularExpression schemeOrTrailingSlash(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://|/+$"));
    return QString(address).remove(schemeOrTrailingSlash);
}

QUrl mailtoUrl(const QString& address)
{
    return QUrl(QStringLiteral("mailto:") + address);
}

} // namespace

WidgetAbout::WidgetAbout(QWidget* parent) : QWidget(parent)
{
    ui.setupUi(this);
    ui.app->setText(QStringLiteral("<b>Drevik</b>"));
    ui.version->setText(QString::fromLatin1(kRunningVersion));
    ui.buttonQuarn->setText(displayAddress(settingEndpointWebsite()));
    ui.buttonSales->setText(settingEndpointSalesEmail());
    ui.buttonSupport->setText(settingEndpointSupportEmail());

    connect(ui.buttonProductPage, &QPushButton::clicked, this, &WidgetAbout::openLinkDrevik);
    connect(ui.buttonCheck, &QPushButton::clicked, this, QOverload<>::of(&WidgetAbout::checkForUpdates));
    connect(ui.buttonDeviceList, &QPushButton::clicked, this, &WidgetAbout::openDeviceList);
    connect(ui.buttonQuarn, &QPushButton::clicked, this, &WidgetAbout::openLinkQuarn);
    connect(ui.buttonSupport, &QPushButton::clicked, this, &WidgetAbout::openEmailSupport);
    connect(ui.buttonSales, &QPushButton::clicked, this, &WidgetAbout::openEmailSales);
}

WidgetAbout::~WidgetAbout()
{
    // Gone inside the busy dialog's loop: the worker is released when its thread has finished.
    if (appUpdateSoap) {
        // Cut first, so the worker's finished and error signals no longer reach a widget that is
        // being destroyed.
        disconnect(appUpdateSoap, nullptr, this, nullptr);
        releaseRunningWorker(appUpdateSoap);
    }
}

QMessageBox::StandardButton WidgetAbout::confirmExternalLink(bool email)
{
    // Mail links are refused without asking when the registry's mail-clients key has no default
    // value.
    if (email && zmplatform::registryDefaultValue(kMailClientKey).empty())
        return QMessageBox::No;
    // With the link warning turned off every link opens without a question.
    if (!settingWarnLink())
        return QMessageBox::Yes;
    return Dialogs::question(this, QStringLiteral("External Link"),
                             QStringLiteral("This will open the link in your default %1. Would you like to continue?")
                                 .arg(email ? QStringLiteral("email client") : QStringLiteral("web browser")),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

qint64 WidgetAbout::appCheckWaitMinutes(int checkCount, quint64 now, quint64 lastCheck)
{
    // A stored time later than now makes the unsigned difference huge: it counts as long ago.
    if (checkCount < 3 || now - lastCheck > 3600000)
        return -1;
    const qint64 seconds = qAbs((static_cast<qint64>(now) - static_cast<qint64>(lastCheck)) / 1000);
    // Example: three checks, the last 10 minutes ago, gives (3600 - 600) / 60 = 50 minutes; at
    // 59.5 minutes the quotient is 0 and the floor of 1 applies.
    return qMax<qint64>(1, (3600 - seconds) / 60);
}

void WidgetAbout::openLink(const QUrl& url, bool email)
{
    if (confirmExternalLink(email) == QMessageBox::Yes)
        Desktop::openUrl(url);
}

void WidgetAbout::openLinkDrevik()
{
    openLink(QUrl(settingEndpointProductPage()), false);
}

void WidgetAbout::openLinkQuarn()
{
    openLink(QUrl(settingEndpointWebsite()), false);
}

void WidgetAbout::openEmailSupport()
{
    openLink(mailtoUrl(settingEndpointSupportEmail()), true);
}

void WidgetAbout::openEmailSales()
{
    openLink(mailtoUrl(settingEndpointSalesEmail()), true);
}

void WidgetAbout::openDeviceList()
{
    if (confirmExternalLink(false) != QMessageBox::Yes)
        return;
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/SupportedProducts.html");
    if (QFileInfo::exists(file)) {
        Desktop::openUrl(QUrl::fromLocalFile(file));
        return;
    }
    Dialogs::warning(this, QStringLiteral("Missing Supported Product List"),
                     QStringLiteral("The list of supported products is missing. Try reinstalling Drevik."));
}

void WidgetAbout::checkForUpdates()
{
    checkForUpdates(true);
}

void WidgetAbout::checkForUpdates(bool showError)
{
    // The busy dialog is modal, but a caller in its nested loop must not start a second check.
    if (appUpdateSoap)
        return;
    const qint64 wait = appCheckWaitMinutes(checkCount, nowMs(), settingLastAppCheck());
    if (wait >= 0) {
        Dialogs::warning(this, QStringLiteral("Too many requests"),
                         QStringLiteral("Please wait %1 minute%2 before checking for updates.")
                             .arg(wait)
                             .arg(wait == 1 ? QString() : QStringLiteral("s")));
        return;
    }
    // The hour has passed, so the count starts over and three more checks are allowed.
    if (checkCount >= 3)
        checkCount = 0;
    if (settingWarnCheck() &&
        Dialogs::question(this, QStringLiteral("Check for updates?"),
                          QStringLiteral("Checking for updates to Drevik requires connecting to Quarn's servers. "
                                         "Would you like to continue?")) != QMessageBox::Yes)
        return;
    // Counted and stamped before the worker starts, so a check that fails still counts toward the
    // limit.
    ++checkCount;
    setSettingLastAppCheck(nowMs());

    appUpdateSoap = new AppUpdateSoap;
    progress = new ProgressUpload(true);
    progress->setLabelText(QStringLiteral("Checking for updates..."));
    checkThread = std::make_unique<PageThread>(appUpdateSoap, progress);
    QThread* thread = checkThread->thread;

    connect(thread, &QThread::started, appUpdateSoap, &AppUpdateSoap::checkForUpdates);
    checkThread->quitOn(SIGNAL(finished()));
    checkThread->quitOn(SIGNAL(error(QString)));
    // The worker is not released with the thread: checkForUpdatesDone() reads it first.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, progress, &QWidget::close);
    connect(thread, &QThread::finished, progress, &QObject::deleteLater);
    connect(appUpdateSoap, &AppUpdateSoap::finished, this, &WidgetAbout::checkForUpdatesDone);
    if (showError)
        connect(appUpdateSoap, &AppUpdateSoap::error, this, &WidgetAbout::error);

    checkThread->start();
    // Blocks in the dialog's own loop until the thread's finished signal closes it.
    progress->exec();

    // After an error nothing reads the worker; its thread has finished once the dialog closed.
    releaseWorker();
    checkThread.reset();
}

void WidgetAbout::checkForUpdatesDone()
{
    // Ignores a late or foreign call: the worker is already released or the signal came from
    // another object.
    if (!appUpdateSoap || sender() != appUpdateSoap)
        return;
    // Copied before the release, since the worker is deleted next.
    appUpdateInfo = appUpdateSoap->appUpdateInfo();
    releaseWorker();

    // The update window opens only when the current-app entry is available and its version index
    // is above the running one.
    if (appUpdateInfo.currentApp.available && appUpdateInfo.currentApp.versionIndex > appUpdateInfo.versionIndex) {
        WindowUpdate window(appUpdateInfo, nullptr);
        window.exec();
    } else {
        Dialogs::information(this, QStringLiteral("No updates available"),
                             QStringLiteral("You are currently running the most recent version of Drevik."));
    }
    // Stamped again with the answer's time, so the hour of the rate limit runs from the result.
    setSettingLastAppCheck(nowMs());
}

void WidgetAbout::error(QString message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("App Update Check Failed"),
                    QStringLiteral("Drevik failed to check for updates."), QMessageBox::Ok);
    // Details only when the worker sent a message; an empty one leaves a plain error box.
    if (!message.isEmpty())
        box.setDetailedText(message);
    Dialogs::exec(box);
}

void WidgetAbout::releaseWorker()
{
    // Waits for the worker's thread when it runs elsewhere, then deletes the worker; a null
    // pointer is ignored.
    releaseFinishedWorker(appUpdateSoap);
    appUpdateSoap = nullptr;
}
