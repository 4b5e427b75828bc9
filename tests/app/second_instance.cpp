// The program's start-up with its message boxes answered: prints each box, and how many main
// windows stood while it was up, then presses OK; prints a line when its main window shows.
#include <StartUp.h>

#include <Dialogs.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>

#include <cstdio>

namespace {

/// Tells the test that this start got past the one-window guard.
class WindowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!shown && event->type() == QEvent::Show && qobject_cast<QMainWindow*>(watched)) {
            shown = true;
            std::printf("window|shown\n");
            std::fflush(stdout);
        }
        return false;
    }

private:
    bool shown = false;
};

void watchWindows()
{
    qApp->installEventFilter(new WindowWatch(qApp));
}

} // namespace

// Runs inside the application's constructor, before the start-up looks at the lock.
Q_COREAPP_STARTUP_FUNCTION(watchWindows)

int main(int argc, char** argv)
{
    Dialogs::setBoxHandler([](QMessageBox& box) {
        int windows = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow*>(widget))
                ++windows;
        std::printf("box|%s|%s|windows=%d\n", qUtf8Printable(box.windowTitle()), qUtf8Printable(box.text()),
                    windows);
        std::fflush(stdout);
        if (QAbstractButton* ok = box.button(QMessageBox::Ok))
            ok->click();
    });
    return runDrevik(argc, argv);
}
