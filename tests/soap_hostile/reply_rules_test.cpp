// The reading rules for a reply that the SOAP runtime does not apply by itself: a record of another
// type, an element after the response that names no type, and part and member names with a prefix.
#include "AppUpdateSoap.h"
#include "FirmwareSoap.h"
#include "SoapReplyRules.h"

#include "soap_test_util.h"

#include "../support/LocaleScope.h"

#include <gtest/gtest.h>

namespace {

// The paths the clients post to, and the contexts that begin each error message the helpers
// return.
const char kFirmwarePath[] = "/services/soap.php";
const char kAppPath[] = "/downloads/app_check_update.php";
const char kPreviewContext[] = "FirmwareSoap::getCurrentFirmwarePreview";
const char kFullContext[] = "FirmwareSoap::getCurrentFirmware";
const char kAppContext[] = "AppUpdateSoap::checkForUpdates";

/// Fills the place holders of a reply's text: %P the preview members, %R a release's members.
std::string filled(std::string text)
{
    // Each holder is two characters long and is replaced wherever it occurs, including in the text
    // after a response, so a referenced item can carry %P too. The preview members name the file
    // FW_1.05.0001.bin, which is why a successful preview below shows version 1.05.0001 with size
    // 4096.
    const std::pair<const char*, const char*> holders[] = {
        {"%P", "<description xsi:type=\"xsd:string\">Release 3.01.0200</description>"
               "<filename xsi:type=\"xsd:string\">FW_1.05.0001.bin</filename><date xsi:type=\"xsd:int\">20240315</date>"
               "<size xsi:type=\"xsd:int\">4096</size><changeLog xsi:type=\"xsd:string\">Fixes</changeLog>"},
        {"%R", "<available>true</available><url>http://u</url><versionIndex>31</versionIndex>"},
    };
    for (const auto& h : holders) {
        // The search restarts from the beginning after each replacement; the inserted members hold
        // no holder, so the loop ends.
        for (size_t at; (at = text.find(h.first)) != std::string::npos;)
            text.replace(at, 2, h.second);
    }
    return text;
}

// after is placed behind the response element and wrapped into the envelope with it; the tests put
// trailing elements and reference targets there.
std::string previewReply(const std::string& inside, const std::string& after = "")
{
    return soap11Envelope(filled("<ns1:GetCurrentFirmwarePreviewResponse xmlns:ns1=\"urn:Firmware\">" + inside +
                                 "</ns1:GetCurrentFirmwarePreviewResponse>" + after));
}

// Unlike the other two builders this one fills no holders; its callers write the members in full.
std::string fullReply(const std::string& inside)
{
    return soap11Envelope("<ns1:GetCurrentFirmwareResponse xmlns:ns1=\"urn:Firmware\">" + inside +
                          "</ns1:GetCurrentFirmwareResponse>");
}

std::string appReply(const std::string& inside, const std::string& after = "")
{
    return soap11Envelope(filled("<ns1:GetAppUpdateInfoResponse xmlns:ns1=\"urn:AppUpdate\">" + inside +
                                 "</ns1:GetAppUpdateInfoResponse>" + after));
}

/// What a preview check shows: its signals, then the version and size it stored.
QString askPreview(CannedServer& server, const std::string& reply)
{
    // Each call builds a fresh client against the shared server, so nothing stored by one case
    // carries into the next. After a failed call the stored info is empty and shows as "[ 0]": no
    // version, size zero.
    server.setReply(reply);
    FirmwareSoap soap;
    soap.setEndpoint(server.url(kFirmwarePath));
    SignalRecorder recorder(&soap);
    soap.getCurrentFirmwarePreview("Dock", 31, 2, "1.00.0001");
    const FirmwarePreviewInfo info = soap.previewInfo();
    return recorder.emitted() + QString(" [%1 %2]").arg(info.version).arg(info.size);
}

/// What a full firmware call shows: its signals, then the data and vendor id it stored.
QString askFull(CannedServer& server, const std::string& reply)
{
    server.setReply(reply);
    FirmwareSoap soap;
    soap.setEndpoint(server.url(kFirmwarePath));
    SignalRecorder recorder(&soap);
    soap.getCurrentFirmware("Dock", 31, 2, "1.00.0001");
    const FirmwareInfo info = soap.firmwareInfo();
    // The two-string arg fills both places at once; a failed call shows "[ ]".
    return recorder.emitted() + QString(" [%1 %2]").arg(info.data, info.config.usbVendorId);
}

/// What an update check shows: its signals, then the version index and url of the current release.
QString askApp(CannedServer& server, const std::string& reply)
{
    server.setReply(reply);
    AppUpdateSoap soap;
    soap.setEndpoint(server.url(kAppPath));
    SignalRecorder recorder(&soap);
    soap.checkForUpdates();
    const app::AppUpdateInfo info = soap.appUpdateInfo();
    // A failed check shows "[0 ]": index zero and no url.
    return recorder.emitted() +
           QString(" [%1 %2]").arg(info.currentApp.versionIndex).arg(QString::fromStdString(info.currentApp.url));
}

// One exchange: the helper that asks, the reply the server gives, and the exact text the helper
// must return.
struct Case {
    const char* name;
    QString (*ask)(CannedServer&, const std::string&);
    std::string reply;
    QString shown;
};

void run(const std::vector<Case>& cases)
{
    // One server answers every case in turn, each with the reply its helper set; SCOPED_TRACE
    // names the case in any failure.
    CannedServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The helpers return the signals followed by the stored values, so one comparison checks
        // both the outcome and what was kept.
        EXPECT_EQ(c.ask(server, c.reply), c.shown);
    }
}

