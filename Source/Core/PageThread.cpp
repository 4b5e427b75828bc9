/*
 * Ties one operation's thread, worker and dialog together: construction moves the worker, start
 * runs the thread, and either the finished() wiring or release frees all three.
 */
#include "PageThread.h"

#include "PageWorker.h"

PageThread::PageThread(QObject* worker, QWidget* dialog) : thread(new QThread), worker(worker), dialog(dialog)
{
    worker->moveToThread(thread);
}

void PageThread::quitOn(const char* signal)
{
    QObject::connect(worker, signal, thread, SLOT(quit()));
}

void PageThread::releaseOnFinished()
{
    QObject::connect(thread, SIGNAL(finished()), thread, SLOT(deleteLater()));
    QObject::connect(thread, SIGNAL(finished()), worker, SLOT(deleteLater()));
    if (dialog) {
        QObject::connect(thread, SIGNAL(finished()), dialog, SLOT(close()));
        QObject::connect(thread, SIGNAL(finished()), dialog, SLOT(deleteLater()));
    }
}

void PageThread::start()
{
    thread->start(QThread::InheritPriority);
    if (dialog)
        dialog->show();
}

bool PageThread::releaseIfFinished()
{
    if (thread && thread->isRunning())
        return false;
    delete thread;
    // The thread has ended, so the worker is touched by no one else.
    delete worker;
    delete dialog;
    return true;
}

void PageThread::release()
{
    // Waiting first lets releaseIfFinished find the thread stopped; when called on the worker's
    // own thread, the wait returns at once and nothing is deleted.
    waitForPageThread(thread);
    releaseIfFinished();
}
