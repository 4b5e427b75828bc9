#include "QtSingleApplication.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

QString QtSingleApplication::lockPath()
{
    // The runtime folder is the user's own; the temporary folder is shared, hence the user id in the name.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("Drevik3-%1.lock").arg(getuid()));
}

QtSingleApplication::QtSingleApplication(int& argc, char** argv, bool GUIenabled)
    : QApplication(argc, argv, GUIenabled), lock(lockPath())
{
    // Never stale by age: only a lock whose owner process is gone is taken over.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        // A lock that cannot be written at all decides nothing; the program then runs.
        running = lock.error() == QLockFile::LockFailedError;
}

bool QtSingleApplication::isRunning() const
{
    return running;
}