QString typeError(const char* context, const char* cleared)
{
    // Every case of a wrong record type ends in the same numbered SOAP error, followed by the
    // cleared values that helper shows.
    return QString("error: %1: SOAP error #4 %2").arg(context, cleared);
}

TEST(SoapReplyRules, ARecordOfAnotherTypeFailsWithTheTypeError)
{
    // %1 is replaced by a type name; when the record is accepted, the vendor id d7 comes back as
    // 00D7.
    const std::string config = "<config xsi:type=\"ns1:%1\"><usbVendorId>d7</usbVendorId></config>";
    auto full = [&config](const char* type) {
        std::string c = config;
        c.replace(c.find("%1"), 2, type);
        return fullReply("<response><data>QUJD</data>" + c + "</response>");
    };
    // A part or member fails when its xsi:type names a different type or a schema text type, and
    // so does a reference whose target item carries another type; the check applies to the
    // preview, the full answer's nested record and both app levels alike.
    run({
        {"preview part typed as the full answer", askPreview,
         previewReply("<response xsi:type=\"ns1:GetCurrentFirmwareResponse\">%P</response>"),
         typeError(kPreviewContext, "[ 0]")},
        {"preview part typed as text", askPreview, previewReply("<response xsi:type=\"xsd:string\">%P</response>"),
         typeError(kPreviewContext, "[ 0]")},
        {"preview part referring to a record of another type", askPreview,
         previewReply("<response href=\"#r1\"/>", "<item id=\"r1\" xsi:type=\"ns1:ConfigInfo\">%P</item>"),
         typeError(kPreviewContext, "[ 0]")},
        {"record member typed as another record", askFull, full("GetCurrentFirmwareResponse"),
         typeError(kFullContext, "[ ]")},
        {"app part typed as a release", askApp,
         appReply("<response xsi:type=\"ReleaseDetails\"><currentApp>%R</currentApp></response>"),
         typeError(kAppContext, "[0 ]")},
        {"app release typed as the answer", askApp,
         appReply("<response><currentApp xsi:type=\"AppUpdateInfo\">%R</currentApp></response>"),
         typeError(kAppContext, "[0 ]")},
        // The type's own name, under any prefix or none, is read.
        {"preview part typed by its own name elsewhere", askPreview,
         previewReply("<response xsi:type=\"o:GetCurrentFirmwarePreviewResponse\" xmlns:o=\"urn:o\">%P</response>"),
         "previewRetrieved [1.05.0001 4096]"},
        {"preview part referring to a record of its type", askPreview,
         previewReply("<response href=\"#r1\"/>",
                      "<item id=\"r1\" xsi:type=\"ns1:GetCurrentFirmwarePreviewResponse\">%P</item>"),
         "previewRetrieved [1.05.0001 4096]"},
        {"record member typed by its own name", askFull, full("ConfigInfo"), "firmwareRetrieved [QUJD 00D7]"},
        {"app releases typed by their own name", askApp,
         appReply("<response xsi:type=\"AppUpdateInfo\"><currentApp xsi:type=\"ReleaseDetails\">%R</currentApp>"
                  "</response>"),
         "finished [31 http://u]"},
        // An attribute named type in no schema instance namespace is no xsi:type.
        {"a type attribute of another namespace", askApp,
         appReply("<response><currentApp o:type=\"AppUpdateInfo\" xmlns:o=\"urn:o\">%R</currentApp></response>"),
         "finished [31 http://u]"},
    });
}

