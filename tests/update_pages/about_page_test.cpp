// The About page against an app-update service on 127.0.0.1.
#include "WidgetAbout.h"
#include "WindowUpdate.h"

#include "page_test_util.h"

#include <DesktopRecorder.h>
#include <DialogScript.h>
#include <Settings.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

const char kPath[] = "/downloads/app_check_update.php";
const char kMailKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail";

// Lifts the page's protected update state into public view for the tests and finds widgets by
// object name; text() reads the label's text directly, so the label name passed in must exist on
// the page.
struct AboutPage : WidgetAbout {
    using WidgetAbout::appUpdateInfo;
    using WidgetAbout::appUpdateSoap;
    using WidgetAbout::checkCount;
    QPushButton* button(const char* name) const { return findChild<QPushButton*>(name); }
    QString text(const char* label) const { return findChild<QLabel*>(label)->text(); }
};

/// Closes every update window that comes up, noting what it showed.
class UpdateWindowCatcher {
public:
    // Polls the top-level widgets every 5 ms while the page's check runs. Each visible
    // WindowUpdate has its version label noted and is then rejected, so no update window is left
    // for the test to close.
    UpdateWindowCatcher()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<WindowUpdate*>(widget);
                // Only visible windows are taken, so a window that has already been rejected is
                // not noted again on a later tick.
                if (window && window->isVisible()) {
                    versions.append(window->findChild<QLabel*>("version")->text());
                    window->reject();
                }
            }
        });
        timer_.start(5);
    }
    QStringList versions;

private:
    QTimer timer_;
};

// Wall-clock milliseconds since the epoch, the unit that settingLastAppCheck and
// setSettingLastAppCheck work in.
quint64 nowMs()
{
    return static_cast<quint64>(QDateTime::currentMSecsSinceEpoch());
}

/// Notes whether the worker of the page's check in flight has been deleted once the check has ended.
// Counts the deletion of the check's worker. It starts watching when the busy dialog is shown: the worker
// exists by then, and it cannot be released before the dialog's loop runs, so no deletion goes unseen.
class WorkerWatch : public QObject {
public:
    // The filter is installed on the whole application, so it sees the Show event of the busy
    // dialog, whatever that dialog's parent is.
    explicit WorkerWatch(AboutPage& page) : page_(page) { qApp->installEventFilter(this); }
    ~WorkerWatch() override { qApp->removeEventFilter(this); }
    int deleted = 0;

protected:
    // watched_ makes the first Show seen while appUpdateSoap is set the only one that connects.
    // That means deleted counts the destruction of that single worker, so it never goes above 1
    // per watch.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && page_.appUpdateSoap && !watched_) {
            watched_ = true;
            QObject::connect(page_.appUpdateSoap, &QObject::destroyed, this, [this] { ++deleted; });
        }
        // Events are only observed, never consumed.
        return QObject::eventFilter(object, event);
    }

private:
    AboutPage& page_;
    bool watched_ = false;
};

// Every test gets a loopback server, a script that answers message boxes in order, and a recorder
// of the URLs handed to the desktop.
class AboutPageTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // The endpoint setting points the page's update checks at the loopback route, so no check
        // leaves the machine.
        setSetting("endpoints/appUpdateService", server.url(kPath));
        // Turns off the question asked before a check, so a click goes straight to the request.
        // DecliningTheQuestionNeitherCountsNorStores turns it back on.
        setSetting("warn/check", false);
    }

    // Replaces the route's reply, so it is called before the click or call that makes the request.
    void answer(const std::string& reply) { server.route(kPath, {"200 OK", reply, "text/xml; charset=utf-8"}); }

    LoopbackHttp server;
    DialogScript script;
    DesktopRecorder desktop;
};

} // namespace

TEST_F(AboutPageTest, NamesTheProgramAndTheMakersAddresses)
{
    AboutPage page;
    EXPECT_EQ(page.text("title"), "About");
    EXPECT_EQ(page.text("app"), "<b>Drevik</b>");
    EXPECT_EQ(page.text("version"), "3.0.0.4");
    EXPECT_EQ(page.button("buttonQuarn")->text(), "www.quarn.example");
    EXPECT_EQ(page.button("buttonSales")->text(), "sales@quarn.example");
    EXPECT_EQ(page.button("buttonSupport")->text(), "support@quarn.example");
}

