/*
 * Drives AppUpdateSoap against a CannedServer that answers with a prepared SOAP 1.1 envelope. Each
 * test checks the exact request it posts, how it reads the reply into app::AppUpdateInfo, or which
 * signal it emits. element, release and appReply compose the reply from XML text. askForUpdates
 * runs one check on a fresh AppUpdateSoap and returns the recorded signal text with a copy of the
 * stored info. Every failing or unusable answer must leave that info cleared, which expectCleared
 * checks member by member, and the last test runs the check on its own thread, started by
 * QThread::started and stopped by either outcome signal.
 */
#include "AppUpdateSoap.h"

#include "soap_test_util.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

const char kPath[] = "/downloads/app_check_update.php";
const char kContext[] = "AppUpdateSoap::checkForUpdates";

// The value goes in unescaped, so it may itself be markup; nested members are built by passing one
// element's text into another.
std::string element(const char* name, const std::string& value)
{
    return std::string("<") + name + ">" + value + "</" + name + ">";
}

/// A reply as a document/literal service writes it, around the members of its response part.
std::string appReply(const std::string& members, const std::string& responseElement = "ns1:GetAppUpdateInfoResponse",
                     const std::string& ns = "urn:AppUpdate")
{
    // The text before the first colon becomes the declared prefix, so "q:GetAppUpdateInfoResponse"
    // declares xmlns:q; without a colon, find returns npos and substr takes the whole name.
    const std::string prefix = responseElement.substr(0, responseElement.find(':'));
    return soap11Envelope("<" + responseElement + " xmlns:" + prefix + "=\"" + ns + "\"><response>" + members +
                          "</response></" + responseElement + ">");
}

// An empty available or url leaves that member out entirely, which the missing-member cases rely
// on; versionIndex defaults to 31, one above the 30 the replies put at the top level.
std::string release(const std::string& available, const std::string& url, int versionIndex = 31)
{
    std::string members;
    if (!available.empty())
        members += element("available", available);
    members += element("fileName", "Drevik3.deb") + element("fileSize", "123456") + element("fileType", "installer") +
               element("fileMd5Hash", "9a8b7c6d") + element("description", "Release") +
               element("versionString", "3.1.0.0") + element("versionIndex", std::to_string(versionIndex));
    if (!url.empty())
        members += element("url", url);
    return members + element("uploadTimestamp", "1700000000") + element("changeLog", "Fixes");
}

// One check's outcome: the text SignalRecorder gathered and the info read after the call.
struct Check {
    QString emitted;
    app::AppUpdateInfo info;
};

// The results are read as soon as checkForUpdates returns, so the whole exchange completes inside
// that call. A new AppUpdateSoap per call keeps cases that share one server apart, and setReply
// replaces the canned answer each time.
Check askForUpdates(CannedServer& server, const std::string& reply)
{
    server.setReply(reply);
    AppUpdateSoap soap;
    soap.setEndpoint(server.url(kPath));
    SignalRecorder recorder(&soap);
    soap.checkForUpdates();
    return {recorder.emitted(), soap.appUpdateInfo()};
}

// Every member false, zero or empty; this is what a release the reply left out must look like, and
// also a release cleared after a failure.
void expectDefaultRelease(const app::ReleaseDetails& r)
{
    EXPECT_FALSE(r.available);
    EXPECT_TRUE(r.fileName.empty());
    EXPECT_EQ(r.fileSize, 0);
    EXPECT_TRUE(r.fileType.empty());
    EXPECT_TRUE(r.fileMd5Hash.empty());
    EXPECT_TRUE(r.description.empty());
    EXPECT_TRUE(r.versionString.empty());
    EXPECT_EQ(r.versionIndex, 0);
    EXPECT_TRUE(r.url.empty());
    EXPECT_EQ(r.uploadTimestamp, 0);
    EXPECT_TRUE(r.changeLog.empty());
}

void expectCleared(const app::AppUpdateInfo& info)
{
    EXPECT_EQ(info.versionIndex, 0);
    expectDefaultRelease(info.currentApp);
    expectDefaultRelease(info.currentUserManual);
}

