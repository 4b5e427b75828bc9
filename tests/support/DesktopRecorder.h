// Records the links and folders the program asks the desktop to open, in tests.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

/// Installs itself as the desktop seam for its lifetime.
class DesktopRecorder {
public:
    DesktopRecorder();
    ~DesktopRecorder();
    DesktopRecorder(const DesktopRecorder&) = delete;
    DesktopRecorder& operator=(const DesktopRecorder&) = delete;

    /// Every link opened, in order.
    std::vector<QUrl> urls;
    /// Every path whose folder was shown, in order.
    QStringList folders;
    /// What the desktop answers: false makes every request fail.
    bool succeed = true;
};
