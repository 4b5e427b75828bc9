// The page workers on real threads, started the way the pages start them.
#include "bridge_test_util.h"

#include "OxDeviceMgrWorker.h"
#include "PageThread.h"
#include "PageWorker.h"
#include "Settings.h"
#include "TambletWorker.h"
#include "WaitUntil.h"

#include <QProgressDialog>
#include <QSemaphore>
#include <QSignalSpy>

namespace {

/// Runs one operation through the page-thread pattern and waits until its thread has been released.
template <typename... Args>
void runOnPageThread(QObject* worker, const char* doneSignal, const char* errorSignal, const char* slot, Args... args)
{
    // The operation holds its thread, worker and dialog through pointers that become null once
    // each object is released, which is what the wait at the end of this helper checks.
    PageThread operation(worker, new QProgressDialog);
    operation.quitOn(doneSignal);
    // Passing the error signal as well lets a failing worker end the operation too, so the wait
    // below still succeeds when the worker reports an error instead of finishing.
    if (errorSignal)
        operation.quitOn(errorSignal);
    // Without this the operation keeps its objects after the thread ends until releaseIfFinished
    // or release is called, as the later tests show, and this helper's wait would time out.
    operation.releaseOnFinished();
    operation.start();
    // A fatal assertion inside a void helper only returns from the helper, so the calling test
    // goes on and its own checks on the spies report what went wrong.
    ASSERT_TRUE(operation.invoke(slot, args...));
    // Release happens on the thread's end, not at the moment the done signal is emitted, so the
    // helper polls until all three objects are gone before the caller reads its spies.
    ASSERT_TRUE(waitUntil(
        [&] { return operation.thread.isNull() && operation.worker.isNull() && operation.dialog.isNull(); },
        "the operation's thread, worker and dialog released"));
}

// A machine description template: %1 is filled by QString::arg with each case's extra tamblet
// keys, and disk 5 behind volume K matches the disk and letter passed to calculateFirmwareHash.
const char tambletMachine[] = R"({
  "volumes": [ { "letter": "K", "type": "fixed", "disks": [5] } ],
  "disks": [ { "number": 5, "busType": 7, "tamblet": {
      "self": { "vendorId": 12122, "productId": 86, "manufacturer": "Quarn", "product": "USB Tamblet", "serial": "TB2-000042" },
      "device": { "vendorId": 4660, "productId": 4661, "manufacturer": "SIMDRIVE", "product": "HDD", "serial": "S-1" },
      %1 } } ] })";

}  // namespace

/// A worker whose slot runs until the test lets it go.
class HeldWorker : public QObject {
    Q_OBJECT
public:
    // A default QSemaphore starts with no resources, so work blocks on acquire until the test
    // calls release.release().
    QSemaphore release;
    // Written on the worker's thread and read by the test only after that thread has finished.
    QString seen;
signals:
    void finishedWork();
public slots:
    void work(QString text)
    {
        release.acquire();
        seen = text;
        emit finishedWork();
    }
};

TEST(FirmwareDigest, KnownOnlyWhenExactlyOneOfTheExpectedDigests)
{
    // The loop below only proves anything if the list is non-empty, so the count is pinned first.
    ASSERT_EQ(settingExpectedFirmwareDigests().size(), 3);
    for (const QString& digest : settingExpectedFirmwareDigests())
        EXPECT_TRUE(isKnownFirmwareHash(digest)) << digest.toStdString();
    // Each of these texts must be refused, including the empty one and one with a trailing space,
    // so the check is an exact comparison with no trimming or case folding.
    const char* const unknown[] = {"", "3C5F0A9E7B21D4C88E6F1A2B3D4C5E6F", "3c5f0a9e7b21d4c88e6f1a2b3d4c5e6",
                                   "3c5f0a9e7b21d4c88e6f1a2b3d4c5e6f ", "00000000000000000000000000000000"};
    for (const char* text : unknown)
        EXPECT_FALSE(isKnownFirmwareHash(text)) << text;
}

