// Releasing a page's worker that lives in a worker thread: never before that thread has finished.
#pragma once

class QObject;
class QThread;

/// Tells `thread` to end its event loop once the slot it runs has returned, and waits until it has
/// finished; nothing to wait for when it is null or the calling thread.
void waitForPageThread(QThread* thread);

/// Waits until the thread `worker` lives in has finished (see waitForPageThread), then deletes the worker.
void releaseFinishedWorker(QObject* worker);

/// For a page that goes away while its worker still runs: tells the worker's thread to quit once the
/// worker's slot returns and deletes the worker when the thread has finished, without waiting for it.
void releaseRunningWorker(QObject* worker);
