/*
 * Drives FirmwareSoap against a CannedServer for its two calls, the preview check and the full
 * download. The tests check the exact RPC-encoded request each call posts, how each reply is read
 * into FirmwarePreviewInfo or FirmwareInfo, and which signal is emitted. typed builds one
 * xsi-typed element, previewReply and fullReply wrap members in the matching response, and
 * askPreview runs one preview on a fresh FirmwareSoap. A failing or empty answer must leave the
 * stored info cleared. Both calls are also reached by name through QMetaObject::invokeMethod,
 * directly and queued to the object's own thread.
 */
#include "FirmwareSoap.h"

#include "soap_test_util.h"

#include <QMetaObject>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const char kPath[] = "/services/soap.php";
const char kPreviewContext[] = "FirmwareSoap::getCurrentFirmwarePreview";

// typed("size", "int", "7") gives <size xsi:type="xsd:int">7</size>; the value is not escaped.
std::string typed(const char* name, const char* type, const std::string& value)
{
    return std::string("<") + name + " xsi:type=\"xsd:" + type + "\">" + value + "</" + name + ">";
}

/// A preview reply as an RPC service writes it, around the members of its response part.
std::string previewReply(const std::string& members)
{
    // RPC style: the response element carries its own xsi:type, and the members inside are typed.
    return soap11Envelope("<ns1:GetCurrentFirmwarePreviewResponse xmlns:ns1=\"urn:Firmware\">"
                          "<response xsi:type=\"ns1:GetCurrentFirmwarePreviewResponse\">" +
                          members + "</response></ns1:GetCurrentFirmwarePreviewResponse>");
}

// size defaults to 4096, above zero, so the preview counts as found.
std::string previewMembers(const std::string& filename, const std::string& description, int size = 4096)
{
    return typed("description", "string", description) + typed("filename", "string", filename) +
           typed("date", "int", "20240315") + typed("size", "int", std::to_string(size)) +
           typed("changeLog", "string", "Fixes");
}

// size is computed from the length of data as text, so "QUJD" gives 4; usbVendorId is sent as text
// inside the config element.
std::string fullReply(const std::string& data, const std::string& usbVendorId,
                      const std::string& filename = "FW_1.05.0001.bin")
{
    return soap11Envelope(
        "<ns1:GetCurrentFirmwareResponse xmlns:ns1=\"urn:Firmware\">"
        "<response xsi:type=\"ns1:GetCurrentFirmwareResponse\">" +
        typed("description", "string", "Full") + typed("filename", "string", filename) +
        typed("date", "int", "20240315") + typed("hash", "string", "0f1e2d3c") + typed("data", "string", data) +
        typed("size", "int", std::to_string(data.size())) +
        "<config xsi:type=\"ns1:ConfigInfo\">" + typed("manufacturer", "string", "Quarn") +
        typed("usbVendorId", "string", usbVendorId) + "</config></response></ns1:GetCurrentFirmwareResponse>");
}

// One preview's outcome: the recorded signal text and the info read after the call.
struct Preview {
    QString emitted;
    FirmwarePreviewInfo info;
};

/// Runs one preview check against server answering reply.
Preview askPreview(CannedServer& server, const std::string& reply)
{
    server.setReply(reply);
    FirmwareSoap soap;
    soap.setEndpoint(server.url(kPath));
    SignalRecorder recorder(&soap);
    // These fill productName, productId, oxChipType and currFwVersion of the request; the canned
    // reply does not depend on them.
    soap.getCurrentFirmwarePreview("Dock", 31, 2, "1.00.0001");
    return {recorder.emitted(), soap.previewInfo()};
}

// The cleared preview: texts empty, size and date zero.
void expectClearedPreview(const FirmwarePreviewInfo& info)
{
    EXPECT_TRUE(info.description.isEmpty());
    EXPECT_TRUE(info.version.isEmpty());
    EXPECT_EQ(info.size, 0);
    EXPECT_EQ(info.date, 0);
    EXPECT_TRUE(info.changeLog.isEmpty());
}

// The cleared full answer, config members included.
void expectClearedFirmware(const FirmwareInfo& info)
{
    EXPECT_TRUE(info.description.isEmpty());
    EXPECT_TRUE(info.filename.isEmpty());
    EXPECT_TRUE(info.version.isEmpty());
    EXPECT_EQ(info.date, 0);
    EXPECT_TRUE(info.hash.isEmpty());
    EXPECT_TRUE(info.data.isEmpty());
    EXPECT_EQ(info.size, 0);
    EXPECT_TRUE(info.config.manufacturer.isEmpty());
    EXPECT_TRUE(info.config.usbVendorId.isEmpty());
}