TEST_F(AboutPageTest, ANewerReleaseOpensTheUpdateWindow)
{
    // By the expectations below, a release index of 31 against 30 counts as newer, and the page
    // keeps 31 as currentApp.versionIndex.
    answer(appUpdateReply(30, 31));
    AboutPage page;
    UpdateWindowCatcher catcher;
    WorkerWatch watch(page);
    const quint64 before = nowMs();
    page.button("buttonCheck")->click();
    // These hold as soon as click() returns: the whole check, including the release of its worker,
    // runs inside the click.
    EXPECT_EQ(watch.deleted, 1);
    EXPECT_EQ(catcher.versions, QStringList{"3.1.0.0 (Current is 3.0.0.4)"});
    EXPECT_TRUE(script.boxes.empty());
    // The last-check stamp is written at or after the moment just before the click.
    EXPECT_GE(settingLastAppCheck(), before);
    EXPECT_EQ(page.appUpdateSoap, nullptr);
    EXPECT_EQ(page.appUpdateInfo.currentApp.versionIndex, 31);
    EXPECT_EQ(page.checkCount, 1);
    // The request names the program and its version.
    const std::string request = server.requestBodies().back();
    EXPECT_NE(request.find(">667<"), std::string::npos) << request;
    EXPECT_NE(request.find(">3.0.0.4<"), std::string::npos) << request;
}

TEST_F(AboutPageTest, TheSameOrAnOlderReleaseSaysNoUpdates)
{
    // A release index equal to the current one and a lower one both lead to the same box.
    for (int releaseIndex : {30, 29}) {
        answer(appUpdateReply(30, releaseIndex));
        AboutPage page;
        UpdateWindowCatcher catcher;
        // Resetting the stamp to 0 lets the later check on the stamp prove that this pass wrote
        // it.
        setSettingLastAppCheck(0);
        script.press(QMessageBox::Ok);
        page.checkForUpdates(false); // the start-up check says it too
        EXPECT_TRUE(catcher.versions.isEmpty()) << releaseIndex;
        ASSERT_EQ(script.boxes.size(), 1u) << releaseIndex;
        EXPECT_EQ(script.boxes[0].title, "No updates available");
        EXPECT_EQ(script.boxes[0].text, "You are currently running the most recent version of Drevik.");
        EXPECT_EQ(script.boxes[0].icon, QMessageBox::Information);
        EXPECT_GT(settingLastAppCheck(), 0u);
        script.boxes.clear();
    }
}

TEST_F(AboutPageTest, AFailedCheckShowsTheBoxOnlyWhenAsked)
{
    // The last argument makes the reply a failed check. When checkForUpdates is called with false,
    // that failure is silent, while a click shows it.
    answer(appUpdateReply(30, 31, "http://x/Drevik.deb", false));
    AboutPage page;
    WorkerWatch watch(page);
    page.checkForUpdates(false);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(page.appUpdateSoap, nullptr);
    EXPECT_EQ(watch.deleted, 1);

    script.press(QMessageBox::Ok);
    page.button("buttonCheck")->click();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "App Update Check Failed");
    EXPECT_EQ(script.boxes[0].text, "Drevik failed to check for updates.");
    EXPECT_EQ(script.boxes[0].detailedText, "Update check failed.");
    EXPECT_EQ(script.boxes[0].parent, nullptr);
    EXPECT_EQ(page.appUpdateSoap, nullptr);
    EXPECT_EQ(page.checkCount, 2);
}

TEST_F(AboutPageTest, TheFourthCheckWithinAnHourIsRefused)
{
    answer(appUpdateReply(30, 30));
    AboutPage page;
    for (int i = 0; i < 3; ++i) {
        script.press(QMessageBox::Ok);
        page.button("buttonCheck")->click();
    }
    // Each of the first three checks reaches the server, and the fourth is refused with no request
    // made.
    ASSERT_EQ(server.requestLines().size(), 3u);
    script.press(QMessageBox::Ok);
    page.button("buttonCheck")->click();
    ASSERT_EQ(script.boxes.size(), 4u);
    EXPECT_EQ(script.boxes[3].title, "Too many requests");
    EXPECT_EQ(script.boxes[3].text, "Please wait 60 minutes before checking for updates.");
    EXPECT_EQ(server.requestLines().size(), 3u);

    // An hour later the counter starts again.
    setSettingLastAppCheck(nowMs() - 3600001);
    script.press(QMessageBox::Ok);
    page.button("buttonCheck")->click();
    EXPECT_EQ(server.requestLines().size(), 4u);
    EXPECT_EQ(page.checkCount, 1);
    // Zero unanswered presses means every queued answer was used by a box.
    EXPECT_EQ(script.unanswered, 0);
}

