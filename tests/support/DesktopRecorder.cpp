/*
 * Routes desktop link and folder requests into the recorder, answering each with succeed as it is
 * at that moment, and unhooks both handlers on destruction.
 */
#include "DesktopRecorder.h"

#include <Desktop.h>

DesktopRecorder::DesktopRecorder()
{
    Desktop::setUrlHandler([this](const QUrl& url) {
        urls.push_back(url);
        return succeed;
    });
    Desktop::setFolderHandler([this](const QString& path) {
        folders.append(path);
        return succeed;
    });
}

DesktopRecorder::~DesktopRecorder()
{
    Desktop::setUrlHandler(nullptr);
    Desktop::setFolderHandler(nullptr);
}
