#pragma once

#include <QObject>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <atomic>
#include <ostream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// Lets the tests' failure messages show texts as text.
void PrintTo(const QString& text, std::ostream* os);

/// A loopback HTTP peer that keeps every request byte for byte and answers each with one canned reply.
class CannedServer {
public:
    enum class Mode {
        Reply,  ///< read the whole request, then answer
        HangUp, ///< reset the connection as soon as it is accepted
    };

    explicit CannedServer(Mode mode = Mode::Reply);
    ~CannedServer();

    int port() const { return port_; }
    /// Returns "http://127.0.0.1:<port><path>".
    QString url(const char* path) const;
    /// Sets the reply to every following request: an HTTP status line's code and text, and the body.
    void setReply(const std::string& body, const std::string& status = "200 OK");
    /// Returns the requests received so far, each exactly as it arrived.
    std::vector<std::string> requests() const;

private:
    void serve();
    void answer(int connection);

    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::string body_;
    std::string status_ = "200 OK";
    std::vector<std::string> requests_;
    std::thread thread_;
};

/// A loopback port whose connections the kernel completes but nobody ever reads or answers.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    QString url(const char* path) const;

private:
    int listener_ = -1;
    int port_ = 0;
};

/// A loopback port whose queue of waiting connections is full, so that a further connect never completes.
class FullServer {
public:
    FullServer();
    ~FullServer();
    QString url(const char* path) const;

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

/// A loopback HTTP peer that reads each request whole, then hands the connection to a script that writes
/// the reply as it likes (slowly, endlessly...). The script should end once a send fails or stopping holds.
class ScriptedServer {
public:
    using Script = std::function<void(int connection, const std::atomic<bool>& stopping)>;

    explicit ScriptedServer(Script script);
    ~ScriptedServer();
    QString url(const char* path) const;

private:
    void serve();

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

/// Opens a listening socket on a free loopback port; throws when it cannot.
int listenOnLoopback(int backlog, int* port);

/// Reads one request: its header and as many body bytes as its Content-Length says.
std::string readRequest(int connection);

/// Sends all of data; false when the peer is gone.
bool sendAll(int connection, const std::string& data);

/// Returns an HTTP reply of status 200 carrying body.
std::string httpReply(const std::string& body);

/// Writes reply (a whole HTTP message) one byte per pause.
ScriptedServer::Script drippingReply(std::string reply, int pauseMs);

/// Writes a chunked HTTP reply: head as the first chunk, then piece as a chunk again and again, forever.
ScriptedServer::Script endlessChunkedReply(std::string head, std::string piece);

/// Asks for a firmware preview (or an app update) against url, as the pages do; returns what it emitted.
QString askFirmwarePreview(const QString& url);
QString askAppUpdate(const QString& url);

/// A SOAP peer run by python3-spyne: script is started with arguments, prints its port once it
/// listens on 127.0.0.1, and serves for as long as this object lives.
class SpynePeer {
public:
    SpynePeer(const char* script, const QStringList& arguments);
    ~SpynePeer();
    bool running() const { return port_ > 0; }
    QString url(const char* path) const;

private:
    QProcess process_;
    int port_ = 0;
};

/// Returns a loopback URL on which no one listens.
QString refusingUrl(const char* path);

/// Returns a SOAP 1.1 envelope with the usual namespace declarations around body.
std::string soap11Envelope(const std::string& body);

/// Returns the HTTP message that the client sends: its header lines, then body.
std::string expectedHttpPost(const std::string& path, int port, const std::string& body);

/// Runs this thread's events until done() holds, for at most a minute; returns whether it came to hold.
bool runEventsUntil(const std::function<bool()>& done);

/// Spies on every signal that an object's own class declares.
class SignalRecorder {
public:
    explicit SignalRecorder(QObject* obj);
    ~SignalRecorder();

    /// Returns every emission so far as "signal" or "signal: argument", joined by " + ".
    QString emitted() const;

private:
    std::vector<std::unique_ptr<QSignalSpy>> spies_;
};
