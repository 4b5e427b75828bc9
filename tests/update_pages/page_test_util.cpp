/*
 * Provides the shared helpers for the update-page tests. LoopbackHttp opens a loopback listener,
 * starts one thread in serve, and serve hands each accepted connection to its own worker thread
 * running answer. The routes, the recorded request lines and bodies, the worker list and the
 * holding and stopping flags are shared by these threads and the test thread, all behind one
 * mutex. The condition variable released_ wakes held workers on release or destruction. PageTest
 * points QSettings at a temporary directory and resets the simulated machine around each test, and
 * the free functions build SOAP bodies to serve as replies.
 */
#include "page_test_util.h"

#include "soap_test_util.h"

#include <zmplatform/simulation.h>

#include <QSettings>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

std::string element(const char* name, const std::string& value)
{
    return std::string("<") + name + ">" + value + "</" + name + ">";
}

std::string typed(const char* name, const char* type, const std::string& value)
{
    return std::string("<") + name + " xsi:type=\"xsd:" + type + "\">" + value + "</" + name + ">";
}

} // namespace

LoopbackHttp::LoopbackHttp()
{
    // The listener and port_ are set before the thread starts, because serve calls accept4 on
    // listener_ at once and url needs the port.
    listener_ = listenOnLoopback(16, &port_);
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttp::~LoopbackHttp()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Setting stopping_ and waking released_ lets any worker held in answer return without a
        // reply; the shutdown then makes the blocked accept4 fail, so serve returns and thread_
        // can be joined.
        stopping_ = true;
    }
    released_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    // Workers are joined only after thread_, because serve may still append to workers_ until it
    // has returned.
    for (std::thread& worker : workers_)
        worker.join();
    ::close(listener_);
}

QString LoopbackHttp::url(const std::string& path) const
{
    return QString("http://127.0.0.1:%1%2").arg(port_).arg(QString::fromStdString(path));
}

void LoopbackHttp::route(const std::string& path, Reply reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Routing the same path again replaces its reply; routes may change while serving, since
    // answer looks them up under the same mutex.
    routes_[path] = std::move(reply);
}

void LoopbackHttp::hold()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only requests that reach the wait in answer after this are held; one already past it is
    // answered.
    holding_ = true;
}

void LoopbackHttp::release()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
    }
    released_.notify_all();
}

std::vector<std::string> LoopbackHttp::requestLines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::string> LoopbackHttp::requestBodies() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bodies_;
}

void LoopbackHttp::serve()
{
    for (;;) {
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            // An interrupted call is retried; any other error, including the one after the
            // destructor's shutdown, ends the loop.
            if (errno == EINTR)
                continue;
            return;
        }
        // Each connection on its own thread, so that a held request does not hold the next one.
        std::lock_guard<std::mutex> lock(mutex_);
        workers_.emplace_back([this, connection] {
            answer(connection);
            ::close(connection);
        });
    }
}

void LoopbackHttp::answer(int connection)
{
    const std::string request = readRequest(connection);
    const size_t headerEnd = request.find("\r\n\r\n");
    // A request without a blank line after its headers is neither recorded nor answered; the
    // worker just closes the connection.
    if (headerEnd == std::string::npos)
        return;
    const std::string line = request.substr(0, request.find("\r\n"));
    // For "POST /services/soap.php HTTP/1.1", pathStart is 5 and path is "/services/soap.php"; a
    // query string stays part of the path and must match a route exactly.
    const size_t pathStart = line.find(' ') + 1;
    const std::string path = line.substr(pathStart, line.find(' ', pathStart) - pathStart);

    Reply reply;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The line and body are recorded before the hold, so requestLines already shows a held
        // request; tests wait on this to know a request has arrived.
        lines_.push_back(line);
        bodies_.push_back(request.substr(headerEnd + 4));
        released_.wait(lock, [this] { return !holding_ || stopping_; });
        if (stopping_)
            return;
        auto found = routes_.find(path);
        if (found != routes_.end()) {
            reply = found->second;
        } else {
            reply.status = "404 Not Found";
            reply.body = "not here";
        }
    }
    // Content-Length always names the whole body, and Connection: close ends each connection after
    // one reply.
    const std::string head = "HTTP/1.1 " + reply.status + "\r\nContent-Type: " + reply.contentType +
                             "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                             (reply.location.empty() ? "" : "\r\nLocation: " + reply.location) +
                             "\r\nConnection: close\r\n\r\n";
    // With a 50000-byte body and cutAfter 1000, only 1000 body bytes follow a header announcing
    // 50000, so the client sees a short body.
    const size_t bodyBytes = reply.cutAfter < 0 ? reply.body.size() : static_cast<size_t>(reply.cutAfter);
    sendAll(connection, head + reply.body.substr(0, bodyBytes));
}

