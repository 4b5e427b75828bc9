/*
 * Tests how FirmwareSoap and AppUpdateSoap turn SOAP faults, refused or broken connections and
 * silent peers into the text of their error signal, and where they take their endpoints from. Each
 * case runs against a loopback peer from soap_test_util. CannedServer replays one canned reply,
 * SilentServer and FullServer never answer, and refusingUrl names a port with no listener. The
 * wrappers are driven in one of two ways: directly through askFirmwarePreview and askAppUpdate,
 * which return what the object emitted, or on worker threads whose quit is wired to their ending
 * signals. The endpoint test writes user settings, which main points at a temporary directory.
 */
#include "AppUpdateSoap.h"
#include "FirmwareSoap.h"
#include "Settings.h"
#include "SoapFrame.h"

#include "soap_test_util.h"

#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

const char kFirmwarePath[] = "/services/soap.php";
const char kAppPath[] = "/downloads/app_check_update.php";
// Both wrappers emit this text, after "error: ", whenever no connection could be made, whether it
// was refused or timed out.
const char kUnreachable[] = "Could not reach Quarn servers. Make sure you are connected to the internet.";

/// One of the two wrappers, asked once against url.
struct Wrapper {
    const char* context;
    std::function<QString(const QString& url)> ask;
};

// Every fault case is asked of both wrappers, so both must report faults alike; context is the
// prefix that the expected message carries.
const Wrapper kWrappers[] = {
    {"FirmwareSoap::getCurrentFirmwarePreview", askFirmwarePreview},
    {"AppUpdateSoap::checkForUpdates", askAppUpdate},
};

// The fault string holds a non-ASCII letter, so each case also checks that the text comes back
// intact as UTF-8.
std::string soap11Fault(const std::string& prefix, const std::string& code)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + prefix + ":Envelope xmlns:" + prefix +
           "=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + prefix + ":Body><" + prefix +
           ":Fault><faultcode>" + code + "</faultcode><faultstring>Product unknown: ü</faultstring></" + prefix +
           ":Fault></" + prefix + ":Body></" + prefix + ":Envelope>";
}

// A SOAP 1.2 fault keeps its code in Code/Value and its text in Reason/Text, always under the env
// prefix here.
std::string soap12Fault(const std::string& code)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body><env:Fault>"
           "<env:Code><env:Value>" +
           code +
           "</env:Value></env:Code><env:Reason><env:Text xml:lang=\"en\">Product unknown: ü</env:Text>"
           "</env:Reason></env:Fault></env:Body></env:Envelope>";
}

// The table fixes soapErrorText's rule. Error 12 with a fault text gives the text alone, and
// "Connection refused" with 28 gives kUnreachable. Any other pair gives "context: fault (error)",
// and a null fault gives "context: SOAP error #error" for every number, even 12 and 28. The row
// with %1 and %2 checks that the fault text is never used as a format pattern.
TEST(SoapErrorText, FollowsTheFaultAndTheCode)
{
    struct Case {
        const char* fault;
        int error;
        const char* text;
    } cases[] = {
        {"Product unknown", 12, "Product unknown"},
        {"Connection refused", 28, kUnreachable},
        {"Product unknown", 2, "Ctx::slot: Product unknown (2)"},
        {"Bad request", 1, "Ctx::slot: Bad request (1)"},
        {"Validation constraint violation", 3, "Ctx::slot: Validation constraint violation (3)"},
        {"Unterbrochen: ü", -1, "Ctx::slot: Unterbrochen: ü (-1)"},
        {"Disk 100%1 full, %2 left", 2, "Ctx::slot: Disk 100%1 full, %2 left (2)"},
        {nullptr, -1, "Ctx::slot: SOAP error #-1"},
        {nullptr, 4, "Ctx::slot: SOAP error #4"},
        {nullptr, 12, "Ctx::slot: SOAP error #12"},
        {nullptr, 28, "Ctx::slot: SOAP error #28"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + (c.fault ? c.fault : " without fault text"));
        EXPECT_EQ(soapErrorText(c.fault, c.error, "Ctx::slot"), QString::fromUtf8(c.text));
    }
}