TEST(AppUpdateSoapRequest, GoesOutByteForByte)
{
    CannedServer server;
    // Any valid reply will do; only the outgoing request is examined.
    server.setReply(appReply(element("versionIndex", "30") + element("currentApp", release("true", "http://u"))));
    AppUpdateSoap soap;
    soap.setEndpoint(server.url(kPath));
    soap.checkForUpdates();

    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns1=\"urn:AppUpdate\">"
        "<SOAP-ENV:Body><ns1:GetAppUpdateInfo>"
        "<appId xsi:type=\"xsd:int\">667</appId>"
        "<versionString xsi:type=\"xsd:string\">3.0.0.4</versionString>"
        "</ns1:GetAppUpdateInfo></SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // expectedHttpPost wraps the body in the full HTTP POST for this path and port, so the headers
    // are compared too.
    EXPECT_EQ(requests[0], expectedHttpPost(kPath, server.port(), body));
    EXPECT_EQ(requests[0].find("SOAPAction"), std::string::npos);
    EXPECT_EQ(requests[0].find("encodingStyle"), std::string::npos);
}

// A reply is usable only when currentApp is present, available reads true or 1 and url is present
// and non-empty; versionIndex and the user manual do not decide it. Usable replies emit finished,
// and every other case emits the generic failure and clears the info, versionIndex included.
TEST(AppUpdateSoapCheck, JudgesTheCurrentRelease)
{
    const std::string manual = element("currentUserManual", release("true", "http://m/manual.pdf", 5));
    struct Case {
        const char* name;
        std::string members;
        bool usable;
    } cases[] = {
        {"newer release", element("versionIndex", "30") + element("currentApp", release("true", "http://u")) + manual,
         true},
        {"no newer release", element("versionIndex", "31") + element("currentApp", release("true", "http://u")) + manual,
         true},
        {"available written as 1", element("versionIndex", "30") + element("currentApp", release("1", "http://u")),
         true},
        {"no user manual", element("versionIndex", "30") + element("currentApp", release("true", "http://u")), true},
        {"manual not available",
         element("versionIndex", "30") + element("currentApp", release("true", "http://u")) +
             element("currentUserManual", release("false", "")),
         true},
        {"empty url",
         element("versionIndex", "30") + element("currentApp", release("true", "") + element("url", "")) + manual,
         false},
        {"no url", element("versionIndex", "30") + element("currentApp", release("true", "")) + manual, false},
        {"not available", element("versionIndex", "30") + element("currentApp", release("false", "http://u")) + manual,
         false},
        {"available written as 0", element("versionIndex", "30") + element("currentApp", release("0", "http://u")),
         false},
        {"availability missing", element("versionIndex", "30") + element("currentApp", release("", "http://u")), false},
        {"no current release", element("versionIndex", "30") + manual, false},
    };
    // One server serves all cases; askForUpdates swaps in each case's reply.
    CannedServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Check check = askForUpdates(server, appReply(c.members));
        if (c.usable) {
            EXPECT_EQ(check.emitted, "finished");
            EXPECT_TRUE(check.info.currentApp.available);
            EXPECT_EQ(check.info.currentApp.url, "http://u");
        } else {
            EXPECT_EQ(check.emitted, "error: Update check failed.");
            expectCleared(check.info);
        }
    }
}

