/*
 * Shows a release offered by the update service and lets the user save its installer or user
 * manual through an external download manager process. downloadFile asks for a path, removes any
 * old file, disables the dialog and starts the process. The process's finished() and
 * errorOccurred() signals lead to downloadComplete or downloadError. Both judge the run once,
 * guarded by the downloading flag, which also keeps the dialog from closing. type and
 * download.savePath describe the one file in flight and are read by the judging slots and by
 * digestMatches.
 */
#include "WindowUpdate.h"

#include <Desktop.h>
#include <Dialogs.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const char kRunningVersion[] = DREVIK_APP_VERSION;
/// Proposed when the service names no usable file.
const char kFallbackFileName[] = "download";

QString utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

WindowUpdate::WindowUpdate(app::AppUpdateInfo updateInfo, QWidget* parent)
    : QDialog(parent), info(std::move(updateInfo)), indicator(this)
{
    ui.setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QStringLiteral("Update Available"));

    ui.version->setText(QStringLiteral("%1 (Current is %2)")
                            .arg(utf8(info.currentApp.versionString), QString::fromLatin1(kRunningVersion)));
    ui.description->setText(descriptionText(utf8(info.currentApp.description)));
    ui.changeLog->setPlainText(utf8(info.currentApp.changeLog));
    ui.size->setText(fileSizeText(info.currentApp.fileSize));
    // The manual button shows only when the service offered a manual with a URL to fetch.
    ui.manual->setVisible(info.currentUserManual.available && !info.currentUserManual.url.empty());

    indicator.setMinimumSize(20, 20);
    indicator.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    indicator.setAnimationDelay(60);
    indicator.setColor(QColor(QStringLiteral("#00A0E2")));
    ui.gridLayout->addWidget(&indicator, 1, 2);

    connect(ui.download, &QPushButton::clicked, this, &WindowUpdate::downloadApp);
    connect(ui.manual, &QPushButton::clicked, this, &WindowUpdate::downloadManual);
    connect(&download.process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &WindowUpdate::downloadComplete);
    // Also reports a manager that could not be started at all, which finished() would never
    // signal.
    connect(&download.process, &QProcess::errorOccurred, this, &WindowUpdate::downloadError);
}

QString WindowUpdate::fileSizeText(qint64 size)
{
    static const char* const units[] = {"bytes", "KB", "MB", "GB"};
    double value = static_cast<double>(size);
    int unit = 0;
    // Divides until the value is at most 1024 or GB is reached. For example, 1536 gives "1.50 KB",
    // exactly 1024 stays "1024.00 bytes", and sizes beyond GB keep counting in GB.
    while (unit < 3 && value > 1024) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 2).arg(QLatin1String(units[unit]));
}

QString WindowUpdate::descriptionText(const QString& description)
{
    // A 150-character text becomes its first 100 characters plus "...", 103 in all; one of exactly
    // 100 is kept whole.
    return description.size() > 100 ? description.left(100) + QStringLiteral("...") : description;
}

QString WindowUpdate::proposedFileName(const QString& serviceFileName)
{
    // The name comes from a server: a path in it must not steer where the file is proposed.
    const int cut = qMax(serviceFileName.lastIndexOf(QLatin1Char('/')), serviceFileName.lastIndexOf(QLatin1Char('\\')));
    // With no separator both searches give -1, so mid(0) keeps the whole name; for a/b\c.exe the
    // later backslash wins and c.exe is left.
    const QString name = serviceFileName.mid(cut + 1).trimmed();
    // A name that ends in a separator, or is only a dot entry, would name a folder, so the fixed
    // fallback is proposed instead.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString::fromLatin1(kFallbackFileName);
    return name;
}

QString WindowUpdate::fileFilter(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "setup.exe" gives "*.exe" and "README" gives "*README", so the filter matches the proposed
    // name either way.
    return QStringLiteral("*%1").arg(dot < 0 ? fileName : fileName.mid(dot));
}

