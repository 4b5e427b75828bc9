// What the program asks of the desktop: opening a link and showing a file in its folder. Tests record
// these through handlers instead of starting a browser, mail client or file manager.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace Desktop {

/// Opens `url` (a web page, a mailto link or a local file) with the user's default application.
/// Returns false when nothing could take it.
bool openUrl(const QUrl& url);

/// Shows the folder that holds `path` in the file manager, started detached; on Windows the file would
/// also be selected. Returns false when the file manager could not be started.
bool showFileInFolder(const QString& path);

/// Test side: while set, links are handed to the handler, whose result is the answer.
using UrlHandler = std::function<bool(const QUrl&)>;
/// Test side: while set, "show in folder" requests are handed to the handler, whose result is the answer.
using FolderHandler = std::function<bool(const QString&)>;
void setUrlHandler(UrlHandler handler);
void setFolderHandler(FolderHandler handler);

} // namespace Desktop