TEST(SoapReplyRules, AnElementAfterTheResponseThatNamesNoTypeFailsWithTagMismatch)
{
    // The response parts themselves are valid, so only the element placed after the response
    // decides each case.
    const std::string preview = "<response>%P</response>";
    const std::string app = "<response><currentApp>%R</currentApp></response>";
    // Every accepted case below must read exactly as a reply with nothing after the response
    // would.
    const QString previewRead = "previewRetrieved [1.05.0001 4096]";
    const QString appRead = "finished [31 http://u]";
    // A trailing element fails with SOAP error #3 when neither its element name nor its xsi:type
    // is known to the called service; a message element of the other service counts as unknown.
    // For xsi:type, the 1999 schema namespace is accepted as well as the current one, but a schema
    // type name under an unrelated namespace is not.
    run({
        {"preview: an unknown element", askPreview, previewReply(preview, "<extra>x</extra>"),
         QString("error: %1: SOAP error #3 [ 0]").arg(kPreviewContext)},
        {"preview: typed by a type of no module", askPreview,
         previewReply(preview, "<item xsi:type=\"ns1:Nothing\">x</item>"),
         QString("error: %1: SOAP error #3 [ 0]").arg(kPreviewContext)},
        {"preview: a schema type name in another namespace", askPreview,
         previewReply(preview, "<item xsi:type=\"o:int\" xmlns:o=\"urn:o\">5</item>"),
         QString("error: %1: SOAP error #3 [ 0]").arg(kPreviewContext)},
        {"preview: a message element of the other service", askPreview,
         previewReply(preview, "<a:GetAppUpdateInfo xmlns:a=\"urn:AppUpdate\"/>"),
         QString("error: %1: SOAP error #3 [ 0]").arg(kPreviewContext)},
        {"app: an unknown element", askApp, appReply(app, "<extra/>"),
         QString("error: %1: SOAP error #3 [0 ]").arg(kAppContext)},
        {"app: a message element of the firmware service", askApp,
         appReply(app, "<f:GetCurrentFirmware xmlns:f=\"urn:Firmware\"/>"),
         QString("error: %1: SOAP error #3 [0 ]").arg(kAppContext)},
        // Elements that name a type of the module are read.
        {"preview: a text by its xsi:type", askPreview, previewReply(preview, "<item xsi:type=\"xsd:string\">x</item>"),
         previewRead},
        {"preview: a schema type of another year", askPreview,
         previewReply(preview, "<item xsi:type=\"s:int\" xmlns:s=\"http://www.w3.org/1999/XMLSchema\">5</item>"),
         previewRead},
        {"preview: a record by its element name", askPreview, previewReply(preview, "<ConfigInfo/>"), previewRead},
        {"preview: a message element by its name", askPreview,
         previewReply(preview, "<f:GetCurrentFirmware xmlns:f=\"urn:Firmware\"/>"), previewRead},
        {"preview: the target of a reference", askPreview,
         previewReply("<response href=\"#r1\"/>", "<item id=\"r1\">%P</item>"), previewRead},
        {"app: a flag by its xsi:type", askApp, appReply(app, "<item xsi:type=\"xsd:boolean\">true</item>"), appRead},
        {"app: a message element by its name", askApp,
         appReply(app, "<a:GetVersionIndex xmlns:a=\"urn:AppUpdate\"/>"), appRead},
    });
}