// Every member is stored and the numbers parsed; description and changeLog keep their UTF-8 bytes,
// which the comparisons check after decoding them into QString.
TEST(AppUpdateSoapCheck, StoresEveryMemberWithItsTextsIntact)
{
    CannedServer server;
    Check check = askForUpdates(
        server,
        appReply(element("versionIndex", "30") +
                 element("currentApp",
                         element("available", "true") + element("fileName", "Drevik3-3.1.0.0.deb") +
                             element("fileSize", "123456") + element("fileType", "installer") +
                             element("fileMd5Hash", "9a8b7c6d5e4f30211203f4e5d6c7b8a9") +
                             element("description", "Ausgabe für Dock ü") + element("versionString", "3.1.0.0") +
                             element("versionIndex", "31") + element("url", "http://h/Drevik3-3.1.0.0.deb") +
                             element("uploadTimestamp", "1700000000") + element("changeLog", "ü – 日 é")) +
                 element("currentUserManual", release("true", "http://h/manual.pdf", 4))));
    ASSERT_EQ(check.emitted, "finished");
    // The top-level versionIndex, 30, is stored apart from the release's own, 31.
    EXPECT_EQ(check.info.versionIndex, 30);
    const app::ReleaseDetails& a = check.info.currentApp;
    EXPECT_TRUE(a.available);
    EXPECT_EQ(a.fileName, "Drevik3-3.1.0.0.deb");
    EXPECT_EQ(a.fileSize, 123456);
    EXPECT_EQ(a.fileType, "installer");
    EXPECT_EQ(a.fileMd5Hash, "9a8b7c6d5e4f30211203f4e5d6c7b8a9");
    EXPECT_EQ(QString::fromStdString(a.description), "Ausgabe für Dock ü");
    EXPECT_EQ(a.versionString, "3.1.0.0");
    EXPECT_EQ(a.versionIndex, 31);
    EXPECT_EQ(a.url, "http://h/Drevik3-3.1.0.0.deb");
    EXPECT_EQ(a.uploadTimestamp, 1700000000);
    EXPECT_EQ(QString::fromStdString(a.changeLog), "ü – 日 é");
    EXPECT_TRUE(check.info.currentUserManual.available);
    EXPECT_EQ(check.info.currentUserManual.url, "http://h/manual.pdf");
    EXPECT_EQ(check.info.currentUserManual.versionIndex, 4);
}

// Accepted shapes: another namespace prefix, any member order, unknown members with nested
// children, explicit xsi:type attributes, and missing members, which keep their defaults
// (versionIndex 0, empty fileName). None of these replies has currentUserManual, so it must stay
// default.
TEST(AppUpdateSoapCheck, ReadsRepliesOfOtherShapes)
{
    struct Case {
        const char* name;
        std::string reply;
        int versionIndex;
        const char* fileName;
    } cases[] = {
        {"another prefix for the namespace",
         appReply(element("versionIndex", "30") + element("currentApp", release("true", "http://u")),
                  "q:GetAppUpdateInfoResponse"),
         30, "Drevik3.deb"},
        {"members in another order",
         appReply(element("currentApp", element("url", "http://u") + element("changeLog", "c") +
                                            element("fileName", "Drevik3.deb") + element("available", "true")) +
                  element("versionIndex", "30")),
         30, "Drevik3.deb"},
        {"unknown members",
         appReply("<mirror><host>a</host><host>b</host></mirror>" + element("versionIndex", "30") +
                  element("currentApp", "<signature>s</signature>" + release("true", "http://u")) +
                  element("releaseNotes", "n")),
         30, "Drevik3.deb"},
        {"missing members", appReply(element("currentApp", element("available", "true") + element("url", "http://u"))),
         0, ""},
        {"typed members",
         appReply("<versionIndex xsi:type=\"xsd:int\">30</versionIndex>"
                  "<currentApp xsi:type=\"ns1:ReleaseDetails\"><available xsi:type=\"xsd:boolean\">true</available>"
                  "<url xsi:type=\"xsd:string\">http://u</url>"
                  "<fileName xsi:type=\"xsd:string\">Drevik3.deb</fileName></currentApp>"),
         30, "Drevik3.deb"},
    };
    CannedServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Check check = askForUpdates(server, c.reply);
        EXPECT_EQ(check.emitted, "finished");
        EXPECT_EQ(check.info.versionIndex, c.versionIndex);
        EXPECT_EQ(check.info.currentApp.fileName, c.fileName);
        EXPECT_EQ(check.info.currentApp.url, "http://u");
        expectDefaultRelease(check.info.currentUserManual);
    }
}

