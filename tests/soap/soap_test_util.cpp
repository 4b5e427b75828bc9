/*
 * Loopback peers and helpers for the SOAP tests. Every server opens its socket through
 * listenOnLoopback. CannedServer and ScriptedServer accept on their own std::thread, reading each
 * request with readRequest before they reply, while SilentServer and FullServer only hold sockets
 * open. On destruction a threaded server sets stopping_, shuts down the listener to wake accept4,
 * and joins its thread. SignalRecorder and runEventsUntil watch the Qt side, and
 * askFirmwarePreview and askAppUpdate combine a wrapper with a recorder.
 */
#include "soap_test_util.h"

#include "AppUpdateSoap.h"
#include "FirmwareSoap.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaMethod>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

/// Opens a listening socket on a free loopback port.
int listenOnLoopback(int backlog, int* port)
{
    // SOCK_CLOEXEC keeps the socket out of child processes such as the python3 started by
    // SpynePeer.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back into *port.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        throw std::runtime_error("bind or listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

/// Reads one request: its header and as many body bytes as its Content-Length says.
std::string readRequest(int connection)
{
    std::string request;
    char buffer[65536];
    size_t headerEnd = std::string::npos;
    size_t wanted = std::string::npos;
    // Until the header end is seen, wanted is unknown and reading goes on. For example, a header
    // ending at offset 100 with Content-Length 50 gives wanted = 154. End of stream or an error
    // stops the loop early and returns whatever has arrived.
    while (wanted == std::string::npos || request.size() < wanted) {
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<size_t>(n));
        // The header is parsed only once, on the first read that contains the blank line.
        if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
            static const char kLength[] = "Content-Length: ";
            size_t at = request.find(kLength);
            // sizeof kLength - 1 skips the 16 characters of the field name. A missing field, or
            // one found only after the header, means an empty body, and only this exact spelling
            // of the field is recognized.
            size_t length = at < headerEnd ? std::stoul(request.substr(at + sizeof kLength - 1)) : 0;
            wanted = headerEnd + 4 + length;
        }
    }
    return request;
}

namespace {

QString loopbackUrl(int port, const char* path)
{
    return QString("http://127.0.0.1:%1%2").arg(port).arg(path);
}

// A chunk is its size in hex, CRLF, the data, then CRLF; 26 bytes of data give "1a\r\n" first.
std::string chunk(const std::string& data)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

} // namespace

