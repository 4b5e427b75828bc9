// The single-instance application: one running program per user, decided by a lock file.
#pragma once

#include <QApplication>
#include <QLockFile>
#include <QString>

class QtSingleApplication : public QApplication {
    Q_OBJECT

public:
    /// Takes the user's lock at once; a lock left by a process that no longer runs is taken over.
    QtSingleApplication(int& argc, char** argv, bool GUIenabled = true);

    /// True when another running process of this user holds the lock.
    bool isRunning() const;

    /// The lock file of the current user: in the user's runtime folder, else the temporary folder.
    static QString lockPath();

private:
    QLockFile lock;
    bool running = false;
};
