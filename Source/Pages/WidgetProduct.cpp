/*
 * Fills the product page from a Device held in the scan's list. refresh() first resets everything
 * through showNoDevice(), then shows the connection hint, the stored firmware digest and the
 * details, and rewires the firmware button for the device's kind. The digest calculation and the
 * write-block test each run a worker on a new QThread, and both keep it in the same workerThread
 * and progressDialog fields. The digest's progress comes from a chain of 100 ms single-shot timers
 * in updateProgress(), which also frees the objects once the thread has stopped. The test's dialog
 * runs modally until testWriteBlockDone() frees its objects, writes the result into the Device and
 * refreshes the page.
 */
#include "WidgetProduct.h"
#include "PageMarkup.h"

#include "ActivityLog.h"
#include "Device.h"
#include "Dialogs.h"
#include "FieldText.h"
#include "ProgressUpload.h"
#include "Settings.h"
#include "TambletWorker.h"
#include "WriteBlockTest.h"
#include "ui_WidgetProduct.h"

#include <zmplatform/windows.h>

#include <QStyle>
#include <QThread>
#include <QTimer>

namespace {

/// The digest calculation's expected length, the scale of its percentage.
constexpr double kHashDurationMs = 44000.0;
// The step of the timer chain in updateProgress(); each tick adds this much to hashElapsedMs.
constexpr int kHashTickMs = 100;

const char kNoProducts[] =
    "<p>No Quarn products could be found.</p><p><b><u>USB 3.0 or eSATA connections</u></b><br>A drive must be "
    "attached to recognize the product.</p><p><b><u>USB 2.0 or FireWire</u></b><br>Drives are not necessary for "
    "detection.<br>Connect the product without drives to modify settings.</p>";
const char kHintStyle[] = "background-color: goldenrod; border-color: goldenrod; color: white; padding: 10px;";

/// Markup of the page's own.
void setMarkup(QLabel* label, const QString& markup)
{
    label->setTextFormat(Qt::RichText);
    label->setText(markup);
}

/// A device's text: shown as it stands, so markup in it stays text.
void setStored(QLabel* label, const QString& text)
{
    // The format is set on every call because one label can switch between page markup and device
    // text across refreshes, and automatic detection would render device text holding tags as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

void setStoredOrUnavailable(QLabel* label, const QString& text)
{
    // An empty field shows the shared unavailable markup instead of a blank label.
    if (text.isEmpty())
        setMarkup(label, unavailableMarkup());
    else
        setStored(label, text);
}

/// `value` in upper-case hexadecimal, padded with "0" to `width` and cut to its last `width` digits.
QString hexId(int value, int width)
{
    // The quint32 cast turns a negative value into its 32-bit pattern. For example, 255 at width 4
    // goes ff, 00ff, 00FF; 0x12345 at width 4 keeps its last digits, 2345; and -1 gives FFFF.
    return QString::number(quint32(value), 16).rightJustified(width, QLatin1Char('0')).right(width).toUpper();
}

QString connectionText(int busType)
{
    switch (busType) {
    case 4: return QStringLiteral("FireWire");
    case 7: return QStringLiteral("USB");
    case 11: return QStringLiteral("SATA/eSATA");
    default: return QStringLiteral("Unknown");
    }
}

bool isLetter(char c)
{
    // Accepts ASCII letters only, so the zero drive letter of the no-device state fails.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/// A label renamed at run time takes the style sheet's rules for its new name only when polished again.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

WidgetProduct::WidgetProduct(ActivityLog* log, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::WidgetProduct>()), activityLog(log)
{
    ui->setupUi(this);
    ui->title->setText(QStringLiteral("Product"));
    ui->groupUsb->setStyleSheet(
        QStringLiteral("QGroupBox {\nborder-top-right-radius: 0px;\nborder-bottom-right-radius: 0px;\n}"));
    ui->groupFireWire->setStyleSheet(QStringLiteral(
        "QGroupBox {\nborder-top-left-radius: 0px;\nborder-bottom-left-radius: 0px;\nborder-left: 0px;\n}"));
    ui->firmwareVerified->setStyleSheet(
        QStringLiteral("background-color: seagreen; color: white; padding: 3px; font-size: 8pt;"));
    ui->message->setObjectName(QStringLiteral("message"));
    repolish(ui->message);

    connect(ui->buttonFirmware, &QPushButton::clicked, this, &WidgetProduct::checkFirmware);
    connect(ui->buttonTest, &QPushButton::clicked, this, &WidgetProduct::testWriteBlock);
    showNoDevice();
}

WidgetProduct::~WidgetProduct() = default;

void WidgetProduct::showNoDevice()
{
    ui->title->setText(QStringLiteral("Product"));
    ui->subtitle->hide();
    ui->productInfo->hide();
    ui->firmwareHash->hide();
    ui->firmwareHashTitle->hide();
    ui->firmwareVerified->hide();
    ui->buttonFirmware->show();
    // Every refresh passes through here, so the drive letter stays zero until refresh() reads it
    // from the device, and the digest's elapsed time starts again at 0.
    driveLetter = 0;
    hashElapsedMs = 0;
    setMarkup(ui->message, QString::fromLatin1(kNoProducts));
    ui->message->setStyleSheet(QString());
    ui->message->show();
    showFirmwareHash(QString());
}

void WidgetProduct::refresh(Device* device)
{
    showNoDevice();
    if (!device)
        return;
    // The pointer is kept, and the digest and test results are later written through it, so the
    // Device has to stay alive while it is shown.
    shownDevice = device;
    // Only the first volume's letter is used, for both the test and the digest.
    driveLetter = device->driveInfo.drive.volumes[0].letter;

    const DockInfo& dock = device->dock;
    // The hint shows only for a device that is not a tamblet, did not come from the bridge
    // library, has valid drive info and has a buffer version of 1 or below.
    if (!device->isUsbTamblet && !device->fromBridgeLibrary && device->driveInfo.valid && dock.bufferVersion <= 1) {
        // FireWire is suggested for product id 23 or for a dock carrying the catalog name; any
        // other dock is told to use USB 2.0.
        const bool fireWire = dock.productId == 23 || fieldText(dock.name) == QLatin1String(kFireWireHintProductName);
        ui->message->setText(QStringLiteral("Remove the drive and connect over %1 to view more information.")
                                 .arg(fireWire ? QStringLiteral("FireWire") : QStringLiteral("USB 2.0")));
        ui->message->setStyleSheet(QString::fromLatin1(kHintStyle));
        ui->message->show();
    } else {
        ui->message->hide();
        ui->message->setStyleSheet(QString());
    }

    // A unit that delivered no digest left the library's zeros: not calculated, the button stays.
    const QString hash = fieldText(dock.firmwareHash);
    // Only a tamblet shows its stored digest; for other devices the rows stay hidden from
    // showNoDevice() and the button stays visible.
    if (device->isUsbTamblet && !hash.isEmpty() && hash != QLatin1String(kNoFirmwareHash))
        showFirmwareHash(hash);

    // Drops every clicked connection, the constructor's one included, so each refresh leaves
    // exactly one slot on the button instead of adding another.
    ui->buttonFirmware->disconnect();
    if (device->isUsbTamblet) {
        ui->buttonFirmware->setText(QStringLiteral("Calculate Firmware Hash"));
        connect(ui->buttonFirmware, &QPushButton::clicked, this, &WidgetProduct::tambletVerifyFirmware);
    } else {
        ui->buttonFirmware->setText(QStringLiteral("Check for Updates"));
        connect(ui->buttonFirmware, &QPushButton::clicked, this, &WidgetProduct::checkFirmware);
    }

    ui->productInfo->show();
    showDetails(device);
}

void WidgetProduct::showFirmwareHash(QString hash)
{
    ui->firmwareHash->setVisible(!hash.isEmpty());
    ui->firmwareHashTitle->setVisible(!hash.isEmpty());
    // This is the only place firmwareVerified is shown; it is hidden by showNoDevice() at the
    // start of each refresh.
    if (isKnownFirmwareHash(hash))
        ui->firmwareVerified->show();
    setStored(ui->firmwareHash, hash);
    // The button offers the calculation only while no digest is shown.
    ui->buttonFirmware->setVisible(hash.isEmpty());
}

void WidgetProduct::showDetails(Device* device)
{
    const DockInfo& dock = device->dock;
    ui->title->setText(fieldText(dock.name));
    setStored(ui->manufacturer, fieldText(dock.vendorName));

    const QString serial = fieldText(dock.serialNumber);
    // These serials count as placeholders: the first for any device, the two shorter ones only for
    // a tamblet.
    const bool placeholderSerial =
        serial == QLatin1String("ABCDEF0123456789") ||
        (device->isUsbTamblet && (serial == QLatin1String("00000000001A") || serial == QLatin1String("00000000001B")));
    if (placeholderSerial)
        setMarkup(ui->uniqueId, colored(QStringLiteral("gray"), QStringLiteral("<i>Value not stored.</i>")));
    else
        setStoredOrUnavailable(ui->uniqueId, serial);

    setStored(ui->connection, connectionText(device->busType));
    setStoredOrUnavailable(ui->firmware, fieldText(dock.firmwareVersion));

    // The catalog form of the product id holds the USB product id's hexadecimal digits.
    if (dock.productId == -1)
        setMarkup(ui->usbPid, unavailableMarkup());
    else
        setStored(ui->usbPid, QString::number(dock.productId).rightJustified(4, QLatin1Char('0')).right(4).toUpper());
    if (dock.usbVendorId == -1)
        setMarkup(ui->usbVid, unavailableMarkup());
    else
        setStored(ui->usbVid, hexId(dock.usbVendorId, 4));

    // The FireWire group is hidden for a tamblet, and its labels are then left as they were.
    ui->groupFireWire->setVisible(!device->isUsbTamblet);
    if (!device->isUsbTamblet) {
        if (dock.fireWireVendorId == -1)
            setMarkup(ui->fwVid, unavailableMarkup());
        else
            setStored(ui->fwVid, hexId(dock.fireWireVendorId, 6));
        if (dock.chipIdLo == -1)
            setMarkup(ui->fwChipId, unavailableMarkup());
        else
            setStored(ui->fwChipId, hexId(dock.chipIdLo, 8));
    }

    // readWriteMode 0 reads as read/write and 1 as write-blocked; any other value shows as
    // unavailable.
    switch (dock.readWriteMode) {
    case 0: setMarkup(ui->readWriteStatus, colored(QStringLiteral("crimson"), QStringLiteral("<b>Read/write mode</b>"))); break;
    case 1: setMarkup(ui->readWriteStatus, colored(QStringLiteral("seagreen"), QStringLiteral("<b>Write-blocked</b>"))); break;
    default: setMarkup(ui->readWriteStatus, unavailableMarkup()); break;
    }

    // The test is refused only for a tamblet in read/write mode; every other device, including one
    // with an unknown mode, may run it.
    if (!device->isUsbTamblet || dock.readWriteMode != 0) {
        ui->buttonTest->setEnabled(true);
        QString result;
        // A result of -1 is a failed run, 1 is read/write and 2 is write-blocked; any other value
        // reads as not tested.
        switch (device->writeBlockTestResult) {
        case -1: result = colored(QStringLiteral("gray"), QStringLiteral("Test failed. Try again.")); break;
        case 1:
            result = QStringLiteral("Test complete. Device is ") +
                     colored(QStringLiteral("crimson"), QStringLiteral("<b>read/write</b>")) + QStringLiteral(".");
            break;
        case 2:
            result = QStringLiteral("Test complete. Device is ") +
                     colored(QStringLiteral("seagreen"), QStringLiteral("<b>write-blocked</b>")) + QStringLiteral(".");
            break;
        default: result = colored(QStringLiteral("gray"), QStringLiteral("Not tested.")); break;
        }
        setMarkup(ui->writeBlockTestResult, result);
    } else {
        setMarkup(ui->writeBlockTestResult,
                  colored(QStringLiteral("gray"), QStringLiteral("Switch to write-blocked mode to test.")));
        ui->buttonTest->setEnabled(false);
    }

    // Raised when the dock reports write-blocked but the test found it writable. This runs on
    // every refresh, including the one at the end of the test, so the box comes back for as long
    // as both values stay so.
    if (dock.readWriteMode == 1 && device->writeBlockTestResult == 1) {
        Dialogs::critical(this, QStringLiteral("Write-block test failed"),
                          QStringLiteral("***WARNING!***\n\nDrevik has identified this product as read/write despite "
                                         "reporting as write-blocked. Please contact Quarn Tech Support (") +
                              settingEndpointSupportEmail() + QStringLiteral(")."),
                          QMessageBox::Ok);
    }
}

void WidgetProduct::tambletVerifyFirmware()
{
    if (!shownDevice)
        return;
    // Every calculation's bar starts at 0, not where the last one stopped.
    hashElapsedMs = 0;
    workerThread = new QThread;
    hashWorker = new TambletWorker;
    hashWorker->moveToThread(workerThread);
    // The dialog has no parent; updateProgress() deletes it once the thread has stopped.
    progressDialog = new ProgressUpload(false, nullptr);

    connect(hashWorker, SIGNAL(progressChanged(int,QString)), progressDialog, SLOT(setProgress(int,QString)));
    connect(hashWorker, SIGNAL(firmwareHashComplete(QString,bool)), this, SLOT(tambletFirmwareVerified(QString,bool)));
    // The worker's completion signal also quits its thread, and that is what ends the
    // updateProgress() chain.
    connect(hashWorker, SIGNAL(firmwareHashComplete(QString,bool)), workerThread, SLOT(quit()));

    workerThread->start(QThread::InheritPriority);
    progressDialog->show();
    // Queued, so calculateFirmwareHash runs on the worker's thread rather than this one; the disk
    // number and drive letter are taken now.
    QMetaObject::invokeMethod(hashWorker, "calculateFirmwareHash", Qt::QueuedConnection,
                              Q_ARG(int, shownDevice->driveInfo.drive.diskNumber), Q_ARG(char, driveLetter));
    QTimer::singleShot(kHashTickMs, this, &WidgetProduct::updateProgress);
}

void WidgetProduct::updateProgress()
{
    if (workerThread && workerThread->isRunning() && progressDialog) {
        // The elapsed time over the expected 44 s, as a percentage: 4400 ms gives 10 and 22000 ms
        // gives 50.
        const int percent = static_cast<int>(hashElapsedMs / kHashDurationMs * 100.0);
        progressDialog->setProgress(percent, QStringLiteral("Calculating firmware hash..."));
        hashElapsedMs += kHashTickMs;
        QTimer::singleShot(kHashTickMs, this, &WidgetProduct::updateProgress);
    } else if (progressDialog) {
        delete workerThread;
        delete hashWorker;
        delete progressDialog;
        workerThread = nullptr;
        hashWorker = nullptr;
        progressDialog = nullptr;
    }
}

void WidgetProduct::tambletFirmwareVerified(QString hash, bool verified)
{
    if (hash.isEmpty() || hash == QLatin1String(kNoFirmwareHash) || !shownDevice)
        return;
    // Written into the scan's Device, so the next refresh() shows this digest without calculating
    // it again.
    setFieldText(shownDevice->dock.firmwareHash, hash.toUtf8());
    activityLog->logFirmwareHash(hash, verified);
    showFirmwareHash(hash);
}

void WidgetProduct::testWriteBlock()
{
    // The test needs valid drive info and an ASCII drive letter, which refresh() took from the
    // first volume.
    if (!shownDevice || !shownDevice->driveInfo.valid || !isLetter(driveLetter)) {
        Dialogs::critical(this, QStringLiteral("No Drive Detected"),
                          QStringLiteral("Drevik was unable to find a drive connected to this device. Connect a drive "
                                         "and rescan before performing the write-block test."),
                          QMessageBox::Ok);
        return;
    }
    // The question is asked only while the warning setting is on, and its default button is Yes.
    if (settingWarnWbTest()) {
        const auto answer = Dialogs::question(
            this, QStringLiteral("Would you like to proceed?"),
            QStringLiteral("This test is used to verify the write-blocking capability of the device by attempting to "
                           "write a file to the connected drive and temporarily dismounting it. The file will be "
                           "removed when the test finishes.\n\nWould you like to proceed?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return;
    }

    progressDialog = new ProgressUpload(true, nullptr);
    progressDialog->setLabelText(QStringLiteral("Performing write-block test..."));
    setMarkup(ui->writeBlockTestResult, QStringLiteral("Test in progress..."));
    writeBlockTest = new WriteBlockTest;
    workerThread = new QThread;
    writeBlockTest->moveToThread(workerThread);

    connect(writeBlockTest, SIGNAL(done()), this, SLOT(testWriteBlockDone()));
    // done() and error() end the run the same way; the error text is not read here.
    connect(writeBlockTest, SIGNAL(error(QString)), this, SLOT(testWriteBlockDone()));
    connect(writeBlockTest, SIGNAL(done()), workerThread, SLOT(quit()));
    connect(writeBlockTest, SIGNAL(error(QString)), workerThread, SLOT(quit()));
    connect(writeBlockTest, SIGNAL(stateChange(int,QString)), progressDialog, SLOT(setProgress(int,QString)));

    workerThread->start(QThread::InheritPriority);
    QMetaObject::invokeMethod(writeBlockTest, "startTest", Qt::QueuedConnection, Q_ARG(char, driveLetter),
                              Q_ARG(bool, shownDevice->isUsbTamblet));
    // Returns once testWriteBlockDone() has deleted the dialog.
    progressDialog->exec();
}

void WidgetProduct::testWriteBlockDone()
{
    // A run reports either done() or error(); a second report of the same run finds nothing left.
    if (!writeBlockTest)
        return;
    Sleep(100);
    // quit() and wait() make sure the thread has ended before it is deleted, because destroying a
    // running QThread is not allowed.
    workerThread->quit();
    workerThread->wait();
    delete workerThread;
    workerThread = nullptr;
    delete progressDialog;
    progressDialog = nullptr;

    // The result is read before the test object is deleted; writing it into the Device lets
    // showDetails() print it.
    const int result = writeBlockTest->result();
    if (shownDevice)
        shownDevice->writeBlockTestResult = result;
    delete writeBlockTest;
    writeBlockTest = nullptr;
    activityLog->logWriteBlockTest(result);
    // refresh() resets the page, shows the new result and may raise the write-block warning.
    refresh(shownDevice);
}
