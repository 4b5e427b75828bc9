// QuarnDownloadManager.exe URL SAVE-PATH
// Fetches an http:// or file:// URL into a temporary file beside SAVE-PATH and renames it onto SAVE-PATH
// only when the whole body arrived with a 2xx status. On any failure nothing is left at SAVE-PATH and the
// exit code is not 0. Arguments are taken as they come: there are no options.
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

namespace {

enum ExitCode { Done = 0, Usage = 2, BadUrl = 3, CannotWrite = 4, Failed = 5 };

/// Idle time after which a silent peer counts as gone.
constexpr int kIdleTimeoutMs = 30 * 1000;
/// Upper bound of one whole download, so that a peer trickling bytes cannot keep us forever.
constexpr int kTotalTimeoutMs = 60 * 60 * 1000;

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
    if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "file")) {
        complain("not an http or file URL: " + args.at(1));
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

    qint64 received = 0;
    bool writeFailed = false;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (!writeFailed && target.write(chunk) != chunk.size())
            writeFailed = true;
    });
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, reply, &QNetworkReply::abort);
    overall.start(static_cast<int>(zmplatform::scaledMilliseconds(kTotalTimeoutMs)));
    QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
    if (!reply->isFinished())
        app.exec();

    const QByteArray rest = reply->readAll();
    received += rest.size();
    if (!writeFailed && target.write(rest) != rest.size())
        writeFailed = true;

    if (!isCompleteSuccess(reply, received)) {
        complain("download failed: " + reply->errorString());
        target.cancelWriting();
        return Failed;
    }
    if (writeFailed || !target.commit()) {
        complain("cannot write " + savePath + ": " + target.errorString());
        return CannotWrite;
    }
    return Done;
}
