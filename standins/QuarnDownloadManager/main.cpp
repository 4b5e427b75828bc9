// QuarnDownloadManager.exe URL SAVE-PATH
// Fetches an http:// or https:// URL into a temporary file beside SAVE-PATH and renames it onto SAVE-PATH
// only when the whole body arrived with a 2xx status. On any failure nothing is left at SAVE-PATH and the
// exit code is not 0. Arguments are taken as they come: there are no options.
// A download holds at most a read buffer in memory, ends when it falls below a minimum rate, and never
// grows past a cap.
#include <zmplatform/windows.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <deque>

namespace {

enum ExitCode { Done = 0, Usage = 2, BadUrl = 3, CannotWrite = 4, Failed = 5 };

/// Idle time after which a silent peer counts as gone.
constexpr int kIdleTimeoutMs = 30 * 1000;
/// Upper bound of one whole download, so that a peer trickling bytes cannot keep us forever.
constexpr int kTotalTimeoutMs = 60 * 60 * 1000;
/// What the reply may hold before it stops reading from the peer; the rest waits in the socket.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
/// Less than this in any rate window is a peer trickling bytes to hold us.
constexpr qint64 kMinBytesPerWindow = 1024;
/// The rate window, looked at once per slice so that any window of this length is judged.
constexpr int kRateWindowMs = 30 * 1000;
constexpr int kRateSliceMs = 1000;
/// No download is larger; a body that never ends stops here.
constexpr qint64 kMaxBodyBytes = qint64(4) * 1024 * 1024 * 1024;

void complain(const QString& text)
{
    std::fprintf(stderr, "QuarnDownloadManager: %s\n", qPrintable(text));
}

/// The reply carried a whole body that the peer called a success.
bool isCompleteSuccess(QNetworkReply* reply, qint64 received)
{
    if (reply->error() != QNetworkReply::NoError)
        return false;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return false;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return !length.isValid() || length.toLongLong() == received;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        complain("expected two arguments: URL and save path");
        return Usage;
    }
    const QUrl url(args.at(1), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The location comes from a remote service: a local file or any other scheme is not a download.
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
        complain("not an http or https URL: " + args.at(1));
        return BadUrl;
    }
    const QString savePath = QFileInfo(args.at(2)).absoluteFilePath();

    QSaveFile target(savePath);
    if (!target.open(QIODevice::WriteOnly)) {
        complain("cannot write " + savePath + ": " + target.errorString());
        return CannotWrite;
    }

    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(zmplatform::scaledMilliseconds(kIdleTimeoutMs)));
    QNetworkReply* reply = network.get(request);
    reply->setReadBufferSize(kReadBufferBytes);

    // The first reason to stop early is the one told; the abort that follows only says "canceled".
    QString stopReason;
    const auto stop = [&](const QString& reason) {
        if (stopReason.isEmpty())
            stopReason = reason;
        reply->abort();
    };
    const QString tooLarge = QString("stopped: the file is larger than %1 GiB").arg(kMaxBodyBytes >> 30);

    qint64 received = 0;
    bool writeFailed = false;
    const auto take = [&](const QByteArray& chunk) {
        if (writeFailed)
            return;
        received += chunk.size();
        if (received > kMaxBodyBytes) {
            stop(tooLarge);
            return;
        }
        // A full disk stays full: the rest of the body would only be fetched to be thrown away.
        if (target.write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { take(reply->readAll()); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxBodyBytes)
            stop(tooLarge);
    });

    // What had arrived at the end of each of the last slices; the oldest is one whole window back.
    std::deque<qint64> arrivedAt{0};
    QTimer rate;
    QObject::connect(&rate, &QTimer::timeout, [&] {
        arrivedAt.push_back(received);
        if (arrivedAt.size() <= kRateWindowMs / kRateSliceMs)
            return;
        if (received - arrivedAt.front() < kMinBytesPerWindow)
            stop(QString("stopped: fewer than %1 bytes arrived in %2 seconds")
                     .arg(kMinBytesPerWindow)
                     .arg(kRateWindowMs / 1000));
        arrivedAt.pop_front();
    });
    rate.start(static_cast<int>(zmplatform::scaledMilliseconds(kRateSliceMs)));

    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, [&] {
        stop(QString("stopped: the download took longer than %1 minutes").arg(kTotalTimeoutMs / 60000));
    });
    overall.start(static_cast<int>(zmplatform::scaledMilliseconds(kTotalTimeoutMs)));
    QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
    if (!reply->isFinished())
        app.exec();

    if (stopReason.isEmpty())
        take(reply->readAll());
    if (writeFailed) {
        complain("cannot write " + savePath + ": " + target.errorString());
        target.cancelWriting();
        return CannotWrite;
    }
    if (!stopReason.isEmpty()) {
        complain(stopReason);
        target.cancelWriting();
        return Failed;
    }
    if (!isCompleteSuccess(reply, received)) {
        complain("download failed: " + reply->errorString());
        target.cancelWriting();
        return Failed;
    }
    if (!target.commit()) {
        complain("cannot write " + savePath + ": " + target.errorString());
        return CannotWrite;
    }
    return Done;
}