void PageTest::SetUp()
{
    ASSERT_TRUE(settingsDir.isValid());
    ASSERT_TRUE(workDir.isValid());
    // Settings objects made after this, in the test or in the code under test, read and write INI
    // files in the temporary directory.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    zmsim::loadEmptyMachine();
}

void PageTest::TearDown()
{
    zmsim::loadEmptyMachine();
}

void PageTest::setSetting(const QString& key, const QVariant& value)
{
    // Same format and scope as the path set in SetUp, so the value lands in this test's temporary
    // directory.
    QSettings store(QSettings::IniFormat, QSettings::UserScope, "Quarn", "Drevik");
    store.setValue(key, value);
}

void PageTest::setRegistry(const std::map<std::string, std::string>& values)
{
    std::string json = "{\"registry\":{";
    for (const auto& [key, value] : values) {
        if (json.back() != '{')
            json += ",";
        // Only backslashes in keys are doubled, so a key with one backslash appears with two in
        // the JSON text; values are inserted as they are.
        json += "\"" + QString::fromStdString(key).replace("\\", "\\\\").toStdString() + "\":\"" + value + "\"";
    }
    json += "}}";
    const std::string problem = zmsim::loadMachineText(json);
    // loadMachineText returns an empty string on success; any other text fails the test with the
    // JSON shown.
    ASSERT_EQ(problem, "") << json;
}

std::string firmwarePreviewReply(const std::string& filename, const std::string& description, int size,
                                 const std::string& changeLog)
{
    return soap11Envelope("<ns1:GetCurrentFirmwarePreviewResponse xmlns:ns1=\"urn:Firmware\">"
                          "<response xsi:type=\"ns1:GetCurrentFirmwarePreviewResponse\">" +
                          typed("description", "string", description) + typed("filename", "string", filename) +
                          typed("date", "int", "20240315") + typed("size", "int", std::to_string(size)) +
                          typed("changeLog", "string", changeLog) +
                          "</response></ns1:GetCurrentFirmwarePreviewResponse>");
}

std::string soapFaultReply(const std::string& code, const std::string& text)
{
    return soap11Envelope("<SOAP-ENV:Fault><faultcode>" + code + "</faultcode><faultstring>" + text +
                          "</faultstring></SOAP-ENV:Fault>");
}

std::string appUpdateReply(int versionIndex, int releaseIndex, const std::string& url, bool available)
{
    // Only availability, the release's versionIndex and the URL vary; for appUpdateReply(30, 31)
    // the response carries versionIndex 30 and currentApp carries 31.
    const std::string current =
        element("available", available ? "true" : "false") + element("fileName", "Drevik-3.1.0.0.deb") +
        element("fileSize", "5242880") + element("fileType", "installer") + element("fileMd5Hash", "") +
        element("description", "A newer Drevik") + element("versionString", "3.1.0.0") +
        element("versionIndex", std::to_string(releaseIndex)) + element("url", url) +
        element("uploadTimestamp", "1700000000") + element("changeLog", "Fixes");
    return soap11Envelope("<ns1:GetAppUpdateInfoResponse xmlns:ns1=\"urn:AppUpdate\"><response>" +
                          element("versionIndex", std::to_string(versionIndex)) + "<currentApp>" + current +
                          "</currentApp></response></ns1:GetAppUpdateInfoResponse>");
}
