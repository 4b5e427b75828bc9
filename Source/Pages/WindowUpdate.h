// The modal window that offers a newer release of the program and has the maker's download manager
// fetch its installer or user manual.
#pragma once

#include "QProgressIndicator.h"
#include "ui_WindowUpdate.h"

#include <AppUpdateSoap.h>

#include <QDialog>
#include <QProcess>
#include <QString>

class WindowUpdate : public QDialog {
    Q_OBJECT

public:
    /// Which download is in flight.
    enum File { App = 0, Manual = 1 };
    Q_ENUM(File)

    WindowUpdate(app::AppUpdateInfo info, QWidget* parent = nullptr);

    /// A size in bytes as "%1 %2": two decimals and bytes, KB, MB or GB.
    static QString fileSizeText(qint64 size);
    /// A release description cut to 100 characters followed by "...".
    static QString descriptionText(const QString& description);
    /// The name proposed in the save dialog: only the last component of the service's file name.
    static QString proposedFileName(const QString& serviceFileName);
    /// The save dialog's filter: "*" and the name from its last dot on (the whole name without one).
    static QString fileFilter(const QString& fileName);

    /// The download manager runs.
    bool isDownloading() const { return downloading; }

public slots:
    /// Escape and the close button do nothing while a download runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void downloadApp();
    void downloadManual();
    void downloadFile(File type);
    void downloadComplete();
    void downloadError();

private:
    const app::ReleaseDetails& release(File type) const;
    QPushButton* button(File type) const;
    /// The downloaded file has the MD5 digest the service gave, or the service gave no MD5 digest.
    bool digestMatches(File type) const;
    void endDownload();

    Ui_WindowUpdate ui;
    app::AppUpdateInfo info;
    QProgressIndicator indicator;
    /// The download manager's run and where it saves.
    struct Download {
        QProcess process;
        QString savePath;
    } download;
    File type = App;
    /// A download was started and has not been judged yet; its end is handled once.
    bool downloading = false;
};