// Both calls post an RPC-encoded body, with encodingStyle on Body and the ns prefix, unlike the
// app update request. The second case calls the preview slot by name with only three arguments;
// that must still resolve, and currFwVersion then goes out as an empty self-closing element.
TEST(FirmwareSoapRequest, GoesOutByteForByte)
{
    const std::string parts = typed("productName", "string", "Dock ü™") + typed("productId", "int", "31") +
                              typed("oxChipType", "int", "2");
    const std::string envelopeStart =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns=\"urn:Firmware\">"
        "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
    const std::string envelopeEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";

    struct Case {
        const char* name;
        const char* slot;
        bool withVersion;
        std::string body;
    } cases[] = {
        {"preview", "getCurrentFirmwarePreview", true,
         envelopeStart + "<ns:GetCurrentFirmwarePreview>" + parts +
             typed("currFwVersion", "string", "1.05.0001") + "</ns:GetCurrentFirmwarePreview>" + envelopeEnd},
        {"preview without a version", "getCurrentFirmwarePreview", false,
         envelopeStart + "<ns:GetCurrentFirmwarePreview>" + parts +
             "<currFwVersion xsi:type=\"xsd:string\"/></ns:GetCurrentFirmwarePreview>" + envelopeEnd},
        {"full", "getCurrentFirmware", true,
         envelopeStart + "<ns:GetCurrentFirmware>" + parts + typed("currFwVersion", "string", "1.05.0001") +
             "</ns:GetCurrentFirmware>" + envelopeEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A server per case keeps requests() down to this case's single request.
        CannedServer server;
        // A preview reply serves all three cases, the full call too, since only the request is
        // compared.
        server.setReply(previewReply(previewMembers("FW_1.05.0001.bin", "")));
        FirmwareSoap soap;
        soap.setEndpoint(server.url(kPath));
        // By name, as the Firmware page invokes it.
        bool invoked = c.withVersion
            ? QMetaObject::invokeMethod(&soap, c.slot, Qt::DirectConnection, Q_ARG(QString, "Dock ü™"),
                                        Q_ARG(int, 31), Q_ARG(int, 2), Q_ARG(QString, "1.05.0001"))
            : QMetaObject::invokeMethod(&soap, c.slot, Qt::DirectConnection, Q_ARG(QString, "Dock ü™"),
                                        Q_ARG(int, 31), Q_ARG(int, 2));
        // With Qt::DirectConnection the slot runs before invokeMethod returns; invokeMethod gives
        // false when no slot matches the name and argument types.
        ASSERT_TRUE(invoked);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        // The product name, with ü and ™, must appear in the body as the same UTF-8 bytes the
        // expected text holds.
        EXPECT_EQ(requests[0], expectedHttpPost(kPath, server.port(), c.body));
        EXPECT_EQ(requests[0].find("SOAPAction"), std::string::npos);
    }
}

// The cases trace how the version is found. Separators become dots (fw_2_10_0003 gives 2.10.0003)
// and may be mixed, and the first group may be a letter or two digits. The filename wins over the
// description, and the description is used only when the filename holds no version. Groups of the
// wrong width (5, 001) give an empty version.
TEST(FirmwareSoapPreview, ExtractsTheVersion)
{
    struct Case {
        const char* filename;
        const char* description;
        const char* version;
    } cases[] = {
        {"FW_1.05.0001.bin", "", "1.05.0001"},
        {"fw_2_10_0003.bin", "", "2.10.0003"},
        {"firmware.bin", "Release 3.01.0200", "3.01.0200"},
        {"A_01_2345", "", "A.01.2345"},
        {"FW_10.02.0003.bin", "", "10.02.0003"},
        {"fw_1_05.0001.bin", "", "1.05.0001"},
        {"FW_1.05.0001.bin", "Release 3.01.0200", "1.05.0001"},
        {"FW_1.5.0001.bin", "Release 1.05.001", ""},
        {"firmware.bin", "latest", ""},
    };
    CannedServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename + std::string(" / ") + c.description);
        Preview preview = askPreview(server, previewReply(previewMembers(c.filename, c.description)));
        EXPECT_EQ(preview.emitted, "previewRetrieved");
        EXPECT_EQ(preview.info.version, c.version);
    }
}

// A size of zero or below emits the not-found error and clears the preview; 1 is already enough to
// count as found.
TEST(FirmwareSoapPreview, SizeZeroOrBelowMeansNoFirmware)
{
    struct Case {
        int size;
        const char* emitted;
    } cases[] = {
        {-5, "error: Could not find find firmware for this device."},
        {0, "error: Could not find find firmware for this device."},
        {1, "previewRetrieved"},
    };
    CannedServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Preview preview = askPreview(server, previewReply(previewMembers("FW_1.05.0001.bin", "", c.size)));
        EXPECT_EQ(preview.emitted, c.emitted);
        if (c.size <= 0)
            expectClearedPreview(preview.info);
        else
            EXPECT_EQ(preview.info.size, c.size);
    }
}

