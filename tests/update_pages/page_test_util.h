// What the update-page tests share: a loopback HTTP peer, private settings, a machine with registry
// values and service replies.
#pragma once

#include <QByteArray>
#include <QVariant>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// A loopback HTTP/1.1 peer: answers each path with its reply, 404 for any other; can hold requests.
class LoopbackHttp {
public:
    struct Reply {
        std::string status = "200 OK";
        std::string body;
        std::string contentType = "application/octet-stream";
        /// When set, only this many bytes of the body are sent (the header still names the whole length).
        long long cutAfter = -1;
        /// When set, sent as the Location header.
        std::string location = {};
    };

    LoopbackHttp();
    ~LoopbackHttp();

    /// Returns "http://127.0.0.1:<port><path>".
    QString url(const std::string& path) const;
    void route(const std::string& path, Reply reply);
    /// Requests are read, then kept waiting until `release`.
    void hold();
    void release();
    /// Request lines ("POST /x HTTP/1.1") received so far, held ones included.
    std::vector<std::string> requestLines() const;
    /// Bodies of the requests received so far.
    std::vector<std::string> requestBodies() const;

private:
    void serve();
    void answer(int connection);

    int listener_ = -1;
    int port_ = 0;
    bool stopping_ = false;
    bool holding_ = false;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, Reply> routes_;
    std::vector<std::string> lines_;
    std::vector<std::string> bodies_;
    std::vector<std::thread> workers_;
    std::thread thread_;
};

/// Every test of the pages runs on its own settings and on an empty machine.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Writes one key of the program's settings.
    static void setSetting(const QString& key, const QVariant& value);
    /// Loads a machine whose registry holds these default values.
    static void setRegistry(const std::map<std::string, std::string>& values);

    QTemporaryDir settingsDir;
    QTemporaryDir workDir;
};

/// A firmware preview reply carrying these members.
std::string firmwarePreviewReply(const std::string& filename, const std::string& description, int size,
                                 const std::string& changeLog);
/// A SOAP 1.1 fault with its code and text.
std::string soapFaultReply(const std::string& code, const std::string& text);
/// An app-update reply: the version index sent and the current release, with an optional manual.
std::string appUpdateReply(int versionIndex, int releaseIndex, const std::string& url = "http://x/Drevik.deb",
                           bool available = true);
