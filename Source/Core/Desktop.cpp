/*
 * Sends link opening and folder showing to a handler set by tests, or else to the desktop:
 * QDesktopServices for links and a detached xdg-open on the containing folder. Each handler is a
 * function-local static that is tested before every use.
 */
#include "Desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace Desktop {
namespace {

UrlHandler& urlHandler()
{
    static UrlHandler handler;
    return handler;
}

FolderHandler& folderHandler()
{
    static FolderHandler handler;
    return handler;
}

} // namespace

bool openUrl(const QUrl& url)
{
    // An empty std::function tests false, so setting an empty handler brings the desktop path
    // back.
    if (urlHandler())
        return urlHandler()(url);
    return QDesktopServices::openUrl(url);
}

bool showFileInFolder(const QString& path)
{
    if (folderHandler())
        return folderHandler()(path);
    // No file manager call here selects a file, so the folder is opened instead.
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

void setUrlHandler(UrlHandler handler)
{
    urlHandler() = std::move(handler);
}

void setFolderHandler(FolderHandler handler)
{
    folderHandler() = std::move(handler);
}

} // namespace Desktop
