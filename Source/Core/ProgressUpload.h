// The modal, uncancellable progress dialog of the program's long operations.
#pragma once

#include <QProgressDialog>
#include <QStringList>

class QProgressBar;

class ProgressUpload : public QProgressDialog {
    Q_OBJECT

public:
    /// Built hidden: only its owner shows it, and only its owner closes it.
    explicit ProgressUpload(bool busy, QWidget* parent = nullptr);

    /// Busy: an endless bar without a percentage; otherwise 0..100 with the percentage shown.
    void setBusy(bool busy);

    /// Every non-empty status shown so far, oldest first.
    QStringList statusLog;

public slots:
    /// Shows one step; an empty status keeps the current label.
    void setProgress(int progress, QString status);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* bar() const;
};