// A code is recognized by the namespace its prefix is bound to, not by the prefix itself. So
// "soap:Server" still gives 2, while a bare "Server" or an unknown local name leaves the fault
// text alone. For example, Server reaches the firmware wrapper as
// "FirmwareSoap::getCurrentFirmwarePreview: Product unknown: ü (2)".
TEST(SoapFaults, AreReportedByTheirCode)
{
    struct Case {
        const char* name;
        std::string reply;
        int code; // 0: the fault text alone
    } cases[] = {
        {"Server", soap11Fault("SOAP-ENV", "SOAP-ENV:Server"), 2},
        {"Client", soap11Fault("SOAP-ENV", "SOAP-ENV:Client"), 1},
        {"MustUnderstand", soap11Fault("SOAP-ENV", "SOAP-ENV:MustUnderstand"), 8},
        {"another code", soap11Fault("SOAP-ENV", "SOAP-ENV:NoSuchProduct"), 0},
        {"a code outside the envelope namespace", soap11Fault("SOAP-ENV", "Server"), 0},
        {"Server under another prefix", soap11Fault("soap", "soap:Server"), 2},
        {"Client under another prefix", soap11Fault("soap", "soap:Client"), 1},
        {"another code under another prefix", soap11Fault("soap", "soap:NoSuchProduct"), 0},
        {"SOAP 1.2 Receiver", soap12Fault("env:Receiver"), 2},
        {"SOAP 1.2 Sender", soap12Fault("env:Sender"), 1},
        {"SOAP 1.2 another code", soap12Fault("env:NoSuchProduct"), 0},
    };
    // One server serves every case; setReply replaces the reply before each, and its status 500 is
    // what a fault reply carries.
    CannedServer server;
    for (const Case& c : cases) {
        server.setReply(c.reply, "500 Internal Server Error");
        for (const Wrapper& w : kWrappers) {
            SCOPED_TRACE(std::string(c.name) + " / " + w.context);
            const QString fault = QString::fromUtf8("Product unknown: ü");
            const QString expected =
                c.code ? QString("%1: %2 (%3)").arg(w.context, fault).arg(c.code) : fault;
            // The path is "/" because CannedServer answers any request the same way, whatever its
            // path.
            EXPECT_EQ(w.ask(server.url("/")), "error: " + expected);
        }
    }
}

TEST(SoapFaults, RefusedConnectionMeansUnreachable)
{
    for (const Wrapper& w : kWrappers) {
        SCOPED_TRACE(w.context);
        // refusingUrl closes its listener at once, so the connect is refused rather than left
        // waiting.
        EXPECT_EQ(w.ask(refusingUrl("/")), QString("error: ") + kUnreachable);
    }
}

// HangUp shuts the server's side, waits for the first bytes, then resets. The 8 << 20 characters
// (8,388,608) keep the client sending while the reset arrives, so the test checks that the broken
// send ends in an error signal and does not end the process.
TEST(SoapFaults, PeerThatHangsUpDoesNotKillTheProcess)
{
    CannedServer server(CannedServer::Mode::HangUp);
    FirmwareSoap soap;
    soap.setEndpoint(server.url(kFirmwarePath));
    SignalRecorder recorder(&soap);
    // Far more than the socket buffers hold, so the client is still sending when the reset arrives.
    soap.getCurrentFirmwarePreview(QString(8 << 20, 'x'), 31, 2, "");
    // The broken send ends the exchange like a lost connection.
    EXPECT_EQ(recorder.emitted(), "error: FirmwareSoap::getCurrentFirmwarePreview: SOAP error #-1");
}

// SilentServer accepts nothing and answers nothing, so only the receive time-out can end the
// exchange. FullServer's queue is full, so only the connect time-out can. The workers are created
// with new because they move to their own threads, and they are deleted only after those threads
// have finished.
TEST(SoapTimeouts, SilentServersEndTheExchange)
{
    SilentServer silent;
    FullServer full;
    struct Case {
        QString url;
        QObject* worker;
        QString emitted;
        // Firmware cases call the preview slot unless a case names another, as the full-call case
        // does.
        const char* firmwareSlot = "getCurrentFirmwarePreview";
    };
    auto* firmwareSilent = new FirmwareSoap;
    auto* fullCallSilent = new FirmwareSoap;
    auto* appSilent = new AppUpdateSoap;
    auto* firmwareFull = new FirmwareSoap;
    auto* appFull = new AppUpdateSoap;
    firmwareSilent->setEndpoint(silent.url(kFirmwarePath));
    fullCallSilent->setEndpoint(silent.url(kFirmwarePath));
    appSilent->setEndpoint(silent.url(kAppPath));
    firmwareFull->setEndpoint(full.url(kFirmwarePath));
    appFull->setEndpoint(full.url(kAppPath));
    const Case cases[] = {
        // Connected, but no answer: the receive time-out ends it.
        {silent.url(kFirmwarePath), firmwareSilent, "error: FirmwareSoap::getCurrentFirmwarePreview: SOAP error #-1"},
        {silent.url(kAppPath), appSilent, "error: AppUpdateSoap::checkForUpdates: SOAP error #-1"},
        // The full call is bounded too: a worker thread that never ends cannot be released.
        {silent.url(kFirmwarePath), fullCallSilent, "error: FirmwareSoap::getCurrentFirmware: SOAP error #-1",
         "getCurrentFirmware"},
        // Never connected: the connect time-out ends it.
        {full.url(kFirmwarePath), firmwareFull, QString("error: ") + kUnreachable},
        {full.url(kAppPath), appFull, QString("error: ") + kUnreachable},
    };

    // All at once, each on its own thread as the pages run them.
    std::vector<std::unique_ptr<SignalRecorder>> recorders;
    std::vector<QThread*> threads;
    for (const Case& c : cases) {
        auto* thread = new QThread;
        c.worker->moveToThread(thread);
        // Each recorder is attached before its thread starts, so no emission can come before the
        // spies.
        recorders.push_back(std::make_unique<SignalRecorder>(c.worker));
        // The firmware slot is queued, so it runs on the worker thread once that thread's loop
        // starts. The app check starts from QThread::started instead. In both branches every
        // signal that ends an exchange quits the thread.
        if (auto* firmware = qobject_cast<FirmwareSoap*>(c.worker)) {
            QObject::connect(firmware, &FirmwareSoap::previewRetrieved, thread, &QThread::quit);
            QObject::connect(firmware, &FirmwareSoap::firmwareRetrieved, thread, &QThread::quit);
            QObject::connect(firmware, &FirmwareSoap::error, thread, &QThread::quit);
            thread->start();
            QMetaObject::invokeMethod(firmware, c.firmwareSlot, Qt::QueuedConnection,
                                      Q_ARG(QString, "Dock"), Q_ARG(int, 31), Q_ARG(int, 2),
                                      Q_ARG(QString, "1.00.0001"));
        } else {
            auto* app = qobject_cast<AppUpdateSoap*>(c.worker);
            QObject::connect(thread, &QThread::started, app, &AppUpdateSoap::checkForUpdates);
            QObject::connect(app, &AppUpdateSoap::finished, thread, &QThread::quit);
            QObject::connect(app, &AppUpdateSoap::error, thread, &QThread::quit);
            thread->start();
        }
        threads.push_back(thread);
    }
    // The quit reaches each thread through this thread's event loop, as it does through the GUI's.
    const bool allEnded = runEventsUntil([&] {
        return std::none_of(threads.begin(), threads.end(), [](QThread* t) { return t->isRunning(); });
    });
    // All threads must have stopped before any recorder is read or any worker or thread is
    // deleted.
    ASSERT_TRUE(allEnded) << "an exchange outlived its time-outs";
    for (size_t i = 0; i < threads.size(); ++i) {
        SCOPED_TRACE(cases[i].url.toStdString());
        // cases, recorders and threads were filled in the same loop, so index i refers to one
        // exchange in all three.
        EXPECT_EQ(recorders[i]->emitted(), cases[i].emitted);
    }
    // The spies go before the objects they watch.
    recorders.clear();
    for (size_t i = 0; i < threads.size(); ++i) {
        delete cases[i].worker;
        delete threads[i];
    }
}

