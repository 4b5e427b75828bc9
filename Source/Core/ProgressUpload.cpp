#include "ProgressUpload.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>

ProgressUpload::ProgressUpload(bool busy, QWidget* parent) : QProgressDialog(parent, Qt::WindowFlags())
{
    setMinimumSize(300, 75);
    setMaximumSize(300, 75);
    setCancelButton(nullptr);
    setAutoClose(false);
    setAutoReset(false);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("DO NOT UNPLUG DEVICE"));
    setBusy(busy);
    setFixedSize(300, 75);
    // QProgressDialog arms a timer in its constructor that shows the dialog after a few seconds;
    // a modal dialog nobody asked for, with nothing to close it, would lock the program.
    reset();
}

void ProgressUpload::setBusy(bool busy)
{
    setRange(0, busy ? 0 : 100);
    if (QProgressBar* progressBar = bar())
        progressBar->setTextVisible(!busy);
}

void ProgressUpload::setProgress(int progress, QString status)
{
    if (!status.isEmpty()) {
        setLabelText(status);
        statusLog.append(status);
    }
    // QProgressDialog::setValue would show the dialog by itself or spin the event loop of a modal one.
    if (QProgressBar* progressBar = bar())
        progressBar->setValue(progress);
}

void ProgressUpload::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QProgressDialog::keyPressEvent(event);
}

void ProgressUpload::closeEvent(QCloseEvent* event)
{
    // The user's close request comes from the window system; the owner's close() does not.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    // Past QProgressDialog, whose handler would cancel and reset the bar.
    QDialog::closeEvent(event);
}

QProgressBar* ProgressUpload::bar() const
{
    return findChild<QProgressBar*>();
}
