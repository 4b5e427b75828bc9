/*
 * Runs the Firmware page. `refresh` and `showDeviceInfo` copy the product name, firmware version,
 * product id and chip type of a device into members. `checkForUpdates` applies a rate limit, may
 * ask the user first, then starts a `FirmwareSoap` worker on a `PageThread`. The answer comes back
 * through `updateFound` or `error`. Both first call `endCheckFromSender`, which accepts only the
 * worker still in flight and releases it. A snapshot in `checkedFor` lets an answer about a
 * product no longer shown be dropped. When an update is found, `locateTunevale` finds the tool or
 * falls back to its download link, and `goToTunevale` launches it or opens the link.
 */
#include "WidgetFirmware.h"
#include "PageMarkup.h"

#include <PageWorker.h>
#include <CapabilityRules.h>
#include <Desktop.h>
#include <Device.h>
#include <Dialogs.h>
#include <FieldText.h>
#include <FirmwareSoap.h>
#include <Settings.h>

#include <zmplatform/windows.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <cmath>

namespace {

// The default value of this App Paths key is read first as the tool's path.
const char kAppPathsKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tunevale.exe";
/// Where the tool's installer puts it ("C:\Program Files\Quarn\Tunevale" on Windows).
const char kTunevaleInstallFolder[] = "/opt/quarn/Tunevale";
// Status text while a check is in flight; `refresh` shows it again so a redraw does not hide a
// running check.
const char kChecking[] = "Checking for updates...";

/// A value label: the text as plain text, or the Unavailable markup when there is none.
void setValue(QLabel* label, const QString& text)
{
    // Only the empty case needs rich text, because only that case shows markup.
    label->setTextFormat(text.isEmpty() ? Qt::RichText : Qt::PlainText);
    label->setText(text.isEmpty() ? unavailableMarkup() : text);
}

// Milliseconds since the epoch, the same unit as the stored last-check time it is compared with.
quint64 nowMs()
{
    return static_cast<quint64>(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

WidgetFirmware::WidgetFirmware(ActivityLog* log, QWidget* parent) : QWidget(parent), activityLog(log)
{
    ui.setupUi(this);
    ui.title->setText(QStringLiteral("Firmware"));
    connect(ui.buttonCheck, &QPushButton::clicked, this, &WidgetFirmware::checkForUpdates);
    connect(ui.buttonTunevale, &QPushButton::clicked, this, &WidgetFirmware::goToTunevale);
    checkCount = 0;
    showNoDevice();
}

WidgetFirmware::~WidgetFirmware()
{
    // A check still in flight ends on its own time; its worker is released when its thread has finished.
    if (firmwareSoap) {
        // Any answer that still arrives must not reach this page once it is gone.
        disconnect(firmwareSoap, nullptr, this, nullptr);
        releaseRunningWorker(firmwareSoap);
    }
}

QString WidgetFirmware::cleanProductName(const QString& name)
{
    // The match is greedy, so it runs from the first "(" to the last ")". For example, "Dock (USB)
    // Pro (2)" becomes "Dock".
    static const QRegularExpression withDigit(QStringLiteral("\\(.*\\d+.*\\)"));
    return QString(name).remove(withDigit).trimmed();
}

bool WidgetFirmware::canCheck(const QString& name, const QString& version, int id, int chip)
{
    // -1 is the unknown id and chip type that `showNoDevice` sets.
    return !name.isEmpty() && !version.isEmpty() && id != -1 && chip != -1;
}

QString WidgetFirmware::sizeText(int bytes)
{
    // For example, 1500 bytes is 1.46 KB and shows "2 KB"; 1024 shows "1 KB"; 0 shows "0 KB".
    return QStringLiteral("%1 KB").arg(static_cast<qint64>(std::ceil(bytes / 1024.0)));
}

qint64 WidgetFirmware::checkWaitSeconds(int count, quint64 now, quint64 lastCheck)
{
    // A stored time later than now makes the unsigned difference huge: it never refuses.
    if (count <= 4 || now - lastCheck > 60000)
        return -1;
    // Integer division truncates. For example, with a count of 5 and the last check 20.9 s ago,
    // the wait is 60 - 20 = 40 seconds.
    return 60 - qAbs((static_cast<qint64>(lastCheck) - static_cast<qint64>(now)) / 1000);
}

QStringList WidgetFirmware::tunevaleFolders()
{
    // The fixed install folder comes first, then a Tunevale folder beside the program's own
    // folder. For example, a program in /usr/bin gives /usr/Tunevale.
    return {QString::fromLatin1(kTunevaleInstallFolder),
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Tunevale"))};
}

void WidgetFirmware::refresh(Device* device)
{
    // The fields are cleared first, so a null device leaves the page empty while `shownDevice`
    // keeps the last device.
    showNoDevice();
    if (device) {
        shownDevice = device;
        showDeviceInfo(device);
    }
    // A check in flight keeps its status text and disabled button across redraws.
    if (firmwareSoap) {
        ui.status->setText(QString::fromLatin1(kChecking));
        ui.buttonCheck->setEnabled(false);
    }
}

void WidgetFirmware::showNoDevice()
{
    productName.clear();
    firmwareVersion.clear();
    productId = -1;
    chipType = -1;
    ui.groupCheck->hide();
    ui.groupUpdate->hide();
    ui.frameFirmware->hide();
    ui.message->setText(QStringLiteral(
        "<p>Connect a Quarn product to check for firmware updates.</p><p><b><u>USB 3.0 or eSATA connections</u></b><br>"
        "A drive must be attached to recognize the product.</p><p><b><u>USB 2.0 or FireWire</u></b><br>"
        "Drives are not necessary for detection.</p>"));
    ui.message->show();
}

void WidgetFirmware::showDeviceInfo(Device* device)
{
    // The fields stay cleared from `showNoDevice`, so a tamblet can never pass `canCheck`.
    if (device->isUsbTamblet) {
        ui.message->setText(QStringLiteral("<p>This device does not support firmware updates.</p>"));
        return;
    }
    productName = cleanProductName(fieldText(device->dock.name));
    firmwareVersion = fieldText(device->dock.firmwareVersion);
    productId = device->dock.productId;
    chipType = oxChipTypeFromName(fieldText(device->dock.chipModel));

    ui.message->hide();
    ui.frameFirmware->show();
    ui.groupCheck->show();
    // Device texts are outside input: shown as plain text, never as markup.
    setValue(ui.firmware, firmwareVersion);
    setValue(ui.device, productName);
    showCheckState();
}

void WidgetFirmware::showCheckState()
{
    // The hints cover only name and version. With both present but id or chip at -1, the page says
    // "Click below" while the button stays disabled.
    if (productName.isEmpty())
        ui.status->setText(QStringLiteral("Could not determine product name. Try rescanning."));
    else if (firmwareVersion.isEmpty())
        ui.status->setText(
            QStringLiteral("Could not determine firmware version. Remove any attached drives and rescan."));
    else
        ui.status->setText(QStringLiteral("Click below to check for updates."));
    ui.buttonCheck->setEnabled(canCheck(productName, firmwareVersion, productId, chipType));
}

QStringList WidgetFirmware::shownProduct() const
{
    return {productName, firmwareVersion, QString::number(productId), QString::number(chipType)};
}

void WidgetFirmware::checkForUpdates()
{
    // Only one check runs at a time.
    if (firmwareSoap)
        return;
    // Re-reads the last device, so the request uses its current values.
    refresh(shownDevice);
    if (!canCheck(productName, firmwareVersion, productId, chipType)) {
        Dialogs::critical(this, QStringLiteral("Can't check for updates"), QStringLiteral("Missing info"));
        return;
    }
    // With `checkCount` at 0 to 4 the check goes through. So five checks in a row pass, and a
    // sixth within a minute of the fifth is refused.
    const qint64 wait = checkWaitSeconds(checkCount, nowMs(), settingLastFirmwareCheck());
    if (wait >= 0) {
        Dialogs::warning(this, QStringLiteral("Too many requests"),
                         QStringLiteral("Please wait %1 seconds before checking for updates.").arg(wait));
        return;
    }
    // Reached only after a refused window has passed, so the next burst of five starts over.
    if (checkCount > 4)
        checkCount = 0;
    if (settingWarnCheck() &&
        Dialogs::question(this, QStringLiteral("Check for firmware updates?"),
                          QStringLiteral("Checking for firmware updates requires connecting to Quarn's servers. "
                                         "Would you like to continue?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    // The count and time are recorded only after the user agrees, and before the request, so a
    // failed request still counts.
    ++checkCount;
    setSettingLastFirmwareCheck(nowMs());

    ui.status->setText(QString::fromLatin1(kChecking));
    ui.buttonCheck->setEnabled(false);

    firmwareSoap = new FirmwareSoap;
    // Snapshot of the product asked about, compared when the answer arrives.
    checkedFor = shownProduct();
    checkThread = std::make_unique<PageThread>(firmwareSoap, nullptr);
    // The thread quits on whichever of the two signals comes first, and the thread object deletes
    // itself once finished.
    checkThread->quitOn(SIGNAL(previewRetrieved()));
    checkThread->quitOn(SIGNAL(error(QString)));
    connect(firmwareSoap, &FirmwareSoap::error, this, &WidgetFirmware::error);
    connect(firmwareSoap, &FirmwareSoap::previewRetrieved, this, &WidgetFirmware::updateFound);
    connect(checkThread->thread, &QThread::finished, checkThread->thread, &QObject::deleteLater);

    checkThread->start();
    // Asks the worker by method name, with the four values `canCheck` just accepted.
    checkThread->invoke("getCurrentFirmwarePreview", productName, productId, chipType, firmwareVersion);
}

bool WidgetFirmware::endCheckFromSender(FirmwarePreviewInfo* preview)
{
    // A signal from an earlier worker, or a call with no sender, is ignored and leaves the current
    // check alone.
    if (!firmwareSoap || sender() != firmwareSoap)
        return false;
    if (preview)
        *preview = firmwareSoap->previewInfo();
    // The worker goes only once its thread has finished.
    checkThread->release();
    checkThread.reset();
    firmwareSoap = nullptr;
    return true;
}

void WidgetFirmware::updateFound()
{
    FirmwarePreviewInfo preview;
    if (!endCheckFromSender(&preview))
        return;
    // The product changed while waiting: the answer is dropped and only the idle hint and button
    // are restored.
    if (checkedFor != shownProduct()) {
        showCheckState();
        return;
    }
    ui.buttonCheck->setEnabled(true);

    if (preview.version.isEmpty()) {
        ui.status->setText(QStringLiteral("An unknown error occurred. Please try again."));
        return;
    }
    // Versions have no order: any difference, an older one included, is an update.
    const bool updateExists = preview.version.compare(firmwareVersion, Qt::CaseInsensitive) != 0;
    // The version goes into rich text, so it is escaped.
    ui.status->setText(updateExists ? QStringLiteral("<html><p>The firmware has an update available.<br>The most "
                                                     "recent firmware is <b>%1</b>.</p></html>")
                                          .arg(preview.version.toHtmlEscaped())
                                    : QStringLiteral("<b>Firmware is up to date.</b>"));
    ui.updateFirmware->setText(preview.version);
    ui.updateSize->setText(sizeText(preview.size));
    const QString changeLog = preview.changeLog.trimmed();
    ui.updateChangeLog->setText(changeLog.isEmpty() ? QStringLiteral("No change log information available.")
                                                    : changeLog);
    // Runs whether or not there is an update, but the group it fills is shown only when there is
    // one.
    locateTunevale();
    ui.groupUpdate->setVisible(updateExists);
}

void WidgetFirmware::error(QString message)
{
    if (!endCheckFromSender(nullptr))
        return;
    // Nothing is in flight any more: the page reads as it does for the device when idle.
    showCheckState();
    if (checkedFor != shownProduct())
        return;
    // The text may carry a fault text of the service: never read as markup.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    Dialogs::exec(box);
}

QString WidgetFirmware::locateTunevale()
{
    QString path = QString::fromStdString(zmplatform::registryDefaultValue(kAppPathsKey));
    // When the registry gives no path, the tool is searched for in `tunevaleFolders` order.
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("Tunevale"), tunevaleFolders());
    tunevaleFound = !path.isEmpty();
    // The path is quoted so `splitCommand` keeps a path with spaces as a single program. For
    // example, "/opt/my dir/Tunevale" in quotes stays one token.
    tunevaleTarget = tunevaleFound ? QStringLiteral("\"%1\"").arg(path) : settingEndpointTunevaleDownload();
    ui.buttonTunevale->setText(tunevaleFound ? QStringLiteral("Launch Tunevale") : QStringLiteral("Download Tunevale"));
    ui.updateMessage->setText(tunevaleFound
                                  ? QStringLiteral("Launch Quarn Tunevale for Windows to update firmware.")
                                  : QStringLiteral("Quarn Tunevale for Windows is needed to update your device's "
                                                   "firmware. Click below to download the app from Quarn's website."));
    return path;
}

void WidgetFirmware::goToTunevale()
{
    if (tunevaleFound) {
        // The quoted path is the whole command line.
        QStringList command = QProcess::splitCommand(tunevaleTarget);
        // The first token is the program and the rest are arguments; an empty target shows the
        // launch error.
        const QString program = command.isEmpty() ? QString() : command.takeFirst();
        if (program.isEmpty() || !QProcess::startDetached(program, command))
            Dialogs::critical(this, QStringLiteral("Could not open Tunevale"),
                              QStringLiteral("Drevik failed to launch the Quarn Tunevale app. Try starting Tunevale "
                                             "manually."));
        return;
    }
    // The prompt appears only when the link-warning setting is on.
    if (settingWarnLink() &&
        Dialogs::question(this, QStringLiteral("External Link"),
                          QStringLiteral("This will open the link in your default web browser. Would you like to "
                                         "continue?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    if (!Desktop::openUrl(QUrl(tunevaleTarget, QUrl::TolerantMode)))
        Dialogs::critical(this, QStringLiteral("Could not open link"),
                          QStringLiteral("Drevik failed to open the link. Go to %1 to download the Tunevale app.")
                              .arg(settingEndpointWebsite()));
}
