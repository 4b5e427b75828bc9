#include "QtSingleApplication.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kFolderRefused[] = "Drevik3: refusing the lock folder %1: it is not a private folder of this user. "
                              "Starting without the one-window lock.";
const char kFileRefused[] = "Drevik3: refusing the lock file %1: it is not a plain file of this user. "
                            "Starting without the one-window lock.";
const char kFolderUnmade[] = "Drevik3: cannot make the lock folder %1: %2. Starting without the one-window lock.";

/// True for a real folder of ours that no one else may write into.
bool isOwnPrivateFolder(const QString& path)
{
    struct stat info;
    return lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/// Makes the folder with mode 0700, or keeps it when it is already a real folder of ours. When it cannot
/// be made at all, `unmade` tells why.
bool makeOwnPrivateFolder(const QString& path, QString* unmade)
{
    const QByteArray name = QFile::encodeName(path);
    if (mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *unmade = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Through a descriptor, so that what is checked is what gets fixed; a link or a file does not open.
    const int fd = open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    // The umask may have taken bits from 0700; the folder is ours, so put them back.
    const bool own = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
                     ((info.st_mode & 07777) == 0700 || fchmod(fd, 0700) == 0);
    close(fd);
    return own;
}

/// True when the open file is a plain file of ours.
bool isOwnPlainFile(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == getuid();
}

/// True when there is no lock file yet, or a plain file of ours.
bool isOwnLockFileOrNone(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const bool own = isOwnPlainFile(fd);
    close(fd);
    return own;
}

/// True when the lock file is readable and names a process; whether that one still runs is not asked.
bool namesAProcess(const QLockFile& lock)
{
    qint64 pid = 0;
    QString host;
    QString application;
    return lock.getLockInfo(&pid, &host, &application);
}

/// Held by a start while it tries the lock and takes it over. Without it, a start that found the file
/// empty could remove the file that another start had just made (removal goes by name) and make its
/// own, and both would open their windows. A file that stays, locked with flock: a start that dies
/// lets go of it at once.
class TakeoverGuard {
public:
    explicit TakeoverGuard(const QString& lockPath)
    {
        const QByteArray name = QFile::encodeName(lockPath + QStringLiteral(".guard"));
        fd = open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        int locked = -1;
        if (isOwnPlainFile(fd)) {
            while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
        }
        if (locked != 0)
            release();
    }
    ~TakeoverGuard() { release(); }
    TakeoverGuard(const TakeoverGuard&) = delete;
    TakeoverGuard& operator=(const TakeoverGuard&) = delete;

private:
    void release()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    int fd = -1;
};

} // namespace

QString QtSingleApplication::lockPath(QString* refusal)
{
    // Every start of one user must meet the same lock, yet cron, su and cleaned terminals lack
    // XDG_RUNTIME_DIR or name another one: so the folder follows from the user id alone, the same for
    // every start. Only root makes /run/user/<uid>, so no other account can squat it; /tmp serves users
    // without one. The root is moved only by tests, which must never meet a real instance.
    const QString root = qEnvironmentVariable("DREVIK_LOCK_ROOT");
    const uid_t uid = getuid();
    QString folder = QDir::cleanPath(root + QStringLiteral("/run/user/%1").arg(uid));
    if (!isOwnPrivateFolder(folder)) {
        folder = QDir::cleanPath(root + QStringLiteral("/tmp/drevik-%1").arg(uid));
        QString unmade;
        if (!makeOwnPrivateFolder(folder, &unmade)) {
            if (refusal)
                *refusal = unmade.isEmpty() ? QString::fromLatin1(kFolderRefused).arg(folder)
                                            : QString::fromLatin1(kFolderUnmade).arg(folder, unmade);
            return QString();
        }
    }
    const QString path = QDir(folder).filePath(QStringLiteral("Drevik3-%1.lock").arg(uid));
    if (!isOwnLockFileOrNone(path)) {
        if (refusal)
            *refusal = QString::fromLatin1(kFileRefused).arg(path);
        return QString();
    }
    return path;
}

QtSingleApplication::QtSingleApplication(int& argc, char** argv, bool GUIenabled)
    : QApplication(argc, argv, GUIenabled)
{
    QString refusal;
    const QString path = lockPath(&refusal);
    if (path.isEmpty()) {
        // Without the lock rather than not at all: no other account may keep the program from starting.
        std::fprintf(stderr, "%s\n", qUtf8Printable(refusal));
        return;
    }
    lock = takeLock(path, &running);
}

std::unique_ptr<QLockFile> QtSingleApplication::takeLock(const QString& path, bool* running)
{
    auto lock = std::make_unique<QLockFile>(path);
    // Never stale by age: only a lock whose owner process is gone is taken over.
    lock->setStaleLockTime(0);
    // Without the guard (a file in its place that is not ours) the start goes on as it would alone.
    const TakeoverGuard guard(path);
    if (!lock->tryLock(0) && lock->error() == QLockFile::LockFailedError && !namesAProcess(*lock)) {
        // An empty or garbled file, as a start cut off between making and writing it leaves, is no one's
        // lock. A live holder keeps its file locked while it runs, so then nothing is removed.
        if (lock->removeStaleLockFile())
            lock->tryLock(0);
    }
    // A lock that cannot be written at all decides nothing; the program then runs.
    *running = !lock->isLocked() && lock->error() == QLockFile::LockFailedError;
    return lock;
}

bool QtSingleApplication::isRunning() const
{
    return running;
}