TEST(SoapReplyRules, PartAndMemberNamesWithAPrefixAreMatchedByLocalName)
{
    // In the first case the filename FW_2.04.0117.bin gives version 2.04.0117, and size 77 is read
    // from a member under an unrelated prefix. In the character reference case the references are
    // decoded into the url, and versionIndex shows 0 because none was sent. An available flag of 1
    // is accepted, while yes fails with #4. In the case with two size members, the version is
    // empty only because no filename was sent.
    run({
        {"preview part and members", askPreview,
         previewReply("<ns1:response><ns1:filename>FW_2.04.0117.bin</ns1:filename>"
                      "<o:size xmlns:o=\"urn:o\">77</o:size></ns1:response>"),
         "previewRetrieved [2.04.0117 77]"},
        {"full answer with its nested record", askFull,
         fullReply("<q:response xmlns:q=\"urn:q\"><q:data>QUJD</q:data><q:config><q:usbVendorId>d7</q:usbVendorId>"
                   "</q:config></q:response>"),
         "firmwareRetrieved [QUJD 00D7]"},
        {"app answer and releases", askApp,
         appReply("<ns1:response><ns1:versionIndex>30</ns1:versionIndex><ns1:currentApp><ns1:available>1"
                  "</ns1:available><ns1:url>http://p</ns1:url><ns1:versionIndex>32</ns1:versionIndex>"
                  "</ns1:currentApp></ns1:response>"),
         "finished [32 http://p]"},
        {"texts with character references", askApp,
         appReply("<r:response xmlns:r=\"urn:r\"><r:currentApp><r:available>true</r:available>"
                  "<r:url>http://p?a=1&amp;b=&#233;</r:url></r:currentApp></r:response>"),
         QString::fromUtf8("finished [0 http://p?a=1&b=\xC3\xA9]")},
        // Once matched, the member's own rules hold.
        {"a prefixed number typed as text", askPreview,
         previewReply("<response><o:size xmlns:o=\"urn:o\" xsi:type=\"xsd:string\">7</o:size></response>"),
         QString("error: %1: SOAP error #4 [ 0]").arg(kPreviewContext)},
        {"a prefixed flag of yes", askApp,
         appReply("<response><ns1:currentApp><ns1:available>yes</ns1:available></ns1:currentApp></response>"),
         QString("error: %1: SOAP error #4 [0 ]").arg(kAppContext)},
        // The first element of a name is the one taken, whatever its prefix.
        {"a prefixed member before the plain one", askPreview,
         previewReply("<response><o:size xmlns:o=\"urn:o\">5</o:size><size>6</size></response>"),
         "previewRetrieved [ 5]"},
        // A name in the envelope's namespace is no member.
        {"an envelope element named like a member", askApp,
         appReply("<response><SOAP-ENV:currentApp>%R</SOAP-ENV:currentApp></response>"),
         QString("error: %1: SOAP error #3 [0 ]").arg(kAppContext)},
    });
}

// soapHttpBody must find the header names in any letter case under every process locale; each case
// runs under each of three locales.
TEST(SoapHttpBody, HeaderNamesIgnoreCaseInEveryLocale)
{
    // Under Turkish rules the C library lowers 'I' to a dotless i, which would hide TRANSFER-ENCODING.
    struct Case {
        const char* what;
        std::string received;
    };
    // The length case sends more than its five declared bytes; the body must stop at
    // Content-Length, giving hello.
    const Case cases[] = {
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
        {"chunked in capitals", "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: CHUNKED\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
        {"length in capitals", "HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 5\r\n\r\nhello and more"},
    };
    for (const char* locale : {"C", "de_DE.UTF-8", "tr_TR.UTF-8"}) {
        const LocaleScope scope(locale);
        // ASSERT ends the test here, since a missing locale would leave the remaining passes
        // proving nothing about it.
        ASSERT_TRUE(scope.active) << locale << ": missing locale; LOCPATH must name the build's locales folder";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + ", " + c.what);
            std::string body;
            // Each case must both parse and yield exactly the five bytes hello; the chunked ones
            // end with a zero-size chunk.
            EXPECT_TRUE(soapHttpBody(c.received, body));
            EXPECT_EQ(body, "hello");
        }
    }
}

} // namespace
