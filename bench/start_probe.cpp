// The program's own start-up, watched: prints the monotonic clock when the main window is first
// painted and when the first scan has been taken in, and the resident memory then; then it ends.
#include <Dialogs.h>
#include <StartUp.h>

#include <QAbstractButton>
#include <QMessageBox>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

/// VmRSS of this process in kB.
long long residentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

class Watcher : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (windowNs == 0 && event->type() == QEvent::Paint && object->inherits("Drevik3"))
            windowNs = monotonicNs();
        auto* dialog = qobject_cast<QProgressDialog*>(object);
        if (dialog && dialog->labelText() == QLatin1String("Scanning for devices...")) {
            if (event->type() == QEvent::Show)
                scanning = true;
            if (event->type() == QEvent::Hide && scanning && windowNs != 0) {
                std::printf("window %lld\nscan %lld\nrss %lld\n", windowNs, monotonicNs(), residentKb());
                std::fflush(stdout);
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                scanning = false;
            }
        }
        return false;
    }

    long long windowNs = 0;
    bool scanning = false;
};

void watchStartUp()
{
    qApp->installEventFilter(new Watcher);
}

} // namespace

// Runs inside the application object's constructor, before the program's own code sees it.
Q_COREAPP_STARTUP_FUNCTION(watchStartUp)

int main(int argc, char** argv)
{
    // A box (the demo machine's rejected product) is taken as read at once, as a user would click OK.
    Dialogs::setBoxHandler([](QMessageBox& box) {
        if (QAbstractButton* ok = box.button(QMessageBox::Ok))
            ok->click();
    });
    return runDrevik(argc, argv);
}
