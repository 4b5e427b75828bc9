// The program's start-up with its message boxes answered: prints each box, and how many main
// windows stood while it was up, then presses OK.
#include <StartUp.h>

#include <Dialogs.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>

#include <cstdio>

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
