// The update window with the real download manager, fetching loopback http:// URLs.
#include "WindowUpdate.h"

#include "page_test_util.h"

#include <DesktopRecorder.h>
#include <DialogScript.h>
#include <WaitUntil.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>

#include <signal.h>

namespace {

app::ReleaseDetails releaseOf(const QString& url, const std::string& fileName, const std::string& md5 = "")
{
    app::ReleaseDetails release;
    release.available = true;
    release.fileName = fileName;
    // 1536 bytes is what the size label shows as 1.50 KB.
    release.fileSize = 1536;
    release.description = "A newer Drevik";
    release.versionString = "3.1.0.0";
    release.versionIndex = 31;
    release.url = url.toStdString();
    // Empty by default, a value the window does not compare with the download.
    release.fileMd5Hash = md5;
    release.changeLog = "Fixes";
    return release;
}

app::AppUpdateInfo offer(const app::ReleaseDetails& current, const app::ReleaseDetails& manual = {})
{
    app::AppUpdateInfo info;
    // The version index sent is 30, while releaseOf offers 31.
    info.versionIndex = 30;
    info.currentApp = current;
    info.currentUserManual = manual;
    return info;
}

std::string md5Of(const std::string& data)
{
    // Lower-case hex; upper turns it into upper case for the digest cases.
    return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5).toHex().toStdString();
}

std::string upper(const std::string& text)
{
    return QByteArray::fromStdString(text).toUpper().toStdString();
}

/// The process id of our child running the download manager, or 0.
pid_t downloadManagerChild()
{
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        // The name in a stat line is in parentheses and may hold spaces or ')', so fields are
        // split only after the last ')'; rest[0] is then the state and rest[1] the parent pid.
        const int close = line.lastIndexOf(')');
        const QStringList rest = line.mid(close + 2).split(' ');
        // The kernel keeps at most 15 characters of a process name, so the match is on that cut
        // form, and only children of this test process count.
        if (line.contains("(QuarnDownloadMa") && rest.size() > 1 && rest[1].toInt() == getpid())
            return entry.toInt();
    }
    return 0;
}

// Each test starts from PageTest's private settings and empty machine, with its own server, dialog
// script and desktop recorder.
class UpdateWindowTest : public PageTest {
protected:
    /// Starts a download of `type` into savePath and waits until the window has judged it.
    void download(WindowUpdate& window, const QString& savePath, const char* buttonName = "download")
    {
        // The path is scripted before the click, because the click opens the save dialog at once.
        script.file(savePath);
        window.findChild<QPushButton*>(buttonName)->click();
        // isDownloading is false once the download has succeeded, failed, or never started.
        ASSERT_TRUE(waitUntil([&] { return !window.isDownloading(); }, "the window judging its download", 30000));
    }

    QString button(WindowUpdate& window, const char* name = "download")
    {
        return window.findChild<QPushButton*>(name)->text();
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        // A missing or unreadable file gives an empty array, so comparing with empty also covers
        // absence.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    LoopbackHttp server;
    DialogScript script;
    // The recorder collects the paths the window asks the desktop to show.
    DesktopRecorder desktop;
};

} // namespace

TEST_F(UpdateWindowTest, ShowsTheOfferAsPlainText)
{
    app::ReleaseDetails current = releaseOf("http://x/a.deb", "a.deb");
    current.description = std::string(101, 'd');
    current.changeLog = "<b>not bold</b>";
    current.versionString = "<i>3.1</i>";
    WindowUpdate window(offer(current));
    EXPECT_EQ(window.windowTitle(), "Update Available");
    // The markup in the version string stays literal because the labels use plain text; the
    // current version shown is not part of the offer.
    EXPECT_EQ(window.findChild<QLabel*>("version")->text(), "<i>3.1</i> (Current is 3.0.0.4)");
    EXPECT_EQ(window.findChild<QLabel*>("description")->text(), QString(100, 'd') + "...");
    EXPECT_EQ(window.findChild<QLabel*>("size")->text(), "1.50 KB");
    EXPECT_EQ(window.findChild<QTextEdit*>("changeLog")->toPlainText(), "<b>not bold</b>");
    for (const char* name : {"version", "description", "size"})
        EXPECT_EQ(window.findChild<QLabel*>(name)->textFormat(), Qt::PlainText) << name;
    EXPECT_EQ(window.minimumSize(), QSize(400, 350));
    EXPECT_EQ(window.maximumSize(), QSize(400, 350));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowContextHelpButtonHint);
}