void WindowUpdate::closeEvent(QCloseEvent* event)
{
    // Closing would destroy the process that still writes the file.
    if (downloading) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void WindowUpdate::reject()
{
    if (!downloading)
        QDialog::reject();
}

void WindowUpdate::downloadApp()
{
    downloadFile(App);
}

void WindowUpdate::downloadManual()
{
    downloadFile(Manual);
}

void WindowUpdate::downloadFile(File fileType)
{
    if (downloading)
        return;
    const app::ReleaseDetails& chosen = release(fileType);
    const QString name = proposedFileName(utf8(chosen.fileName));
    const QString proposed = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/" + name;
    const QString caption = fileType == App ? QStringLiteral("Save Installer") : QStringLiteral("Save User Manual");
    const QString savePath = Dialogs::getSaveFileName(this, caption, proposed, fileFilter(name));
    if (savePath.isEmpty())
        return;

    download.savePath = savePath;
    type = fileType;
    // type and the flag are set before the removal, so that downloadError labels the right button
    // and does not return early.
    downloading = true;
    // The user agreed to replace the file; one left standing would pass a failed download as done.
    const QFileInfo existing(savePath);
    if ((existing.exists() || existing.isSymLink()) && !QFile::remove(savePath)) {
        downloadError();
        return;
    }

    setEnabled(false);
    button(fileType)->setText(QStringLiteral("Downloading..."));
    indicator.startAnimation();
    // The manager is looked for beside the running program and gets the URL and the save path as
    // its two arguments.
    download.process.start(QCoreApplication::applicationDirPath() + "/QuarnDownloadManager.exe",
                           {utf8(chosen.url), savePath});
}

void WindowUpdate::downloadComplete()
{
    if (!downloading)
        return;
    // A crash also ends in finished(); it counts as a failure whatever it left behind.
    if (download.process.exitStatus() == QProcess::CrashExit || !QFileInfo(download.savePath).isFile()) {
        downloadError();
        return;
    }
    // A digest mismatch deletes the saved file before the failure is reported, so the bad file is
    // not left where the user chose.
    if (!digestMatches(type)) {
        QFile::remove(download.savePath);
        downloadError();
        return;
    }
    // endDownload re-enables the whole dialog first; the finished file's button is then disabled
    // on its own, leaving the other one usable.
    endDownload();
    button(type)->setText(type == App ? QStringLiteral("App Downloaded") : QStringLiteral("Manual Downloaded"));
    button(type)->setEnabled(false);
    Desktop::showFileInFolder(QDir::toNativeSeparators(download.savePath));
}

void WindowUpdate::downloadError()
{
    // A crash reports twice (error, then finished); only the first report counts.
    if (!downloading)
        return;
    endDownload();
    button(type)->setText(QStringLiteral("Download Failed"));
    button(type)->setEnabled(false);
    Dialogs::critical(this, QStringLiteral("Download Failed"),
                      QStringLiteral("Drevik failed to download the file. Try again later."));
}

const app::ReleaseDetails& WindowUpdate::release(File fileType) const
{
    return fileType == App ? info.currentApp : info.currentUserManual;
}

QPushButton* WindowUpdate::button(File fileType) const
{
    return fileType == App ? ui.download : ui.manual;
}

bool WindowUpdate::digestMatches(File fileType) const
{
    static const QRegularExpression md5Text(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
    // Trimmed and lowercased, so a digest sent in capitals or with spaces around it still compares
    // equal to toHex(), which writes lowercase.
    const QByteArray expected = QByteArray::fromStdString(release(fileType).fileMd5Hash).trimmed().toLower();
    // Services may fill the field with a placeholder or another digest: only an MD5 can be checked.
    if (!md5Text.match(QString::fromLatin1(expected)).hasMatch())
        return true;
    QFile file(download.savePath);
    QCryptographicHash hash(QCryptographicHash::Md5);
    // A saved file that cannot be opened or read counts as a mismatch.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return false;
    return hash.result().toHex() == expected;
}

void WindowUpdate::endDownload()
{
    downloading = false;
    setEnabled(true);
    indicator.stopAnimation();
}
