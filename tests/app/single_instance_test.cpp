// Two real processes of the program: the second one tells its user and ends; a killed first one
// does not keep the next start out.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir(home.path()).mkpath("config/Quarn"));
        ASSERT_TRUE(QDir(home.path()).mkpath("runtime"));
        QFile ini(home.filePath("config/Quarn/Drevik.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[warn]\nrescan=false\n");
        ini.close();

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
        environment.insert("DREVIK_MACHINE", "");
        lockPath = home.filePath(QStringLiteral("runtime/Drevik3-%1.lock").arg(getuid()));
    }

    void start(QProcess& process, const QString& program)
    {
        process.setProcessEnvironment(environment);
        process.start(program, QStringList());
        ASSERT_TRUE(process.waitForStarted(10000)) << qPrintable(program);
    }

    /// Waits until the lock file names `pid` as its owner; false when it does not within 20 s.
    bool waitForLockOwner(qint64 pid)
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QFile lock(lockPath);
            if (lock.open(QIODevice::ReadOnly) && lock.readLine().trimmed().toLongLong() == pid)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    /// Runs the answering start-up to its end and returns what it printed.
    QString runSecond(int* exitCode)
    {
        QProcess second;
        start(second, SECOND_INSTANCE_PROGRAM);
        if (!second.waitForFinished(30000)) {
            second.kill();
            second.waitForFinished();
            *exitCode = -1;
            return "(did not end)";
        }
        *exitCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
        return QString::fromUtf8(second.readAllStandardOutput());
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
    QString lockPath;
};

const char kAlreadyOpen[] = "box|Drevik|An instance of the Drevik application is already open.|windows=0\n";

TEST_F(SingleInstance, SecondStartTellsItsUserAndEndsWithZero)
{
    QProcess first;
    start(first, DREVIK3_PROGRAM);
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
    ASSERT_TRUE(QFile::exists(lockPath));

    QProcess next;
    start(next, DREVIK3_PROGRAM);
    ASSERT_TRUE(waitForLockOwner(next.processId()));
    EXPECT_EQ(next.state(), QProcess::Running);

    // The new start holds the guard, so a further start is the second one.
    int exitCode = -1;
    EXPECT_EQ(runSecond(&exitCode), kAlreadyOpen);
    EXPECT_EQ(exitCode, 0);

    next.kill();
    next.waitForFinished();
}

TEST_F(SingleInstance, AloneTheAnsweringStartOpensTheMainWindow)
{
    // Without a first instance the same start-up shows no box and keeps running with its window.
    QProcess alone;
    start(alone, SECOND_INSTANCE_PROGRAM);
    ASSERT_TRUE(waitForLockOwner(alone.processId()));
    EXPECT_FALSE(alone.waitForFinished(500));
    EXPECT_EQ(QString::fromUtf8(alone.readAllStandardOutput()), QString());
    alone.kill();
    alone.waitForFinished();
}

} // namespace