TEST_F(UpdateWindowTest, TheManualButtonNeedsAnAvailableManualWithAUrl)
{
    struct Case {
        bool available;
        const char* url;
        bool shown;
    } cases[] = {{true, "http://x/m.pdf", true}, {true, "", false}, {false, "http://x/m.pdf", false}};
    // The manual button shows only for an available manual with a non-empty URL.
    for (const Case& c : cases) {
        app::ReleaseDetails manual = releaseOf(c.url, "m.pdf");
        manual.available = c.available;
        WindowUpdate window(offer(releaseOf("http://x/a.deb", "a.deb"), manual));
        EXPECT_EQ(!window.findChild<QPushButton*>("manual")->isHidden(), c.shown) << c.available << " " << c.url;
    }
}

TEST_F(UpdateWindowTest, AnInstallerDownloadLandsAndItsFolderIsShown)
{
    server.route("/source.deb", {"200 OK", "installer bytes"});
    // The service names the file with a parent-directory prefix, yet the dialog proposes only its
    // last component in the downloads folder; the MD5 matches the served body.
    WindowUpdate window(offer(releaseOf(server.url("/source.deb"), "../Drevik-3.1.deb", md5Of("installer bytes"))));
    const QString savePath = workDir.filePath("saved/Drevik-3.1.deb");
    // The save path lies in a subfolder, which must exist before the download.
    QDir(workDir.path()).mkdir("saved");
    download(window, savePath);

    ASSERT_EQ(script.files.size(), 1u);
    EXPECT_EQ(script.files[0].caption, "Save Installer");
    EXPECT_EQ(script.files[0].dir,
              QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/Drevik-3.1.deb");
    EXPECT_EQ(script.files[0].filter, "*.deb");
    EXPECT_EQ(button(window), "App Downloaded");
    EXPECT_FALSE(window.findChild<QPushButton*>("download")->isEnabled());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(contents(savePath), "installer bytes");
    // The desktop is asked to show the saved file itself, with native separators.
    EXPECT_EQ(desktop.folders, QStringList{QDir::toNativeSeparators(savePath)});
    EXPECT_TRUE(script.boxes.empty());
    // Nothing but the file is left in its folder.
    EXPECT_EQ(QDir(workDir.filePath("saved")).entryList(QDir::Files | QDir::Hidden), QStringList{"Drevik-3.1.deb"});
}

TEST_F(UpdateWindowTest, AnHttpDownloadOfTheManualLands)
{
    // A 200000-byte manual; downloading it leaves the app button enabled and unchanged.
    const std::string body(200000, 'm');
    server.route("/manual.pdf", {"200 OK", body});
    WindowUpdate window(offer(releaseOf("http://x/a.deb", "a.deb"),
                              releaseOf(server.url("/manual.pdf"), "Drevik Manual.pdf", md5Of(body))));
    const QString savePath = workDir.filePath("Drevik Manual.pdf");
    download(window, savePath, "manual");
    EXPECT_EQ(script.files[0].caption, "Save User Manual");
    EXPECT_EQ(button(window, "manual"), "Manual Downloaded");
    EXPECT_EQ(button(window, "download"), "Download App");
    EXPECT_TRUE(window.findChild<QPushButton*>("download")->isEnabled());
    EXPECT_EQ(contents(savePath).toStdString(), body);
    EXPECT_EQ(desktop.folders.size(), 1);
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(UpdateWindowTest, FailedDownloadsLeaveNoFileShownAsDownloaded)
{
    const std::string body(50000, 'a');
    server.route("/ok.deb", {"200 OK", body});
    // Sends 1000 of 50000 bytes under a header that announces all 50000, then closes.
    server.route("/cut.deb", {"200 OK", body, "application/octet-stream", 1000});
    server.route("/error.deb", {"500 Internal Server Error", "oops"});
    const QString localFile = workDir.filePath("private.txt");
    QFile local(localFile);
    // A file of the user's own, used to check that a file URL pointing at it is not copied to the
    // save path.
    ASSERT_TRUE(local.open(QIODevice::WriteOnly) && local.write("private") == 7);
    local.close();
    struct Case {
        const char* what;
        QString url;
        std::string md5;
        bool staleFile;
    } cases[] = {
        {"404", server.url("/missing.deb"), "", false},
        {"truncated body", server.url("/cut.deb"), "", false},
        {"server error", server.url("/error.deb"), "", false},
        {"MD5 mismatch", server.url("/ok.deb"), md5Of("something else"), false},
        {"stale file and 404", server.url("/missing.deb"), "", true},
        {"file location refused, over a stale file", QUrl::fromLocalFile(workDir.filePath("nothing.deb")).toString(), "", true},
        {"local file of the user", QUrl::fromLocalFile(localFile).toString(), "", false},
        {"URL that looks like an option", "-h", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString savePath = workDir.filePath("Drevik.deb");
        // A file left at the save path from before must be gone after the failed download as well.
        if (c.staleFile) {
            QFile stale(savePath);
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
            stale.write("an earlier download");
        }
        WindowUpdate window(offer(releaseOf(c.url, "Drevik.deb", c.md5)));
        // Each case expects exactly one failure box; the scripted Ok answers it.
        script.press(QMessageBox::Ok);
        download(window, savePath);
        EXPECT_EQ(button(window), "Download Failed");
        EXPECT_FALSE(window.findChild<QPushButton*>("download")->isEnabled());
        EXPECT_TRUE(window.isEnabled());
        EXPECT_FALSE(QFileInfo::exists(savePath));
        // desktop.folders is never cleared in this loop, so every case must add no folder at all.
        EXPECT_TRUE(desktop.folders.isEmpty());
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].title, "Download Failed");
        EXPECT_EQ(script.boxes[0].text, "Drevik failed to download the file. Try again later.");
        EXPECT_EQ(script.boxes[0].icon, QMessageBox::Critical);
        // Cleared so that the next case counts only its own box.
        script.boxes.clear();
    }
}

TEST_F(UpdateWindowTest, OnlyAHexMd5IsComparedWithTheDownload)
{
    const std::string body = "installer bytes";
    server.route("/ok.deb", {"200 OK", body});
    const std::string sha1 =
        QCryptographicHash::hash(QByteArray::fromStdString(body), QCryptographicHash::Sha1).toHex().toStdString();
    struct Case {
        const char* what;
        std::string field;
        bool lands;
    } const cases[] = {
        {"placeholder text", "not available", true},
        {"40-digit digest", sha1, true},
        {"32 characters, one not hex", std::string(31, 'a') + "g", true},
        {"empty", "", true},
        {"blanks around the right digest in upper case", " \t" + upper(md5Of(body)) + " \n", true},
        {"wrong well-formed digest", md5Of("something else"), false},
        {"blanks around a wrong digest in upper case", " " + upper(md5Of("something else")) + "\t", false},
    };
    // A digest field is compared only when, after trimming blanks, it is 32 hex digits in either
    // case; anything else lets the download land unchecked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString savePath = workDir.filePath("Drevik.deb");
        WindowUpdate window(offer(releaseOf(server.url("/ok.deb"), "Drevik.deb", c.field)));
        // Only a failing case opens a box, so only then is Ok scripted.
        if (!c.lands)
            script.press(QMessageBox::Ok);
        download(window, savePath);
        EXPECT_EQ(button(window), QString(c.lands ? "App Downloaded" : "Download Failed"));
        EXPECT_EQ(contents(savePath).toStdString(), c.lands ? body : "");
        EXPECT_EQ(QFileInfo::exists(savePath), c.lands);
        EXPECT_EQ(desktop.folders.size(), c.lands ? 1 : 0);
        EXPECT_EQ(script.boxes.size(), c.lands ? 0u : 1u);
        // Both records are cleared so each case counts only its own.
        desktop.folders.clear();
        script.boxes.clear();
    }
}

