// The download manager stand-in on its own: two arguments, a file only after a whole 2xx body, an end
// in bounded time.
#include "page_test_util.h"
#include "soap_test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ManagerRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
};

ManagerRun runManager(const QStringList& arguments, const QString& timeScale = QString())
{
    QProcess process;
    if (!timeScale.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DREVIK_TIME_SCALE", timeScale);
        process.setProcessEnvironment(environment);
    }
    process.start(QCoreApplication::applicationDirPath() + "/QuarnDownloadManager.exe", arguments);
    ManagerRun run;
    if (process.waitForFinished(60000)) {
        run.exitCode = process.exitCode();
        run.status = process.exitStatus();
    }
    return run;
}

} // namespace

TEST(DownloadManager, SavesAWholeSuccessfulBodyAndNothingElse)
{
    LoopbackHttp server;
    const std::string body(300000, 'z');
    server.route("/ok", {"200 OK", body});
    server.route("/created", {"201 Created", "made"});
    server.route("/empty", {"204 No Content", ""});
    server.route("/cut", {"200 OK", body, "application/octet-stream", 1000});
    server.route("/moved", {"302 Found", "elsewhere"});
    server.route("/forbidden", {"403 Forbidden", "no"});
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QStringList arguments; // %1 stands for the save path
        bool saved;
        std::string content;
    } cases[] = {
        {"200", {server.url("/ok"), "%1"}, true, body},
        {"201", {server.url("/created"), "%1"}, true, "made"},
        {"204 without a body", {server.url("/empty"), "%1"}, true, ""},
        {"cut short", {server.url("/cut"), "%1"}, false, ""},
        {"redirect without a target", {server.url("/moved"), "%1"}, false, ""},
        {"403", {server.url("/forbidden"), "%1"}, false, ""},
        {"404", {server.url("/nothing"), "%1"}, false, ""},
        {"refused", {refusingUrl("/x"), "%1"}, false, ""},
        {"an option-like URL", {"--help", "%1"}, false, ""},
        {"another scheme", {"ftp://127.0.0.1/x", "%1"}, false, ""},
        {"one argument", {server.url("/ok")}, false, ""},
        {"three arguments", {server.url("/ok"), "%1", "extra"}, false, ""},
        {"into a missing folder", {server.url("/ok"), dir.filePath("no/such/folder/file")}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString savePath = dir.filePath("file.bin");
        QFile::remove(savePath);
        QStringList arguments = c.arguments;
        arguments.replaceInStrings("%1", savePath);
        const ManagerRun run = runManager(arguments);
        ASSERT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode == 0, c.saved) << run.exitCode;
        QFile saved(savePath);
        EXPECT_EQ(saved.exists(), c.saved);
        if (c.saved && saved.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(saved.readAll().toStdString(), c.content);
        }
        // No temporary file is left beside the save path.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty() || left == QStringList{"file.bin"}) << left.join(' ').toStdString();
    }
}

TEST(DownloadManager, ASilentServerEndsTheDownloadInBoundedTime)
{
    SilentServer server;
    QTemporaryDir dir;
    const QString savePath = dir.filePath("file.bin");
    const ManagerRun run = runManager({server.url("/x"), savePath}, "0.001");
    ASSERT_EQ(run.status, QProcess::NormalExit);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(QFile::exists(savePath));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