// Texts keep their UTF-8 content, the version is derived from the filename, and date and size are
// read as numbers.
TEST(FirmwareSoapPreview, StoresTheAnswerWithItsTextsIntact)
{
    CannedServer server;
    Preview preview = askPreview(
        server, previewReply(typed("description", "string", "Ausgabe für Dock ü") +
                             typed("filename", "string", "FW_1.05.0001.bin") + typed("date", "int", "20240315") +
                             typed("size", "int", "65536") + typed("changeLog", "string", "ü – 日 é")));
    EXPECT_EQ(preview.emitted, "previewRetrieved");
    EXPECT_EQ(preview.info.description, "Ausgabe für Dock ü");
    EXPECT_EQ(preview.info.version, "1.05.0001");
    EXPECT_EQ(preview.info.size, 65536);
    EXPECT_EQ(preview.info.date, 20240315);
    EXPECT_EQ(preview.info.changeLog, "ü – 日 é");
}

// Accepted shapes: reversed member order, unknown members including nested ones, missing members
// left at empty or 0, and untyped members. A response element of any name and namespace is also
// accepted, which the app update reader rejects, as is a response that points by href="#r1" to a
// separate element with id r1.
TEST(FirmwareSoapPreview, ReadsRepliesOfOtherShapes)
{
    struct Case {
        const char* name;
        std::string reply;
        const char* description;
        int date;
        int size;
        const char* changeLog;
    } cases[] = {
        {"members reversed",
         previewReply(typed("changeLog", "string", "c") + typed("size", "int", "7") + typed("date", "int", "3") +
                      typed("filename", "string", "f") + typed("description", "string", "d")),
         "d", 3, 7, "c"},
        {"unknown members",
         previewReply("<vendor><name>x</name><id>1</id></vendor>" + typed("description", "string", "d") +
                      "<signature xsi:type=\"xsd:string\">s</signature>" + typed("size", "int", "7")),
         "d", 0, 7, ""},
        {"missing members", previewReply(typed("size", "int", "7")), "", 0, 7, ""},
        {"untyped members", previewReply("<description>d</description><size>7</size><date>3</date>"), "d", 3, 7, ""},
        {"response element of another name and namespace",
         soap11Envelope("<m:Answer xmlns:m=\"urn:Elsewhere\"><response>" + typed("size", "int", "7") +
                        typed("changeLog", "string", "c") + "</response></m:Answer>"),
         "", 0, 7, "c"},
        {"multi-reference part",
         soap11Envelope("<ns1:GetCurrentFirmwarePreviewResponse xmlns:ns1=\"urn:Firmware\"><response href=\"#r1\"/>"
                        "</ns1:GetCurrentFirmwarePreviewResponse>"
                        "<item id=\"r1\" xsi:type=\"ns1:GetCurrentFirmwarePreviewResponse\" "
                        "xmlns:ns1=\"urn:Firmware\">" +
                        typed("size", "int", "7") + typed("description", "string", "d") + "</item>"),
         "d", 0, 7, ""},
    };
    CannedServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preview preview = askPreview(server, c.reply);
        EXPECT_EQ(preview.emitted, "previewRetrieved");
        EXPECT_EQ(preview.info.description, c.description);
        EXPECT_EQ(preview.info.date, c.date);
        EXPECT_EQ(preview.info.size, c.size);
        EXPECT_EQ(preview.info.changeLog, c.changeLog);
    }
}

// Unlike an untyped member, an int member explicitly typed xsd:string fails with error #4 and
// clears the preview.
TEST(FirmwareSoapPreview, NumberTypedAsTextFailsWithTheTypeError)
{
    CannedServer server;
    Preview preview = askPreview(server, previewReply(typed("size", "string", "7")));
    EXPECT_EQ(preview.emitted, QString("error: %1: SOAP error #4").arg(kPreviewContext));
    expectClearedPreview(preview.info);
}

// A refused connection after a good preview must leave the preview cleared, as with the app update
// check.
TEST(FirmwareSoapPreview, FailedCheckClearsTheEarlierAnswer)
{
    CannedServer server;
    server.setReply(previewReply(previewMembers("FW_1.05.0001.bin", "d")));
    FirmwareSoap soap;
    soap.setEndpoint(server.url(kPath));
    soap.getCurrentFirmwarePreview("Dock", 31, 2, "");
    ASSERT_EQ(soap.previewInfo().version, "1.05.0001");

    soap.setEndpoint(refusingUrl(kPath));
    SignalRecorder recorder(&soap);
    soap.getCurrentFirmwarePreview("Dock", 31, 2, "");
    EXPECT_EQ(recorder.emitted(), "error: Could not reach Quarn servers. Make sure you are connected to the internet.");
    expectClearedPreview(soap.previewInfo());
}