TEST_F(AboutPageTest, DecliningTheQuestionNeitherCountsNorStores)
{
    // With the question back on, a No answer ends the click before any request, any count or any
    // stored stamp.
    setSetting("warn/check", true);
    answer(appUpdateReply(30, 30));
    AboutPage page;
    script.press(QMessageBox::No);
    page.button("buttonCheck")->click();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Check for updates?");
    EXPECT_EQ(script.boxes[0].text,
              "Checking for updates to Drevik requires connecting to Quarn's servers. Would you like to continue?");
    EXPECT_EQ(page.checkCount, 0);
    EXPECT_EQ(settingLastAppCheck(), 0u);
    EXPECT_TRUE(server.requestLines().empty());
}

TEST_F(AboutPageTest, WebLinksAskFirstWhenTheSettingSaysSo)
{
    AboutPage page;
    // Answers are used in the order boxes appear: Yes for the product page and No for the next
    // link, so only one URL opens.
    script.press(QMessageBox::Yes).press(QMessageBox::No);
    page.button("buttonProductPage")->click();
    page.button("buttonQuarn")->click();
    ASSERT_EQ(desktop.urls.size(), 1u);
    EXPECT_EQ(desktop.urls[0].toString(), "http://www.quarn.example/drevik/");
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[0].title, "External Link");
    EXPECT_EQ(script.boxes[0].text, "This will open the link in your default web browser. Would you like to continue?");

    // With link warnings off, a web link opens without a box, so the box count stays at 2.
    setSetting("warn/link", false);
    page.button("buttonQuarn")->click();
    ASSERT_EQ(desktop.urls.size(), 2u);
    EXPECT_EQ(desktop.urls[1].toString(), "http://www.quarn.example/");
    EXPECT_EQ(script.boxes.size(), 2u);
}

TEST_F(AboutPageTest, EmailLinksNeedAMailClient)
{
    AboutPage page;
    setSetting("warn/link", false);
    // With no mail key set, both email buttons open nothing and ask nothing, even with warnings
    // off.
    page.button("buttonSupport")->click();
    page.button("buttonSales")->click();
    EXPECT_TRUE(desktop.urls.empty());
    EXPECT_TRUE(script.boxes.empty());

    // Once the mail key has a value, the first email click opens directly. The second click, made
    // after warnings are turned back on, asks first and uses the queued Yes.
    setRegistry({{kMailKey, "Mailer"}});
    page.button("buttonSupport")->click();
    setSetting("warn/link", true);
    script.press(QMessageBox::Yes);
    page.button("buttonSales")->click();
    ASSERT_EQ(desktop.urls.size(), 2u);
    EXPECT_EQ(desktop.urls[0].toString(), "mailto:support@quarn.example");
    EXPECT_EQ(desktop.urls[1].toString(), "mailto:sales@quarn.example");
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].text,
              "This will open the link in your default email client. Would you like to continue?");
}

TEST_F(AboutPageTest, TheProductListOpensThePageBesideTheProgram)
{
    AboutPage page;
    // The first click is refused with No and opens nothing, and the second is allowed with Yes.
    script.press(QMessageBox::No).press(QMessageBox::Yes);
    page.button("buttonDeviceList")->click();
    EXPECT_TRUE(desktop.urls.empty());
    page.button("buttonDeviceList")->click();
    ASSERT_EQ(desktop.urls.size(), 1u);
    EXPECT_EQ(desktop.urls[0], QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/SupportedProducts.html"));
    // The product list must sit as a real file beside the test executable, not just as a URL that
    // resolves.
    EXPECT_TRUE(QFileInfo(desktop.urls[0].toLocalFile()).isFile());
}