bool sendAll(int connection, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process.
        ssize_t n = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string httpReply(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

CannedServer::CannedServer(Mode mode)
    : mode_(mode)
{
    listener_ = listenOnLoopback(16, &port_);
    // The thread starts only after listener_ and port_ are set, and serve reads both.
    thread_ = std::thread([this] { serve(); });
}

CannedServer::~CannedServer()
{
    // stopping_ is set first. The shutdown then makes a blocked accept4 fail so serve returns, and
    // the join comes before the close so the descriptor is never closed under accept4.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

QString CannedServer::url(const char* path) const
{
    return loopbackUrl(port_, path);
}

void CannedServer::setReply(const std::string& body, const std::string& status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = body;
    status_ = status;
}

std::vector<std::string> CannedServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void CannedServer::serve()
{
    while (!stopping_) {
        // Any failure other than EINTR ends serving, including the one that the destructor's
        // shutdown causes.
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (mode_ == Mode::HangUp) {
            // Our end first says it is done, takes a little, then resets: to a client still sending, its
            // next send is a write on a broken pipe.
            ::shutdown(connection, SHUT_WR);
            char buffer[4096];
            ::recv(connection, buffer, sizeof buffer, 0);
            // A zero linger makes the close below send a reset instead of an orderly end.
            linger reset{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        } else {
            answer(connection);
        }
        ::close(connection);
    }
}

void CannedServer::answer(int connection)
{
    // The request is read in full before anything is sent, so requests_ holds each request whole.
    const std::string request = readRequest(connection);
    std::string reply;
    {
        // The request is recorded and the reply built under one lock, so a setReply from the test
        // thread never mixes an old body with a new status.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        reply = "HTTP/1.1 " + status_ + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
    }
    sendAll(connection, reply);
}

ScriptedServer::ScriptedServer(Script script)
    : script_(std::move(script))
{
    listener_ = listenOnLoopback(16, &port_);
    thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer()
{
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

QString ScriptedServer::url(const char* path) const
{
    return loopbackUrl(port_, path);
}

void ScriptedServer::serve()
{
    while (!stopping_) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The request is read and dropped, so the script always starts writing into a connection
        // whose request is complete.
        readRequest(connection);
        script_(connection, stopping_);
        ::close(connection);
    }
}

ScriptedServer::Script drippingReply(std::string reply, int pauseMs)
{
    // reply and pauseMs are captured by value, so the script outlives the arguments it was built
    // from.
    return [reply, pauseMs](int connection, const std::atomic<bool>& stopping) {
        for (char c : reply) {
            if (stopping || !sendAll(connection, std::string(1, c)))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    };
}

ScriptedServer::Script endlessChunkedReply(std::string head, std::string piece)
{
    return [head, piece](int connection, const std::atomic<bool>& stopping) {
        // No terminating zero-size chunk is ever sent, so the reply never ends by itself.
        if (!sendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n" + chunk(head)))
            return;
        const std::string again = chunk(piece);
        // The loop ends only when the destructor sets stopping or a send fails because the client
        // has gone.
        while (!stopping && sendAll(connection, again)) {
        }
    };
}

SilentServer::SilentServer()
{
    // The listener is never accepted from, so connections complete into its queue and then get no
    // answer.
    listener_ = listenOnLoopback(16, &port_);
}

SilentServer::~SilentServer()
{
    ::close(listener_);
}

QString SilentServer::url(const char* path) const
{
    return loopbackUrl(port_, path);
}

FullServer::FullServer()
{
    listener_ = listenOnLoopback(0, &port_);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    // A few unaccepted connections fill the queue; the kernel then drops every further handshake.
    for (int i = 0; i < 4; ++i) {
        // A non-blocking connect returns at once, even for a handshake that the full queue will
        // never complete.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers_.push_back(fd);
    }
}

FullServer::~FullServer()
{
    for (int fd : fillers_)
        ::close(fd);
    ::close(listener_);
}

QString FullServer::url(const char* path) const
{
    return loopbackUrl(port_, path);
}

SpynePeer::SpynePeer(const char* script, const QStringList& arguments)
{
    // The script's stderr goes to the test's own output, and its stdout carries only the port
    // line.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("/usr/bin/python3", QStringList{script} + arguments);
    // Each wait lasts up to 20 s. When no line ever comes, or the line is not a number, port_
    // stays 0 and running() is false.
    while (process_.waitForReadyRead(20000)) {
        if (process_.canReadLine()) {
            port_ = process_.readLine().trimmed().toInt();
            break;
        }
    }
}

SpynePeer::~SpynePeer()
{
    process_.kill();
    process_.waitForFinished(5000);
}

QString SpynePeer::url(const char* path) const
{
    return loopbackUrl(port_, path);
}

QString refusingUrl(const char* path)
{
    int port = 0;
    // Once the socket is closed, nobody listens on the port that the kernel just handed out.
    int fd = listenOnLoopback(1, &port);
    ::close(fd);
    return loopbackUrl(port, path);
}

std::string soap11Envelope(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
           "<SOAP-ENV:Body>" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string expectedHttpPost(const std::string& path, int port, const std::string& body)
{
    // The header lines are in a fixed order, so a test can compare a received request byte for
    // byte.
    return "POST " + path + " HTTP/1.1\r\n"
           "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"
           "User-Agent: gSOAP/2.8\r\n"
           "Content-Type: text/xml; charset=utf-8\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n"
           "Connection: close\r\n"
           "\r\n" + body;
}

SignalRecorder::SignalRecorder(QObject* obj)
{
    const QMetaObject* meta = obj->metaObject();
    // methodOffset skips the signals declared by base classes, QObject's destroyed among them.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            spies_.push_back(std::make_unique<QSignalSpy>(obj, method));
    }
}

SignalRecorder::~SignalRecorder() = default;

QString SignalRecorder::emitted() const
{
    QStringList all;
    for (const auto& spy : spies_) {
        // signal() gives the signature, and cutting at '(' leaves the name alone. Only the first
        // argument is shown, and emissions are grouped by signal rather than ordered in time: one
        // error("x") gives "error: x".
        const QString name = QString::fromLatin1(spy->signal()).section('(', 0, 0);
        for (const QList<QVariant>& arguments : *spy)
            all << (arguments.isEmpty() ? name : name + ": " + arguments.front().toString());
    }
    return all.join(" + ");
}

bool runEventsUntil(const std::function<bool()>& done)
{
    // The wait is at most 60 s, with a 5 ms sleep after each pass. done() is asked once more at
    // the end, so a condition that comes true at the deadline still counts.
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return done();
}

QString askFirmwarePreview(const QString& url)
{
    FirmwareSoap soap;
    soap.setEndpoint(url);
    SignalRecorder recorder(&soap);
    // The call runs on this thread, and emitted() is read right after it, so this relies on the
    // wrapper emitting before the call returns.
    soap.getCurrentFirmwarePreview("Dock", 31, 2, "1.00.0001");
    return recorder.emitted();
}

QString askAppUpdate(const QString& url)
{
    AppUpdateSoap soap;
    soap.setEndpoint(url);
    SignalRecorder recorder(&soap);
    soap.checkForUpdates();
    return recorder.emitted();
}