TEST_F(UpdateWindowTest, AFileThatCannotBeRemovedFailsBeforeTheDownload)
{
    server.route("/ok.deb", {"200 OK", "data"});
    const QString savePath = workDir.filePath("Drevik.deb");
    // A non-empty directory at the save path cannot be removed as a file, so the window fails
    // before sending any request.
    ASSERT_TRUE(QDir(workDir.path()).mkpath("Drevik.deb/inside"));
    WindowUpdate window(offer(releaseOf(server.url("/ok.deb"), "Drevik.deb")));
    script.press(QMessageBox::Ok);
    download(window, savePath);
    EXPECT_EQ(button(window), "Download Failed");
    EXPECT_TRUE(server.requestLines().empty());
    EXPECT_TRUE(desktop.folders.isEmpty());
    EXPECT_EQ(script.boxes.size(), 1u);
}

TEST_F(UpdateWindowTest, ACrashOfTheDownloadManagerIsOneFailure)
{
    server.route("/slow.deb", {"200 OK", "data"});
    // The held server keeps the download running while the window is examined and its helper
    // process is killed.
    server.hold();
    WindowUpdate window(offer(releaseOf(server.url("/slow.deb"), "Drevik.deb")));
    const QString savePath = workDir.filePath("Drevik.deb");
    script.file(savePath);
    script.press(QMessageBox::Ok);
    window.findChild<QPushButton*>("download")->click();
    ASSERT_TRUE(window.isDownloading());
    EXPECT_EQ(button(window), "Downloading...");
    EXPECT_FALSE(window.isEnabled());

    // While it runs the window stays open.
    EXPECT_FALSE(window.close());
    window.reject();
    EXPECT_EQ(window.result(), 0);

    // Once the request is recorded the helper has connected, so it is running and can be found and
    // killed.
    ASSERT_TRUE(waitUntil([&] { return !server.requestLines().empty(); }, "the download's request at the server",
                          30000));
    pid_t child = downloadManagerChild();
    ASSERT_NE(child, 0);
    ::kill(child, SIGSEGV);
    // A killed helper must end the download as one failure, with one box and no file or folder
    // left.
    ASSERT_TRUE(waitUntil([&] { return !window.isDownloading(); }, "the window seeing its download manager die",
                          30000));
    // Released only now, so the held worker's reply cannot complete the download first.
    server.release();
    EXPECT_EQ(button(window), "Download Failed");
    EXPECT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.unanswered, 0);
    EXPECT_FALSE(QFileInfo::exists(savePath));
    EXPECT_TRUE(desktop.folders.isEmpty());
}

TEST_F(UpdateWindowTest, CancellingTheSaveDialogChangesNothing)
{
    server.route("/ok.deb", {"200 OK", "data"});
    WindowUpdate window(offer(releaseOf(server.url("/ok.deb"), "Drevik.deb")));
    // An empty path stands for a cancelled dialog; no request is sent and the button stays as it
    // was.
    script.file(QString());
    window.findChild<QPushButton*>("download")->click();
    EXPECT_FALSE(window.isDownloading());
    EXPECT_EQ(button(window), "Download App");
    EXPECT_TRUE(window.findChild<QPushButton*>("download")->isEnabled());
    EXPECT_TRUE(server.requestLines().empty());
}
