// One long operation of a page on a short-lived thread: the thread, its worker and the page's dialog.
#pragma once

#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

class PageThread {
public:
    /// Creates the thread and moves `worker` (created without parent) onto it; `dialog` may be null.
    PageThread(QObject* worker, QWidget* dialog);

    /// Ends the thread's event loop when the worker emits `signal` (written with SIGNAL()).
    void quitOn(const char* signal);
    /// Releases the thread, the worker and the dialog (closed first) once the thread has finished.
    void releaseOnFinished();
    /// Starts the thread with the priority of the calling thread and shows the dialog.
    void start();
    /// Runs `slot` (its bare name) of the worker on the worker's thread with typed arguments.
    template <typename... Args>
    bool invoke(const char* slot, Args... args)
    {
        return worker && QMetaObject::invokeMethod(worker, slot, Qt::QueuedConnection,
                                                   QArgument<Args>(QMetaType::typeName(qMetaTypeId<Args>()), args)...);
    }
    /// Deletes the thread, the worker and the dialog once the thread no longer runs; false while it runs.
    bool releaseIfFinished();
    /// For the page's completion slot: ends the thread once the worker's slot has returned, waits for
    /// it, then deletes the thread, the worker and the dialog.
    void release();

    // Null once released.
    QPointer<QThread> thread;
    QPointer<QObject> worker;
    QPointer<QWidget> dialog;
};
