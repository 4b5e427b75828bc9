// The download manager stand-in on its own: two arguments, a file only after a whole 2xx body, an end
// in bounded time, bounded memory.
#include "page_test_util.h"
#include "soap_test_util.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

extern char** environ;

namespace {

struct ManagerRun {
    bool exited = false; ///< ended on its own, neither by a signal nor at our deadline
    int exitCode = -1;
    long peakKb = 0; ///< its own peak resident memory
    std::string errorText;
};

/// Reads what is left in descriptor, until its writers have all closed it or the deadline passes.
bool readToEnd(int descriptor, std::string& text, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd readable{descriptor, POLLIN, 0};
        if (::poll(&readable, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
            if (n <= 0)
                return true;
            text.append(buffer, static_cast<size_t>(n));
        } else if (deadline.hasExpired()) {
            return false;
        }
    }
}

/// A file of the user's in `dir`, "local.txt", that no download location may lead to.
QString userFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("local.txt");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("private") == 7);
    return path;
}

/// Runs the download manager through peak_memory, which tells how it ended and its own peak memory:
/// wait4 on a child of ours would also count what this test process holds.
/// A file size limit above 0 makes its writes past that many bytes fail, as on a full disk.
ManagerRun runManager(const QStringList& arguments, const char* timeScale = nullptr, rlim_t fileSizeLimit = 0)
{
    const QString folder = QCoreApplication::applicationDirPath();
    const std::string launcher = (folder + "/peak_memory").toStdString();
    std::vector<std::string> texts{launcher, (folder + "/QuarnDownloadManager.exe").toStdString()};
    for (const QString& argument : arguments)
        texts.push_back(argument.toStdString());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "DREVIK_TIME_SCALE=", 18) != 0)
            environment.emplace_back(*entry);
    }
    if (timeScale)
        environment.push_back(std::string("DREVIK_TIME_SCALE=") + timeScale);
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> list;
        for (std::string& text : strings)
            list.push_back(text.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argv = pointers(texts);
    std::vector<char*> envp = pointers(environment);

    ManagerRun run;
    int errors[2];
    int report[2];
    if (::pipe2(errors, O_CLOEXEC) != 0)
        return run;
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(errors[0]);
        ::close(errors[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
    // The child takes the limit, and the ignored SIGXFSZ that turns a write past it into an error, from
    // us at the spawn; we hold them only while it is made.
    rlimit ownLimit{};
    ::getrlimit(RLIMIT_FSIZE, &ownLimit);
    struct sigaction ownAction {};
    if (fileSizeLimit > 0) {
        const rlimit limit{fileSizeLimit, ownLimit.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &ownAction);
    }
    pid_t child = 0;
    const int spawned = posix_spawn(&child, launcher.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (fileSizeLimit > 0) {
        ::setrlimit(RLIMIT_FSIZE, &ownLimit);
        ::sigaction(SIGXFSZ, &ownAction, nullptr);
    }
    ::close(errors[1]);
    ::close(report[1]);
    if (spawned != 0) {
        ::close(errors[0]);
        ::close(report[0]);
        return run;
    }
    // Its stderr ends when it does; the deadline only keeps a hung child from hanging the test. Killing
    // the launcher takes the manager with it.
    const QDeadlineTimer deadline(60000);
    std::string ending;
    const bool ended = readToEnd(errors[0], run.errorText, deadline) && readToEnd(report[0], ending, deadline);
    if (!ended)
        ::kill(child, SIGKILL);
    ::close(errors[0]);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.exited = ended && std::sscanf(ending.c_str(), "exit %d\npeak-kb %ld", &run.exitCode, &run.peakKb) == 2;
    if (!run.exited)
        ADD_FAILURE() << "the manager did not end on its own; the launcher said: " << ending;
    return run;
}

} // namespace

TEST(DownloadManager, SavesAWholeSuccessfulBodyAndNothingElse)
{
    LoopbackHttp server;
    const std::string body(300000, 'z');
    server.route("/ok", {"200 OK", body});
    server.route("/created", {"201 Created", "made"});
    server.route("/empty", {"204 No Content", ""});
    server.route("/cut", {"200 OK", body, "application/octet-stream", 1000});
    server.route("/moved", {"302 Found", "elsewhere"});
    server.route("/forbidden", {"403 Forbidden", "no"});
    // Statuses outside 2xx that the network layer itself does not call errors.
    server.route("/choices", {"300 Multiple Choices", "pick one"});
    server.route("/unmodified", {"304 Not Modified", ""});
    QTemporaryDir dir;
    // A web location may send the download on to another web location, never to a local file.
    const QString local = userFile(dir);
    server.route("/to-web", {"302 Found", "", "text/plain", -1, server.url("/created").toStdString()});
    server.route("/to-file", {"302 Found", "", "text/plain", -1, QUrl::fromLocalFile(local).toString().toStdString()});
    struct Case {
        const char* what;
        QStringList arguments; // %1 stands for the save path
        bool saved;
        std::string content;
    } cases[] = {
        {"200", {server.url("/ok"), "%1"}, true, body},
        {"201", {server.url("/created"), "%1"}, true, "made"},
        {"204 without a body", {server.url("/empty"), "%1"}, true, ""},
        {"cut short", {server.url("/cut"), "%1"}, false, ""},
        {"redirect without a target", {server.url("/moved"), "%1"}, false, ""},
        {"redirect to a web location", {server.url("/to-web"), "%1"}, true, "made"},
        {"redirect to a local file", {server.url("/to-file"), "%1"}, false, ""},
        {"403", {server.url("/forbidden"), "%1"}, false, ""},
        {"300 with a body", {server.url("/choices"), "%1"}, false, ""},
        {"304 without a body", {server.url("/unmodified"), "%1"}, false, ""},
        {"404", {server.url("/nothing"), "%1"}, false, ""},
        {"refused", {refusingUrl("/x"), "%1"}, false, ""},
        {"an option-like URL", {"--help", "%1"}, false, ""},
        {"another scheme", {"ftp://127.0.0.1/x", "%1"}, false, ""},
        {"one argument", {server.url("/ok")}, false, ""},
        {"three arguments", {server.url("/ok"), "%1", "extra"}, false, ""},
        {"into a missing folder", {server.url("/ok"), dir.filePath("no/such/folder/file")}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString savePath = dir.filePath("file.bin");
        QFile::remove(savePath);
        QStringList arguments = c.arguments;
        arguments.replaceInStrings("%1", savePath);
        const ManagerRun run = runManager(arguments);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode == 0, c.saved) << run.exitCode;
        QFile saved(savePath);
        EXPECT_EQ(saved.exists(), c.saved);
        if (c.saved && saved.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(saved.readAll().toStdString(), c.content);
        }
        // No temporary file is left beside the save path.
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeOne("local.txt");
        EXPECT_TRUE(left.isEmpty() || left == QStringList{"file.bin"}) << left.join(' ').toStdString();
    }
}

TEST(DownloadManager, ASilentServerEndsTheDownloadInBoundedTime)
{
    SilentServer server;
    QTemporaryDir dir;
    const QString savePath = dir.filePath("file.bin");
    const ManagerRun run = runManager({server.url("/x"), savePath}, "0.001");
    ASSERT_TRUE(run.exited);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(QFile::exists(savePath));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(DownloadManager, TakesOnlyWebLocations)
{
    LoopbackHttp server;
    server.route("/ok", {"200 OK", "served"});
    QTemporaryDir dir;
    const QString local = userFile(dir);
    struct Case {
        QString location;
        bool taken;
    } const cases[] = {
        {server.url("/ok"), true},
        {server.url("/ok").replace("http:", "HTTP:"), true},
        {QUrl::fromLocalFile(local).toString(), false},
        {QUrl::fromLocalFile(local).toString().replace("file:", "FILE:"), false},
        {local, false},
        {"http:///x", false},
        {"ftp://127.0.0.1/x", false},
        {"data:,served", false},
    };
    const QString savePath = dir.filePath("file.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        const ManagerRun run = runManager({c.location, savePath});
        ASSERT_TRUE(run.exited);
        if (c.taken) {
            EXPECT_EQ(run.exitCode, 0) << run.errorText;
        } else {
            EXPECT_EQ(run.exitCode, 3);
            EXPECT_EQ(run.errorText,
                      "QuarnDownloadManager: not an http or https URL: " + c.location.toStdString() + "\n");
        }
        EXPECT_EQ(QFile::exists(savePath), c.taken);
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeOne("local.txt");
        EXPECT_EQ(left, c.taken ? QStringList{"file.bin"} : QStringList{});
        QFile::remove(savePath);
    }
}

TEST(DownloadManager, TheOverallLimitEndsWithItsOwnReason)
{
    // At scale 0 the hour is over before the silent peer could say anything, and before the rate
    // window of 30 slices has been looked at.
    SilentServer server;
    QTemporaryDir dir;
    const QString savePath = dir.filePath("file.bin");
    const ManagerRun run = runManager({server.url("/x"), savePath}, "0");
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.errorText, "QuarnDownloadManager: stopped: the download took longer than 60 minutes\n");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

namespace {

constexpr long long kMiB = 1024 * 1024;

/// One MiB of the fast body; each differs from its neighbours, so a lost or repeated one shows.
std::string fastPiece(long long index)
{
    return std::string(kMiB, static_cast<char>('a' + index % 26));
}

std::string replyHead(const std::string& length)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + length + "Connection: close\r\n\r\n";
}

/// The whole body of pieces, as fast as the peer takes it; sent, when given, counts what went out.
ScriptedServer::Script fastBody(long long pieces, std::atomic<long long>* sent = nullptr)
{
    return [pieces, sent](int connection, const std::atomic<bool>& stopping) {
        if (!sendAll(connection, replyHead("Content-Length: " + std::to_string(pieces * kMiB) + "\r\n")))
            return;
        for (long long i = 0; i < pieces && !stopping; ++i) {
            if (!sendAll(connection, fastPiece(i)))
                return;
            if (sent)
                *sent += kMiB;
        }
    };
}

/// The head at once, then body one byte per pause.
ScriptedServer::Script drippingBody(const std::string& body, int pauseMs)
{
    const ScriptedServer::Script drip = drippingReply(body, pauseMs);
    return [drip, body](int connection, const std::atomic<bool>& stopping) {
        if (sendAll(connection, replyHead("Content-Length: " + std::to_string(body.size()) + "\r\n")))
            drip(connection, stopping);
    };
}

/// A chunked body that never ends; sent counts what of it went out.
ScriptedServer::Script endlessBody(std::atomic<long long>& sent)
{
    return [&sent](int connection, const std::atomic<bool>& stopping) {
        const std::string chunk = "100000\r\n" + fastPiece(0) + "\r\n";
        if (!sendAll(connection, replyHead("Transfer-Encoding: chunked\r\n")))
            return;
        while (!stopping && sendAll(connection, chunk))
            sent += kMiB;
    };
}

/// A head promising more than the cap, one MiB, then silence until the peer goes.
ScriptedServer::Script promisingTooMuch(long long length)
{
    return [length](int connection, const std::atomic<bool>& stopping) {
        if (!sendAll(connection, replyHead("Content-Length: " + std::to_string(length) + "\r\n") + fastPiece(0)))
            return;
        pollfd gone{connection, POLLIN, 0};
        while (!stopping && ::poll(&gone, 1, 20) == 0) {
        }
    };
}

/// True when the file holds exactly the fast body of pieces.
bool holdsFastBody(const QString& path, long long pieces)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != pieces * kMiB)
        return false;
    std::string piece(kMiB, '\0');
    for (long long i = 0; i < pieces; ++i) {
        if (file.read(piece.data(), kMiB) != kMiB || piece != fastPiece(i))
            return false;
    }
    return true;
}

/// While it lives, gives back the room of every file that a running download manager writes in a
/// folder, keeping the files' sizes: gigabytes then pass through it into a temporary folder far smaller
/// than that. The files are found through the manager's descriptors, as they may have no name yet.
class RoomGiver {
public:
    explicit RoomGiver(const QString& folder) : folder_(QFile::encodeName(folder).toStdString() + "/")
    {
        thread_ = std::thread([this] {
            while (!stopping_) {
                giveBack();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~RoomGiver()
    {
        stopping_ = true;
        thread_.join();
    }

    /// The errno of the first hole the folder's file system could not punch, 0 when none.
    int error() const { return error_; }
    /// How many holes were punched.
    long long punched() const { return punched_; }

private:
    void giveBack()
    {
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm("/proc/" + pid + "/comm");
            if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("QuarnDownloadMa"))
                continue;
            const QString fds = "/proc/" + pid + "/fd";
            for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
                const std::string link = QFile::encodeName(fds + "/" + fd).toStdString();
                char target[4096];
                const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
                if (length > 0 && std::string(target, static_cast<size_t>(length)).rfind(folder_, 0) == 0)
                    punch(link);
            }
        }
    }

    void punch(const std::string& link)
    {
        const int fd = ::open(link.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return; // closed meanwhile
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, info.st_size) == 0) {
                ++punched_;
            } else {
                int none = 0;
                error_.compare_exchange_strong(none, errno);
            }
        }
        ::close(fd);
    }

    std::string folder_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> error_{0};
    std::atomic<long long> punched_{0};
    std::thread thread_;
};

} // namespace

