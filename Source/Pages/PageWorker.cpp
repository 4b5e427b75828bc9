#include "PageWorker.h"

#include <QObject>
#include <QPointer>
#include <QThread>

void releaseFinishedWorker(QObject* worker)
{
    if (!worker)
        return;
    if (QThread* thread = worker->thread(); thread && thread != QThread::currentThread())
        thread->wait();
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