TEST(FirmwareDigest, WorkerVerifiesKnownAndRejectsUnknownDigests)
{
    // Applies the 0.001 time scale to the simulator for every case below, including the unit that
    // never answers and so waits through all its polls.
    zmsim::setTimeScale(0.001);
    struct Case {
        const char* tamblet;
        const char* digest;
        bool verified;
    } const cases[] = {
        {R"("digest": "9a8b7c6d5e4f30211203f4e5d6c7b8a9")", "9a8b7c6d5e4f30211203f4e5d6c7b8a9", true},
        {R"("digest": "00ab0123456789abcdeffedcba987654")", "00ab0123456789abcdeffedcba987654", false},
        // A unit that never answers: the 60 polls run out and the library's zeros come back.
        {R"("digest": "9a8b7c6d5e4f30211203f4e5d6c7b8a9", "neverAnswers": true)", "00000000000000000000000000000000",
         false},
    };
    for (const Case& c : cases) {
        // loadMachineText returns an empty text on success and the error message otherwise.
        ASSERT_EQ(zmsim::loadMachineText(QString(tambletMachine).arg(c.tamblet).toStdString()), "");
        // Created without a parent, because the page-thread helper releases it.
        auto* worker = new TambletWorker;
        QSignalSpy complete(worker, &TambletWorker::firmwareHashComplete);
        // Only the completion signal ends this operation, so every case, including the unanswered
        // one, must still emit exactly one completion.
        runOnPageThread(worker, SIGNAL(firmwareHashComplete(QString,bool)), nullptr, "calculateFirmwareHash", 5, 'K');
        ASSERT_EQ(complete.size(), 1) << c.tamblet;
        EXPECT_EQ(complete[0][0].toString().toStdString(), c.digest);
        EXPECT_EQ(complete[0][1].toBool(), c.verified) << c.tamblet;
    }
    // Later tests must not inherit the tamblet machine.
    zmsim::loadEmptyMachine();
}

TEST(FirmwareDigest, ReadingWritesTheLibrarysText)
{
    zmsim::setTimeScale(0.001);
    zmsim::loadEmptyMachine();
    QString hash = "untouched";
    // The empty machine has no disk 9 or volume Q, yet the output is still overwritten with the
    // library's text rather than left as "untouched".
    readTambletFirmwareHash(9, 'Q', &hash);
    EXPECT_EQ(hash, "00000000000000000000000000000000");
}

TEST_F(BridgeTest, HpaDcoWorkerReportsSavedOnlyWhenWritten)
{
    struct Case {
        const char* name;
        std::string machine;
        int mode;
        bool saved;
        const char* written;  // bytes of the last block write
    } const cases[] = {
        {"written", machineWith("{\"docks\": [" + dock(20) + "]}"), 2,  true,
         "51 4F 5A 31 00 00 00 00 00 00 00 02 00 00 00 00"},
        {"mode 7 writes 0", machineWith("{\"docks\": [" + dock(20) + "]}"), 7, true,
         "51 4F 5A 31 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"write raises",
         machineWith("{\"exceptions\": [{\"function\": \"zmOxWriteConfigBlock\", \"text\": \"Write Failed\"}], "
                     "\"docks\": [" + dock(20) + "]}"), 1, false, ""},
    };
    for (const Case& c : cases) {
        loadMachine(c.machine);
        // 4 is the search result whose text is "Device found and ready.".
        ASSERT_EQ(mgr().FindDevice(), 4);
        auto* worker = new OxDeviceMgrWorker(&mgr());
        QSignalSpy done(worker, &OxDeviceMgrWorker::SaveHpaDcoDone);
        QSignalSpy error(worker, &OxDeviceMgrWorker::Error);
        // Either signal ends the operation, so the failing case is released through Error.
        runOnPageThread(worker, SIGNAL(SaveHpaDcoDone()), SIGNAL(Error(QString)), "SaveHpaDco", c.mode);
        EXPECT_EQ(done.size(), c.saved ? 1 : 0) << c.name;
        EXPECT_EQ(error.size(), c.saved ? 0 : 1) << c.name;
        if (!c.saved) {
            EXPECT_EQ(error[0][0].toString(),
                      "The HPA/DCO setting could not be written to the device. Try resetting the device.");
        }
        // Each case makes exactly one write attempt, and the failing one is still recorded
        // together with the exception text it raised.
        const auto writes = callsOf("zmOxWriteConfigBlock");
        ASSERT_EQ(writes.size(), 1u) << c.name;
        if (c.saved) {
            EXPECT_EQ(hexText(writes[0].bytes), c.written) << c.name;
        } else {
            EXPECT_EQ(writes[0].exception, "Write Failed");
        }
    }
}

