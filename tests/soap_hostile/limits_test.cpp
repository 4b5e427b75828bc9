// Limits on one exchange: a server can neither hold a call nor fill the memory at will, and a reply
// with a firmware image near the limits still passes.
#include "FirmwareSoap.h"
#include "SoapFrame.h"

#include "soap_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

const char kFirmwarePath[] = "/services/soap.php";
const char kAppPath[] = "/downloads/app_check_update.php";

/// One of the two services: a reply it would accept, cut before the text of one member, and a call.
struct Service {
    const char* context;
    const char* path;
    std::string replyHead;
    std::string replyTail;
    std::function<QString(const QString& url)> ask;
};

std::vector<Service> services()
{
    const std::string firmwareHead = soap11Envelope(
        "<ns1:GetCurrentFirmwarePreviewResponse xmlns:ns1=\"urn:Firmware\"><response>"
        "<size>4096</size><filename>FW_1.05.0001.bin</filename><description>%TEXT%</description>"
        "</response></ns1:GetCurrentFirmwarePreviewResponse>");
    const std::string appHead = soap11Envelope(
        "<ns1:GetAppUpdateInfoResponse xmlns:ns1=\"urn:AppUpdate\"><response><currentApp>"
        "<available>true</available><url>http://u</url><description>%TEXT%</description>"
        "</currentApp></response></ns1:GetAppUpdateInfoResponse>");
    auto split = [](const std::string& reply, const char* context, const char* path,
                    std::function<QString(const QString&)> ask) {
        const size_t at = reply.find("%TEXT%");
        return Service{context, path, reply.substr(0, at), reply.substr(at + 6), std::move(ask)};
    };
    return {split(firmwareHead, "FirmwareSoap::getCurrentFirmwarePreview", kFirmwarePath, askFirmwarePreview),
            split(appHead, "AppUpdateSoap::checkForUpdates", kAppPath, askAppUpdate)};
}

/// Narrows the limits for one test and puts them back after it.
class ScopedLimits {
public:
    explicit ScopedLimits(const SoapLimits& limits) { setSoapLimits(limits); }
    ~ScopedLimits() { setSoapLimits(kSoapLimits); }
};

/// Kilobytes of this process's resident memory: now, or at its peak since resetPeak().
long residentKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

TEST(SoapLimits, LeaveRoomForAFirmwareImageAndKeepTheSocketTimeouts)
{
    EXPECT_EQ(kSoapTimeoutSeconds, 10);
    EXPECT_GT(kSoapLimits.transferSeconds, kSoapTimeoutSeconds);
    // A firmware image of 8 MiB, written as hex text.
    EXPECT_GE(kSoapLimits.textBytes, size_t(16) << 20);
    EXPECT_GT(kSoapLimits.replyBytes, kSoapLimits.textBytes);
}

TEST(SoapLimits, ADrippingServerIsEndedByTheTransferBound)
{
    // One second for the whole transfer, while the reply would take minutes at one byte per 200 ms.
    ScopedLimits limits({1, kSoapLimits.replyBytes, kSoapLimits.textBytes});
    for (const Service& s : services()) {
        SCOPED_TRACE(s.context);
        ScriptedServer server(drippingReply(httpReply(s.replyHead + "Release 1.05.0001" + s.replyTail), 200));
        EXPECT_EQ(s.ask(server.url(s.path)),
                  QString("error: %1: The exchange took longer than 1 seconds (-1)").arg(s.context));
    }
}

TEST(SoapLimits, AnEndlessChunkedReplyEndsAtALimitWithinBoundedMemory)
{
    struct Stream {
        const char* name;
        std::string piece;
        bool inText;  // the piece goes on one text, or repeats unknown elements
    };
    const Stream streams[] = {
        {"one endless text", std::string(64 << 10, 'A'), true},
        {"endless unknown elements", [] {
             std::string s;
             while (s.size() < (64 << 10))
                 s += "<padding>AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA</padding>";
             return s;
         }(), false},
    };
    for (const Service& s : services()) {
        for (const Stream& stream : streams) {
            SCOPED_TRACE(std::string(s.context) + " / " + stream.name);
            std::string head = s.replyHead;
            if (!stream.inText)
                head = head.substr(0, head.rfind("<description>"));
            ScriptedServer server(endlessChunkedReply(head, stream.piece));
            ASSERT_TRUE(resetPeak());
            const long before = residentKb("VmRSS:");
            const QString emitted = s.ask(server.url(s.path));
            const long peak = residentKb("VmHWM:");
            if (stream.inText)
                EXPECT_EQ(emitted, QString("error: %1: A text in the reply is longer than %2 bytes (45)")
                                       .arg(s.context)
                                       .arg(kSoapLimits.textBytes));
            else
                EXPECT_EQ(emitted, QString("error: %1: The reply is larger than %2 bytes (-1)")
                                       .arg(s.context)
                                       .arg(kSoapLimits.replyBytes));
            // The reply as received, what the runtime keeps of it, and the allocator's slack.
            EXPECT_LT(peak - before, long(4 * kSoapLimits.replyBytes / 1024));
        }
    }
}

TEST(SoapLimits, AFirmwareImageNearTheLimitsPasses)
{
    // Just under the text limit, as one text in a reply just under the reply limit.
    const std::string image(kSoapLimits.textBytes - 4096, '7');
    const std::string body = soap11Envelope(
        "<ns1:GetCurrentFirmwareResponse xmlns:ns1=\"urn:Firmware\"><response>"
        "<filename>FW_1.05.0001.bin</filename><data>" + image + "</data><size>" +
        std::to_string(image.size() / 2) + "</size></response></ns1:GetCurrentFirmwareResponse>");
    ASSERT_LT(body.size(), kSoapLimits.replyBytes);
    ScriptedServer server([&body](int connection, const std::atomic<bool>&) { sendAll(connection, httpReply(body)); });
    FirmwareSoap soap;
    soap.setEndpoint(server.url(kFirmwarePath));
    SignalRecorder recorder(&soap);
    soap.getCurrentFirmware("Dock", 31, 2, "1.00.0001");
    ASSERT_EQ(recorder.emitted(), "firmwareRetrieved");
    EXPECT_EQ(soap.firmwareInfo().data.size(), int(image.size()));
    EXPECT_EQ(soap.firmwareInfo().size, int(image.size() / 2));
}

} // namespace