TEST(DownloadManager, BoundsMemoryRateAndSize)
{
    // Far more than the 64 MB the manager may hold, yet room enough in a small temporary folder.
    constexpr long long kFastPieces = 256;
    constexpr long kPeakLimitKb = 64 * 1024;
    constexpr long long kCap = 4LL << 30;
    // What the sockets and the reply hold between us and the manager when it stops.
    constexpr long long kInFlight = 64 * kMiB;
    std::atomic<long long> endlessSent{0};
    // At this scale a second is 50 ms: the drip gives a byte a second, so the idle time-out (also 30 s)
    // never ends it, and its 60 bytes outlast one 30 s rate window.
    const char* const kScale = "0.05";
    struct Case {
        const char* what;
        ScriptedServer::Script script;
        const char* timeScale;
        bool saved;
        const char* message; // part of what it tells on stderr when it fails
        const std::atomic<long long>* sent; // when set, the body went out until the manager stopped at the cap
    } cases[] = {
        {"a fast 256 MiB body", fastBody(kFastPieces), nullptr, true, nullptr, nullptr},
        {"a drip of one byte a second", drippingBody(std::string(60, 'd'), 50), kScale, false,
         "fewer than 1024 bytes arrived in 30 seconds", nullptr},
        {"an endless body without Content-Length", endlessBody(endlessSent), nullptr, false, "larger than 4 GiB",
         &endlessSent},
        {"a Content-Length past 4 GiB", promisingTooMuch(kCap + kMiB), kScale, false, "larger than 4 GiB",
         nullptr},
    };
    QTemporaryDir dir;
    const QString savePath = dir.filePath("file.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server(c.script);
        // The 4 GiB that pass to reach the cap are written, and given back as they come.
        std::optional<RoomGiver> room;
        if (c.sent)
            room.emplace(dir.path());
        const ManagerRun run = runManager({server.url("/x"), savePath}, c.timeScale);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode == 0, c.saved) << run.exitCode << " " << run.errorText;
        EXPECT_LT(run.peakKb, kPeakLimitKb);
        if (c.saved) {
            EXPECT_EQ(run.errorText, "");
            EXPECT_TRUE(holdsFastBody(savePath, kFastPieces));
        } else {
            EXPECT_NE(run.errorText.find(c.message), std::string::npos) << run.errorText;
            EXPECT_FALSE(QFile::exists(savePath));
        }
        if (c.sent) {
            EXPECT_GT(c.sent->load(), kCap);
            EXPECT_LT(c.sent->load(), kCap + kInFlight);
            EXPECT_EQ(room->error(), 0) << "the temporary folder's file system cannot give back the room of a file "
                                           "being written: "
                                        << std::strerror(room->error());
            EXPECT_GT(room->punched(), 0) << "no file of the manager was found in the temporary folder";
        }
        room.reset();
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty() || (c.saved && left == QStringList{"file.bin"})) << left.join(' ').toStdString();
        QFile::remove(savePath);
    }
}

