// Two real processes of the program: the second one tells its user and ends; a killed first one
// does not keep the next start out; every start of one user meets the same lock, whatever its
// environment, and a lock folder or file that another account could hold is refused.
#include <QtSingleApplication.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "../core/qt_print.h"

#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// This is the exact line the answering start-up prints for its box. The windows=0 part requires
// that no main window existed while the box was up.
const char kAlreadyOpen[] = "box|Drevik|An instance of the Drevik application is already open.|windows=0\n";
// The window watcher prints this once, when the first main window shows.
const char kWindowShown[] = "window|shown\n";
// arg() fills %1 with the refused path, and the result must appear word for word in the program's
// standard error.
const char kFolderRefused[] = "Drevik3: refusing the lock folder %1: it is not a private folder of this user. "
                              "Starting without the one-window lock.";
const char kFileRefused[] = "Drevik3: refusing the lock file %1: it is not a plain file of this user. "
                            "Starting without the one-window lock.";
// %2: the system's text for the error, in the user's language.
const char kFolderUnmade[] = "Drevik3: cannot make the lock folder %1: %2. Starting without the one-window lock.";

// These paths are relative to a lock root, so they apply under any test's own root. The uid keeps
// them separate for each user.
QString userFolder()
{
    return QStringLiteral("run/user/%1").arg(getuid());
}

QString privateFolder()
{
    return QStringLiteral("tmp/drevik-%1").arg(getuid());
}

QString lockName()
{
    return QStringLiteral("Drevik3-%1.lock").arg(getuid());
}

