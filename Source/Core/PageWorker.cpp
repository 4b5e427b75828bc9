#include "PageWorker.h"

#include <QObject>
#include <QPointer>
#include <QThread>

void waitForPageThread(QThread* thread)
{
    if (!thread || thread == QThread::currentThread())
        return;
    // The page's slot may run before the queued quit() has reached the thread: without this the wait
    // would never end.
    thread->quit();
    thread->wait();
}

void releaseFinishedWorker(QObject* worker)
{
    if (!worker)
        return;
    waitForPageThread(worker->thread());
    delete worker;
}

void releaseRunningWorker(QObject* worker)
{
    if (!worker)
        return;
    QThread* thread = worker->thread();
    if (!thread || thread == QThread::currentThread()) {
        delete worker;
        return;
    }
    QPointer<QObject> guard(worker);
    // A deferred delete posted by finished() is still carried out by the finishing thread.
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater, Qt::DirectConnection);
    thread->quit();
    if (thread->isFinished()) {
        // It finished before or while we connected: whatever it did not delete is ours to delete.
        thread->wait();
        delete guard.data();
    }
}
