// The single-instance application: one running program per user, decided by a lock file.
#pragma once

#include <QApplication>
#include <QLockFile>
#include <QString>

#include <memory>

class QtSingleApplication : public QApplication {
    Q_OBJECT

public:
    /// Takes the user's lock at once; a lock left by a process that no longer runs, or a lock file that
    /// names no process, is taken over.
    /// A lock folder or file that is not the user's own is refused: the program then runs without it.
    QtSingleApplication(int& argc, char** argv, bool GUIenabled = true);

    /// True when another running process of this user holds the lock.
    bool isRunning() const;

    /// The lock file of the current user, in /run/user/<uid> when that is the user's own, else in the
    /// private folder /tmp/drevik-<uid> (made when missing); both under DREVIK_LOCK_ROOT when set.
    /// Empty when the folder or the file is not the user's own, or the folder cannot be made, with the
    /// reason in `refusal`.
    static QString lockPath(QString* refusal = nullptr);

    /// Tries the lock at `path` once, taking over a file that names no process; the lock is held while
    /// the returned object lives. `running` tells whether another process holds it. Starts at the same
    /// moment take turns here, so that only one of them can win a file that several found empty.
    static std::unique_ptr<QLockFile> takeLock(const QString& path, bool* running);

private:
    std::unique_ptr<QLockFile> lock;
    bool running = false;
};