// mkdir fails if the path already exists, so every folder this makes is new and has exactly the
// given mode, including the sticky bit in 01777.
bool makeFolder(const QString& path, mode_t mode)
{
    // chmod after mkdir, since the umask would take bits away.
    return mkdir(QFile::encodeName(path).constData(), mode) == 0 && chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool makeLink(const QString& target, const QString& link)
{
    return symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool makeFile(const QString& path)
{
    QFile file(path);
    // The file gets fixed content, and all 5 bytes are checked so that a short write fails.
    return file.open(QIODevice::WriteOnly) && file.write("4242\n") == 5;
}

bool giveToNobody(const QString& path)
{
    // This fails when there is no account named nobody or when the change of owner is refused, as
    // it is without root. lchown changes a link itself, not its target.
    const passwd* nobody = getpwnam("nobody");
    return nobody && lchown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
}

mode_t modeOf(const QString& path)
{
    // lstat reports a link's own mode rather than its target's. If the call fails, the zeroed
    // struct yields 0.
    struct stat info {};
    lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

/// The lock's folders as the system has them, under a root of the test's own: the program's real lock
/// stays out of reach, so no test meets a running instance or another test.
bool makeLockRoot(const QString& root)
{
    // tmp gets 01777, like a shared temporary folder, so anything inside it may belong to another
    // account. run/user is made with the default mode.
    return QDir().mkpath(root + "/run/user") && makeFolder(root + "/tmp", 01777);
}

// Each test gets its own home with a config folder, two runtime folders and a lock root, so the
// real user's settings and lock are never touched.
class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir(home.path()).mkpath("config/Quarn"));
        ASSERT_TRUE(makeFolder(home.filePath("runtime"), 0700));
        ASSERT_TRUE(makeFolder(home.filePath("other-runtime"), 0700));
        // The settings file is written before any process starts, so each start reads it.
        QFile ini(home.filePath("config/Quarn/Drevik.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[warn]\nrescan=false\n");
        ini.close();
        lockRoot = home.filePath("lock");
        ASSERT_TRUE(makeLockRoot(lockRoot));
        // The user's runtime folder exists at 0700, so by default the lock goes under
        // run/user/<uid>. Tests that want the private folder remove it again.
        ASSERT_TRUE(makeFolder(lockRoot + "/" + userFolder(), 0700));

        environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the processes show windows without a display.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
        environment.insert("DREVIK_LOCK_ROOT", lockRoot);
        environment.insert("DREVIK_MACHINE", "");
        // This is where the lock is expected while the runtime folder is in place.
        lockPath = lockRoot + "/" + userFolder() + "/" + lockName();
    }

    void start(QProcess& process, const QString& program, const QProcessEnvironment& env)
    {
        process.setProcessEnvironment(env);
        process.start(program, QStringList());
        ASSERT_TRUE(process.waitForStarted(10000)) << qPrintable(program);
    }

    void start(QProcess& process, const QString& program) { start(process, program, environment); }

    /// Waits until the lock file names `pid` as its owner.
    ::testing::AssertionResult waitForLockOwner(qint64 pid)
    {
        const std::string awaited = "the lock file naming process " + std::to_string(pid) + " as its owner";
        // Polls by reading the file's first line as a number. An empty or unreadable file reads as
        // 0, and 0 never equals a started process's id.
        return waitUntil(
            [&] {
                QFile lock(lockPath);
                return lock.open(QIODevice::ReadOnly) && lock.readLine().trimmed().toLongLong() == pid;
            },
            awaited.c_str());
    }

    /// The first line the process prints (its box or its window), or "(nothing)" within 20 s.
    static QString firstLine(QProcess& process)
    {
        // Waiting in 100 ms steps means an ended process is noticed at once, not after the full 20
        // s.
        QDeadlineTimer deadline(20000);
        while (!process.canReadLine()) {
            // A process that ends without printing a whole line gives the marker, which matches
            // neither expected line.
            if (process.state() != QProcess::Running || deadline.hasExpired())
                return "(nothing)";
            process.waitForReadyRead(100);
        }
        return QString::fromUtf8(process.readLine());
    }

    /// Runs the answering start-up to its end and returns what it printed; a start that opens its
    /// window instead is ended at once.
    QString runSecond(int* exitCode, const QProcessEnvironment& env)
    {
        QProcess second;
        start(second, SECOND_INSTANCE_PROGRAM, env);
        const QString first = firstLine(second);
        // A shown window means this start got past the lock and would keep running, so it is
        // killed at once. A start still running after 30 s is killed the same way.
        if (first == kWindowShown || !second.waitForFinished(30000)) {
            second.kill();
            second.waitForFinished();
            *exitCode = -1;
            // Appending the marker makes any comparison with kAlreadyOpen fail while showing what
            // was printed.
            return first + "(did not end)";
        }
        *exitCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
        // The whole output is compared, so any text after the box line fails the check.
        return first + QString::fromUtf8(second.readAllStandardOutput());
    }

    QString runSecond(int* exitCode) { return runSecond(exitCode, environment); }

    /// A further start meets the lock that `first` holds: it tells its user and ends, while `first` runs
    /// on; `first` is ended afterwards.
    void expectNextStartTurnedAway(QProcess& first)
    {
        int exitCode = -1;
        EXPECT_EQ(runSecond(&exitCode), kAlreadyOpen);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(first.state(), QProcess::Running);
        first.kill();
        first.waitForFinished();
    }

    QTemporaryDir home;
    QString lockRoot;
    QProcessEnvironment environment;
    QString lockPath;
};

TEST_F(SingleInstance, SecondStartTellsItsUserAndEndsWithZero)
{
    QProcess first;
    start(first, DREVIK3_PROGRAM);
    // Waiting until the file names the first process means it holds the lock before the second
    // start begins.
    ASSERT_TRUE(waitForLockOwner(first.processId()));

    int exitCode = 0;
    EXPECT_EQ(runSecond(&exitCode), kAlreadyOpen);
    EXPECT_EQ(exitCode, 0);
    // The first instance sees nothing and goes on running.
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(QString::fromUtf8(first.readAllStandardOutput()), QString());

    first.kill();
    first.waitForFinished();
}

TEST_F(SingleInstance, StartAfterTheFirstWasKilledRunsNormally)
{
    QProcess first;
    start(first, DREVIK3_PROGRAM);
    ASSERT_TRUE(waitForLockOwner(first.processId()));
    first.kill();  // SIGKILL: the lock file stays behind
    ASSERT_TRUE(first.waitForFinished(10000));
    // The file left behind names a dead process, so the next start has to take over an existing
    // file.
    ASSERT_TRUE(QFile::exists(lockPath));

    QProcess next;
    start(next, DREVIK3_PROGRAM);
    // The file now names the new process, which shows that the takeover rewrote it.
    ASSERT_TRUE(waitForLockOwner(next.processId()));
    EXPECT_EQ(next.state(), QProcess::Running);

    // The new start holds the guard, so a further start is the second one.
    int exitCode = -1;
    EXPECT_EQ(runSecond(&exitCode), kAlreadyOpen);
    EXPECT_EQ(exitCode, 0);

    next.kill();
    next.waitForFinished();
}

TEST_F(SingleInstance, ALockFileThatNamesNoProcessIsTakenOver)
{
    struct Case {
        const char* what;
        // No case names a live process. Empty and garbled contents hold no number, and the third
        // case names process 0 outright.
        QByteArray contents;
    } const cases[] = {
        {"empty, as a start killed before writing it leaves it", ""},
        {"garbled", "\x01\xff not a process\n\n"},
        {"a process number of zero", "0\nDrevik3\nhost\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile left(lockPath);
        // Truncating replaces the previous case's contents entirely. The previous case's holder
        // was already killed by expectNextStartTurnedAway.
        ASSERT_TRUE(left.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(left.write(c.contents), c.contents.size());
        left.close();

        QProcess first;
        start(first, SECOND_INSTANCE_PROGRAM);
        // The window line shows that this start took the lock over rather than showing the box.
        EXPECT_EQ(firstLine(first), kWindowShown);
        EXPECT_TRUE(waitForLockOwner(first.processId()));

        // The start that took the lock over holds it like any other.
        expectNextStartTurnedAway(first);
    }
}

TEST_F(SingleInstance, ARunningInstanceWhoseLockFileWasEmptiedStillTurnsTheNextStartAway)
{
    QProcess first;
    start(first, DREVIK3_PROGRAM);
    ASSERT_TRUE(waitForLockOwner(first.processId()));
    QFile lock(lockPath);
    // The holder keeps running while its file is emptied, so the next start is turned away only if
    // the lock does not rest on the written process number alone.
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.close();

    expectNextStartTurnedAway(first);
}

TEST_F(SingleInstance, StartsAtOneMomentOnAnEmptiedLockFileLetExactlyOneIn)
{
    // Six starts in each of 8 rounds, each round beginning on an emptied file, where every start
    // may try to take the lock over.
    constexpr int kStarts = 6;
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QFile emptied(lockPath);
        ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
        emptied.close();

        std::array<QProcess, kStarts> starts;
        // Every start is launched before any output is read, so they all reach the lock at nearly
        // the same moment.
        for (QProcess& p : starts)
            start(p, SECOND_INSTANCE_PROGRAM);
        int windows = 0;
        // Output is read in launch order. Each read waits up to 20 s, and windows counts the
        // starts that got in.
        for (QProcess& p : starts) {
            const QString first = firstLine(p);
            if (first == kWindowShown) {
                ++windows;
                continue;
            }
            EXPECT_EQ(first, kAlreadyOpen);
            // A start that was turned away ends on its own with exit code 0. The one that got in
            // keeps running until the loop below kills it.
            EXPECT_TRUE(p.waitForFinished(30000));
            EXPECT_EQ(p.exitCode(), 0);
        }
        EXPECT_EQ(windows, 1) << "exactly one start opens its window";
        // Every process is killed, including those that already ended, so none survives into the
        // next round.
        for (QProcess& p : starts) {
            p.kill();
            p.waitForFinished();
        }
    }
}

TEST(LockTakeover, TakersAtOneMomentOnAnEmptiedFileLetExactlyOneIn)
{
    // Threads stand in for the starts, many rounds over: each opens the files on its own, so their
    // locks meet as those of processes do, and the moment they all try at is far narrower.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Drevik3.lock");
    constexpr int kTakers = 8;
    // Many rounds, because the window in which a double entry could happen is narrow and may show
    // only rarely.
    constexpr int kRounds = 1000;
    for (int round = 0; round < kRounds; ++round) {
        QFile emptied(path);
        ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
        emptied.close();

        // Each taker keeps its own lock object and its own running flag. A flag set to true means
        // another holder was found; a flag left false means that taker goes on.
        std::array<std::unique_ptr<QLockFile>, kTakers> locks;
        std::array<bool, kTakers> running{};
        // This is a countdown barrier: each thread decrements the count and spins until it reaches
        // zero, so the takeLock calls begin together.
        std::atomic<int> waiting{kTakers};
        std::vector<std::thread> takers;
        for (int i = 0; i < kTakers; ++i)
            takers.emplace_back([&, i] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                locks[i] = QtSingleApplication::takeLock(path, &running[i]);
            });
        for (std::thread& t : takers)
            t.join();
        const auto goingOn = std::count(running.begin(), running.end(), false);
        // holding counts the lock objects that are still locked after every thread has joined.
        const auto holding = std::count_if(locks.begin(), locks.end(), [](const auto& l) { return l->isLocked(); });
        // ASSERT stops at the first failing round, and the round number is reported with it.
        ASSERT_EQ(goingOn, 1) << "round " << round;
        ASSERT_EQ(holding, 1) << "round " << round;
    }
}

TEST_F(SingleInstance, AloneTheAnsweringStartOpensTheMainWindow)
{
    // Without a first instance the same start-up shows no box and keeps running with its window.
    QProcess alone;
    // With no first instance, the answering start-up has no box to answer, so it shows its window.
    start(alone, SECOND_INSTANCE_PROGRAM);
    EXPECT_EQ(firstLine(alone), kWindowShown);
    EXPECT_TRUE(waitForLockOwner(alone.processId()));
    EXPECT_EQ(alone.state(), QProcess::Running);
    alone.kill();
    alone.waitForFinished();
    // After the window line, nothing more was printed, not even a box.
    EXPECT_EQ(QString::fromUtf8(alone.readAllStandardOutput()), QString());
}

/// Whether the user has a runtime folder of their own; without one the lock is in the private folder.
class OneWindowPerUser : public SingleInstance, public ::testing::WithParamInterface<bool> {};

TEST_P(OneWindowPerUser, WhateverRuntimeFolderTheLaterStartsName)
{
    // Without the runtime folder, the first start makes the private folder under tmp and locks
    // there.
    if (!GetParam()) {
        ASSERT_TRUE(QDir(lockRoot).rmdir(userFolder()));
    }
    const QString lockFolder = lockRoot + "/" + (GetParam() ? userFolder() : privateFolder());

    QProcess first;
    start(first, SECOND_INSTANCE_PROGRAM);
    ASSERT_EQ(firstLine(first), kWindowShown);
    EXPECT_TRUE(QFile::exists(lockFolder + "/" + lockName()));

    struct Later {
        const char* name;
        const char* runtime;  // null: the start has no XDG_RUNTIME_DIR at all
    };
    const QByteArray otherRuntime = QFile::encodeName(home.filePath("other-runtime"));
    // Later starts differ only in XDG_RUNTIME_DIR. Each must still meet the first start's lock,
    // which shows that the lock path does not follow that variable.
    const Later laters[] = {
        {"another runtime folder", otherRuntime.constData()},
        {"no runtime folder", nullptr},
        {"an empty runtime folder", ""},
    };
    for (const Later& later : laters) {
        SCOPED_TRACE(later.name);
        QProcessEnvironment env = environment;
        // A null entry removes the variable entirely, which is kept apart from setting it to an
        // empty string.
        if (later.runtime)
            env.insert("XDG_RUNTIME_DIR", QString::fromLocal8Bit(later.runtime));
        else
            env.remove("XDG_RUNTIME_DIR");
        int exitCode = -1;
        EXPECT_EQ(runSecond(&exitCode, env), kAlreadyOpen);
        EXPECT_EQ(exitCode, 0);
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(LockFolder, OneWindowPerUser, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UsersRuntimeFolder" : "PrivateTemporaryFolder";
                         });

// squat prepares the private folder's path before the start. needsRoot marks rows that must hand
// something to another account.
struct Refused {
    const char* name;
    bool needsRoot;
    std::function<bool(const QString& folder, const QString& elsewhere)> squat;
};

void PrintTo(const Refused& row, std::ostream* out)
{
    *out << row.name;
}

class RefusedLockFolder : public SingleInstance, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedLockFolder, StartSaysWhyAndOpensItsWindowWithoutTheLock)
{
    if (GetParam().needsRoot && getuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    // Removing the runtime folder sends the lock to the private folder, which is the path the
    // squat occupies.
    ASSERT_TRUE(QDir(lockRoot).rmdir(userFolder()));
    const QString folder = lockRoot + "/" + privateFolder();
    const QString elsewhere = home.filePath("elsewhere");
    ASSERT_TRUE(makeFolder(elsewhere, 0700));
    ASSERT_TRUE(GetParam().squat(folder, elsewhere));

    QProcess start1;
    start(start1, SECOND_INSTANCE_PROGRAM);
    // A refused folder does not stop the start: it shows its window and runs without the lock.
    EXPECT_EQ(firstLine(start1), kWindowShown);
    start1.kill();
    start1.waitForFinished();
    // The refusal goes to standard error, which is read after the process ends.
    const QString said = QString::fromUtf8(start1.readAllStandardError());
    EXPECT_TRUE(said.contains(QString(kFolderRefused).arg(folder))) << qPrintable(said);
    // The outside folder stays empty, so nothing was made through a link, and no lock file exists
    // at the refused path.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_FALSE(QFile::exists(folder + "/" + lockName()));
}

INSTANTIATE_TEST_SUITE_P(
    Squatted, RefusedLockFolder,
    ::testing::Values(
        Refused{"LinkToAnotherFolder", false,
                [](const QString& folder, const QString& elsewhere) { return makeLink(elsewhere, folder); }},
        Refused{"FolderOfAnotherUser", true,
                [](const QString& folder, const QString&) {
                    return makeFolder(folder, 0700) && giveToNobody(folder);
                }}),
    [](const ::testing::TestParamInfo<Refused>& info) { return info.param.name; });

/// One lock root as a row leaves it; `elsewhere` is a folder of the user outside the root.
struct LockCase {
    const char* name;
    bool needsRoot;
    // setUp gets the root and the outside folder and reports whether its preparation worked.
    std::function<bool(const QString& root, const QString& elsewhere)> setUp;
    const char* lock;     // the lock file under the root; null when refused
    const char* refused;  // the refused folder or file under the root
    const char* message;  // what the refusal says, of that folder or file
};

void PrintTo(const LockCase& row, std::ostream* out)
{
    *out << row.name;
}

class LockPath : public ::testing::TestWithParam<LockCase> {
protected:
    // lockPath reads DREVIK_LOCK_ROOT from this test's own process, so the variable is cleared
    // after each row.
    void TearDown() override { qunsetenv("DREVIK_LOCK_ROOT"); }
};

QString under(const QString& root, const char* relative)
{
    // arg fills every %1 with the uid. With uid 1000, for example, kRunLock becomes
    // root/run/user/1000/ followed by a lock name that also carries 1000.
    return root + "/" + QString(relative).arg(getuid());
}

TEST_P(LockPath, FollowsFromTheUserIdAndRefusesWhatIsNotTheUsers)
{
    const LockCase& row = GetParam();
    if (row.needsRoot && getuid() != 0)
        GTEST_SKIP() << "only root can give a folder or a file to another user";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath("root");
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(makeLockRoot(root));
    // Open to reading by others, so that a folder link taken for the user's own would show.
    ASSERT_TRUE(makeFolder(elsewhere, 0755));
    ASSERT_TRUE(row.setUp(root, elsewhere));
    // The variable is set in this process because lockPath is called directly here, not in a child
    // process.
    qputenv("DREVIK_LOCK_ROOT", QFile::encodeName(root));

    QString refusal;
    // lockPath returns the chosen file, or an empty string together with the refusal text when it
    // gives up.
    const QString path = QtSingleApplication::lockPath(&refusal);
    if (row.lock) {
        EXPECT_EQ(path, under(root, row.lock));
        EXPECT_EQ(refusal, QString());
        // A chosen folder must end at mode 0700, even where its row created it at 0755.
        EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700u);
    } else {
        EXPECT_EQ(path, QString());
        // The ENOENT text fills %2 of the unmade-folder message, the one row whose parent folder
        // is missing.
        EXPECT_EQ(refusal, QString(row.message)
                               .arg(under(root, row.refused), QString::fromLocal8Bit(std::strerror(ENOENT))));
    }
    // Nothing is made or changed through a link.
    QStringList made = QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // kept is the link target that the LockFileThatIsALink row made itself, so it is the only
    // entry allowed.
    made.removeAll("kept");
    EXPECT_EQ(made, QStringList());
    // The outside folder still has mode 0755, so no chmod went through a link to it.
    EXPECT_EQ(modeOf(elsewhere), 0755u);
}

bool runFolder(const QString& root, mode_t mode)
{
    return makeFolder(under(root, "run/user/%1"), mode);
}

bool tmpFolder(const QString& root, mode_t mode)
{
    return makeFolder(under(root, "tmp/drevik-%1"), mode);
}

const char kRunLock[] = "run/user/%1/Drevik3-%1.lock";
const char kTmpLock[] = "tmp/drevik-%1/Drevik3-%1.lock";

// Rows with a lock path expect success there; rows with a null lock expect the named path to be
// refused with the given message. For example, a 0777 runtime folder is passed over for the
// private folder rather than refused.
INSTANTIATE_TEST_SUITE_P(
    Folders, LockPath,
    ::testing::Values(
        LockCase{"UsersRuntimeFolder", false, [](const QString& r, const QString&) { return runFolder(r, 0700); },
                 kRunLock, nullptr, nullptr},
        LockCase{"NoRuntimeFolderMakesThePrivateOne", false, [](const QString&, const QString&) { return true; },
                 kTmpLock, nullptr, nullptr},
        LockCase{"RuntimeFolderThatIsALink", false,
                 [](const QString& r, const QString& e) { return makeLink(e, under(r, "run/user/%1")); }, kTmpLock,
                 nullptr, nullptr},
        LockCase{"RuntimeFolderOthersMayWriteIn", false,
                 [](const QString& r, const QString&) { return runFolder(r, 0777); }, kTmpLock, nullptr, nullptr},
        LockCase{"RuntimeFolderOfAnotherUser", true,
                 [](const QString& r, const QString&) {
                     return runFolder(r, 0700) && giveToNobody(under(r, "run/user/%1"));
                 },
                 kTmpLock, nullptr, nullptr},
        LockCase{"OwnPrivateFolderIsMadePrivateAgain", false,
                 [](const QString& r, const QString&) { return tmpFolder(r, 0755); }, kTmpLock, nullptr, nullptr},
        LockCase{"OwnLockFileLeftBehind", false,
                 [](const QString& r, const QString&) {
                     // A lock file left behind in the user's own runtime folder is accepted, not
                     // refused.
                     return runFolder(r, 0700) && makeFile(under(r, kRunLock));
                 },
                 kRunLock, nullptr, nullptr},
        LockCase{"PrivateFolderThatIsALink", false,
                 [](const QString& r, const QString& e) { return makeLink(e, under(r, "tmp/drevik-%1")); }, nullptr,
                 "tmp/drevik-%1", kFolderRefused},
        LockCase{"PrivateFolderThatIsAFile", false,
                 [](const QString& r, const QString&) { return makeFile(under(r, "tmp/drevik-%1")); }, nullptr,
                 "tmp/drevik-%1", kFolderRefused},
        LockCase{"PrivateFolderWhoseParentIsMissing", false,
                 [](const QString& r, const QString&) { return QDir(r).rmdir("tmp"); }, nullptr, "tmp/drevik-%1",
                 kFolderUnmade},
        LockCase{"PrivateFolderOfAnotherUser", true,
                 [](const QString& r, const QString&) {
                     return tmpFolder(r, 0700) && giveToNobody(under(r, "tmp/drevik-%1"));
                 },
                 nullptr, "tmp/drevik-%1", kFolderRefused},
        LockCase{"LockFileThatIsALink", false,
                 [](const QString& r, const QString& e) {
                     return runFolder(r, 0700) && makeFile(e + "/kept") && makeLink(e + "/kept", under(r, kRunLock));
                 },
                 nullptr, kRunLock, kFileRefused},
        LockCase{"LockFileThatIsADanglingLink", false,
                 [](const QString& r, const QString& e) {
                     // The link points at a file that does not exist. It is still refused, and the
                     // outside folder must stay empty, so nothing was created through it.
                     return runFolder(r, 0700) && makeLink(e + "/made", under(r, kRunLock));
                 },
                 nullptr, kRunLock, kFileRefused},
        LockCase{"LockFileOfAnotherUser", true,
                 [](const QString& r, const QString&) {
                     return runFolder(r, 0700) && makeFile(under(r, kRunLock)) && giveToNobody(under(r, kRunLock));
                 },
                 nullptr, kRunLock, kFileRefused}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return info.param.name; });

} // namespace