TEST(PageWorkers, HpaDcoWorkerWithoutManagerReportsAnError)
{
    // With no manager the worker must answer with Error rather than SaveHpaDcoDone.
    auto* worker = new OxDeviceMgrWorker(nullptr);
    QSignalSpy done(worker, &OxDeviceMgrWorker::SaveHpaDcoDone);
    QSignalSpy error(worker, &OxDeviceMgrWorker::Error);
    runOnPageThread(worker, SIGNAL(SaveHpaDcoDone()), SIGNAL(Error(QString)), "SaveHpaDco", 1);
    EXPECT_EQ(done.size(), 0);
    EXPECT_EQ(error.size(), 1);
}

TEST(PageWorkers, PageReleasesTheOperationOnlyOnceItsThreadHasEnded)
{
    auto* worker = new HeldWorker;
    PageThread operation(worker, new QProgressDialog);
    operation.quitOn(SIGNAL(finishedWork()));
    // The spy is attached before start so that it cannot miss the thread's finished signal.
    QSignalSpy finished(operation.thread.data(), &QThread::finished);
    operation.start();
    // Starting the operation shows its progress dialog.
    EXPECT_TRUE(operation.dialog->isVisible());
    ASSERT_TRUE(operation.invoke("work", QString("step")));
    // While work is still blocked on the semaphore the thread is running, so releaseIfFinished
    // refuses and keeps the objects.
    EXPECT_FALSE(operation.releaseIfFinished());
    EXPECT_FALSE(operation.thread.isNull());
    // Unblocks work, which stores the text and emits finishedWork; through quitOn that signal lets
    // the thread end.
    worker->release.release();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }, "the operation's thread finished"));
    EXPECT_EQ(worker->seen, "step");
    // Now that the thread has finished, a single call releases the thread, worker and dialog
    // together.
    EXPECT_TRUE(operation.releaseIfFinished());
    EXPECT_TRUE(operation.thread.isNull());
    EXPECT_TRUE(operation.worker.isNull());
    EXPECT_TRUE(operation.dialog.isNull());
}

TEST(PageWorkers, CompletionSlotReleasesTheOperationBeforeTheThreadHasQuit)
{
    auto* worker = new HeldWorker;
    PageThread operation(worker, new QProgressDialog);
    bool released = false;
    QObject page;
    // The page's slot is connected first, so it runs before quit() has reached the thread.
    QObject::connect(worker, &HeldWorker::finishedWork, &page, [&] {
        // Releasing here runs while the worker's thread may still be running, and the checks below
        // require it to free all three objects anyway.
        operation.release();
        released = true;
    });
    operation.quitOn(SIGNAL(finishedWork()));
    operation.start();
    ASSERT_TRUE(operation.invoke("work", QString("step")));
    worker->release.release();
    ASSERT_TRUE(waitUntil([&] { return released; }, "the page's completion slot releasing the operation"));
    EXPECT_TRUE(operation.thread.isNull());
    EXPECT_TRUE(operation.worker.isNull());
    EXPECT_TRUE(operation.dialog.isNull());
}

TEST(PageWorkers, FinishedWorkerIsReleasedEvenWhenNothingQuitItsThread)
{
    auto* worker = new HeldWorker;
    // No quit connection is made, so only releaseFinishedWorker can end this thread.
    auto* thread = new QThread;
    worker->moveToThread(thread);
    QPointer<HeldWorker> watched(worker);
    bool released = false;
    QObject page;
    QObject::connect(worker, &HeldWorker::finishedWork, &page, [&] {
        // Called from the page's slot while the worker's thread is still running its event loop.
        releaseFinishedWorker(worker);
        released = true;
    });
    thread->start();
    ASSERT_TRUE(QMetaObject::invokeMethod(worker, "work", Qt::QueuedConnection, Q_ARG(QString, "step")));
    worker->release.release();
    ASSERT_TRUE(waitUntil([&] { return released; }, "the page's slot releasing the finished worker"));
    // The worker has been deleted by the release.
    EXPECT_TRUE(watched.isNull());
    // The thread has ended as well, even though nothing else asked it to quit.
    EXPECT_TRUE(thread->isFinished());
    // Nothing else owns the thread, so the test deletes it; the previous check shows it has
    // finished first.
    delete thread;
}

#include "page_workers_test.moc"