TEST(DownloadManager, PeakMemoryIsTheManagersOwn)
{
    // What this process holds while it starts the manager must not count as the manager's.
    std::vector<char> held(256 * kMiB);
    std::memset(held.data(), 1, held.size());
    SilentServer server;
    QTemporaryDir dir;
    const ManagerRun run = runManager({server.url("/x"), dir.filePath("file.bin")}, "0.001");
    ASSERT_TRUE(run.exited);
    EXPECT_GT(run.peakKb, 0);
    EXPECT_LT(run.peakKb, 64 * 1024) << "this process holds " << held.size() / kMiB << " MiB";
}

TEST(DownloadManager, AFailedWriteEndsTheDownloadAtOnce)
{
    constexpr long long kPieces = 1024; // 1 GiB, far more than what the file may take
    constexpr rlim_t kFileLimit = 4 * kMiB;
    std::atomic<long long> sent{0};
    ScriptedServer server(fastBody(kPieces, &sent));
    QTemporaryDir dir;
    const QString savePath = dir.filePath("file.bin");

    const ManagerRun run = runManager({server.url("/x"), savePath}, nullptr, kFileLimit);

    ASSERT_TRUE(run.exited) << run.errorText;
    EXPECT_EQ(run.exitCode, 4) << run.errorText;
    EXPECT_NE(run.errorText.find("cannot write"), std::string::npos) << run.errorText;
    // It stopped near the limit rather than fetching the whole body to throw it away.
    EXPECT_LT(sent.load(), 256 * kMiB);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