// The vendor id is stored in upper case, left-padded with zeros to four characters: d7 gives 00D7,
// an empty one gives 0000, 1a2b gives 1A2B, and the five-character 12345 stays as sent. Here the
// version keeps the filename's own separators (2_10_0003), unlike the preview. Empty data emits
// the download error and clears the info.
TEST(FirmwareSoapFull, StoresTheAnswer)
{
    struct Case {
        const char* name;
        std::string data;
        std::string usbVendorId;
        std::string filename;
        const char* emitted;
        const char* storedVendorId;
        const char* version;
    } cases[] = {
        {"short vendor id", "QUJD", "d7", "FW_1.05.0001.bin", "firmwareRetrieved", "00D7", "1.05.0001"},
        {"long vendor id", "QUJD", "12345", "FW_1.05.0001.bin", "firmwareRetrieved", "12345", "1.05.0001"},
        {"empty vendor id", "QUJD", "", "FW_1.05.0001.bin", "firmwareRetrieved", "0000", "1.05.0001"},
        {"four-digit vendor id", "QUJD", "1a2b", "FW_1.05.0001.bin", "firmwareRetrieved", "1A2B", "1.05.0001"},
        {"version kept as written", "QUJD", "d7", "fw_2_10_0003.bin", "firmwareRetrieved", "00D7", "2_10_0003"},
        {"no version in the file name", "QUJD", "d7", "firmware.bin", "firmwareRetrieved", "00D7", ""},
        {"no data", "", "d7", "FW_1.05.0001.bin", "error: Failed to download firmware for this device.", "", ""},
    };
    CannedServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(fullReply(c.data, c.usbVendorId, c.filename));
        FirmwareSoap soap;
        soap.setEndpoint(server.url(kPath));
        SignalRecorder recorder(&soap);
        // The full call is made with three arguments, without a current version.
        soap.getCurrentFirmware("Dock", 31, 2);
        EXPECT_EQ(recorder.emitted(), c.emitted);
        const FirmwareInfo info = soap.firmwareInfo();
        if (c.data.empty()) {
            expectClearedFirmware(info);
            continue;
        }
        EXPECT_EQ(info.config.usbVendorId, c.storedVendorId);
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.description, "Full");
        EXPECT_EQ(info.filename, QString::fromStdString(c.filename));
        EXPECT_EQ(info.date, 20240315);
        EXPECT_EQ(info.hash, "0f1e2d3c");
        // data stays as the text sent, not decoded; size 4 is its length from the reply.
        EXPECT_EQ(info.data, "QUJD");
        EXPECT_EQ(info.size, 4);
        EXPECT_EQ(info.config.manufacturer, "Quarn");
        // The full call does not fill the preview info.
        expectClearedPreview(soap.previewInfo());
    }
}

// The thread starts before any call, and the preview slot is then queued by name, so it runs on
// the worker thread; previewRetrieved or error quits that thread.
TEST(FirmwareSoapThread, RunsOnItsOwnThreadInvokedByName)
{
    CannedServer server;
    server.setReply(previewReply(previewMembers("FW_1.05.0001.bin", "d")));
    auto* thread = new QThread;
    auto* soap = new FirmwareSoap;
    soap->setEndpoint(server.url(kPath));
    soap->moveToThread(thread);
    QObject::connect(soap, &FirmwareSoap::previewRetrieved, thread, &QThread::quit);
    QObject::connect(soap, &FirmwareSoap::error, thread, &QThread::quit);
    SignalRecorder recorder(soap);
    QSignalSpy finished(thread, &QThread::finished);
    thread->start();
    ASSERT_TRUE(QMetaObject::invokeMethod(soap, "getCurrentFirmwarePreview", Qt::QueuedConnection,
                                          Q_ARG(QString, "Dock"), Q_ARG(int, 31), Q_ARG(int, 2),
                                          Q_ARG(QString, "1.00.0001")));
    // wait spins an event loop that delivers the queued quit; thread->wait then makes sure the
    // worker is done before soap is read and deleted.
    ASSERT_TRUE(finished.wait(20000));
    thread->wait();
    EXPECT_EQ(recorder.emitted(), "previewRetrieved");
    EXPECT_EQ(soap->previewInfo().version, "1.05.0001");
    delete soap;
    delete thread;
}

} // namespace