// The table is read up to its first null id, so the row after the five expected ones must have a
// null id.
TEST(SoapNamespaces, DefaultTableIsTheFirmwareServices)
{
    const struct {
        const char* id;
        const char* ns;
    } rows[] = {
        {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/"},
        {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/"},
        {"xsi", "http://www.w3.org/2001/XMLSchema-instance"},
        {"xsd", "http://www.w3.org/2001/XMLSchema"},
        {"ns", "urn:Firmware"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].id);
        ASSERT_NE(namespaces[i].id, nullptr);
        EXPECT_STREQ(namespaces[i].id, rows[i].id);
        EXPECT_STREQ(namespaces[i].ns, rows[i].ns);
    }
    EXPECT_EQ(namespaces[std::size(rows)].id, nullptr);

    // Every new context starts with it, before a proxy installs its own.
    struct soap* context = soap_new();
    // soap_new must hand every new context this same table, checked here by pointer equality.
    EXPECT_EQ(context->namespaces, namespaces);
    soap_free(context);
}

TEST(SoapEndpoints, ComeFromTheSettingsWithBuiltInDefaults)
{
    {
        // Removing the endpoints group makes both wrappers fall back to their built-in defaults.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quarn", "Drevik");
        settings.remove("endpoints");
    }
    EXPECT_EQ(FirmwareSoap().endpoint(), "http://updates.quarn.example/services/soap.php");
    EXPECT_EQ(AppUpdateSoap().endpoint(), "http://updates.quarn.example/downloads/app_check_update.php");

    CannedServer server;
    server.setReply(soap11Fault("SOAP-ENV", "SOAP-ENV:Server"), "500 Internal Server Error");
    {
        // Each QSettings lives only inside braces, so its changes are written before the wrappers
        // read their endpoints.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quarn", "Drevik");
        settings.setValue("endpoints/firmwareService", server.url(kFirmwarePath));
        settings.setValue("endpoints/appUpdateService", server.url(kAppPath));
    }
    FirmwareSoap firmware;
    firmware.getCurrentFirmwarePreview("Dock", 31, 2);
    AppUpdateSoap app;
    app.checkForUpdates();
    const auto requests = server.requests();
    // Each call makes one request, so the order of the two requests matches the order of the
    // calls.
    ASSERT_EQ(requests.size(), 2u);
    // rfind(prefix, 0) == 0 tests that the request starts with this request line, so the wrapper
    // posted to the path taken from the settings.
    EXPECT_EQ(requests[0].rfind("POST /services/soap.php HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(requests[1].rfind("POST /downloads/app_check_update.php HTTP/1.1\r\n", 0), 0u);

    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quarn", "Drevik");
    // The endpoints group is removed again so that later tests see the defaults.
    settings.remove("endpoints");
}

} // namespace