// Parse failures emit kContext followed by the parser's message and still clear the info. The two
// element mismatches name the element and end in (3); available written as yes and an int typed
// xsd:string give error #4; an envelope element inside the response gives error #3.
TEST(AppUpdateSoapCheck, UnreadableRepliesFailWithTheRuntimeCode)
{
    const std::string members = element("versionIndex", "30") + element("currentApp", release("true", "http://u"));
    struct Case {
        const char* name;
        std::string reply;
        QString emitted;
    } cases[] = {
        {"response in another namespace", appReply(members, "ns1:GetAppUpdateInfoResponse", "urn:Other"),
         QString("error: %1: Validation constraint violation: tag name or namespace mismatch in element "
                 "'ns1:GetAppUpdateInfoResponse' (3)")
             .arg(kContext)},
        {"response of another name", appReply(members, "ns1:GetAppUpdateInfoResult"),
         QString("error: %1: Validation constraint violation: tag name or namespace mismatch in element "
                 "'ns1:GetAppUpdateInfoResult' (3)")
             .arg(kContext)},
        {"available written as yes", appReply(element("currentApp", release("yes", "http://u"))),
         QString("error: %1: SOAP error #4").arg(kContext)},
        {"number typed as text",
         appReply("<versionIndex xsi:type=\"xsd:string\">30</versionIndex>" +
                  element("currentApp", release("true", "http://u"))),
         QString("error: %1: SOAP error #4").arg(kContext)},
        {"envelope element inside the response", appReply("<SOAP-ENV:Header/>" + members),
         QString("error: %1: SOAP error #3").arg(kContext)},
    };
    CannedServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Check check = askForUpdates(server, c.reply);
        EXPECT_EQ(check.emitted, c.emitted);
        expectCleared(check.info);
    }
}

// The first check fills the answer from a working server, so the failing second check has
// something to clear.
TEST(AppUpdateSoapCheck, FailedCheckClearsTheEarlierAnswer)
{
    CannedServer server;
    server.setReply(appReply(element("versionIndex", "30") + element("currentApp", release("true", "http://u"))));
    AppUpdateSoap soap;
    soap.setEndpoint(server.url(kPath));
    soap.checkForUpdates();
    ASSERT_EQ(soap.appUpdateInfo().currentApp.url, "http://u");

    // Refused before anything is sent, so nothing but the check itself can clear the answer.
    soap.setEndpoint(refusingUrl(kPath));
    // Attached only now, so the recorder sees just the second check's signal.
    SignalRecorder recorder(&soap);
    soap.checkForUpdates();
    // A refused connection has its own message, distinct from the generic update failure.
    EXPECT_EQ(recorder.emitted(), "error: Could not reach Quarn servers. Make sure you are connected to the internet.");
    expectCleared(soap.appUpdateInfo());
}

TEST(AppUpdateSoapThread, RunsWhenItsThreadStarts)
{
    CannedServer server;
    server.setReply(appReply(element("versionIndex", "30") + element("currentApp", release("true", "http://u"))));
    auto* thread = new QThread;
    auto* soap = new AppUpdateSoap;
    soap->setEndpoint(server.url(kPath));
    soap->moveToThread(thread);
    QObject::connect(thread, &QThread::started, soap, &AppUpdateSoap::checkForUpdates);
    QObject::connect(soap, &AppUpdateSoap::finished, thread, &QThread::quit);
    QObject::connect(soap, &AppUpdateSoap::error, thread, &QThread::quit);
    SignalRecorder recorder(soap);
    QSignalSpy finished(thread, &QThread::finished);
    thread->start();
    // QSignalSpy::wait runs an event loop, which the quit connection needs because the QThread
    // object lives in the test's thread; 20 seconds bounds a hung exchange.
    ASSERT_TRUE(finished.wait(20000));
    // wait returns once run has ended, so soap can be read and deleted without overlapping the
    // worker thread.
    thread->wait();
    EXPECT_EQ(recorder.emitted(), "finished");
    // Copied before soap is deleted; the checks read only the copy.
    const app::AppUpdateInfo copy = soap->appUpdateInfo();
    delete soap;
    delete thread;
    EXPECT_EQ(copy.versionIndex, 30);
    EXPECT_EQ(copy.currentApp.versionIndex, 31);
    EXPECT_EQ(copy.currentApp.url, "http://u");
}

} // namespace
