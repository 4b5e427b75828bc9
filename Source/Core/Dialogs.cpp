/*
 * Routes every modal message box and file dialog through handlers that tests can set. Each call
 * checks a function-local static handler first. A box handler gets the built QMessageBox and acts
 * on it in place of exec, and a file handler gets a FileRequest and returns the chosen path. With
 * no handler set, the real QMessageBox::exec and QFileDialog functions run. The four named boxes
 * differ only in the icon they pass to runStandard.
 */
#include "Dialogs.h"

#include <QFileDialog>

namespace Dialogs {
namespace {

BoxHandler& boxHandler()
{
    static BoxHandler handler;
    return handler;
}

FileHandler& fileHandler()
{
    static FileHandler handler;
    return handler;
}

QMessageBox::StandardButton runStandard(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // With NoButton no default is set, and QMessageBox picks its own.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // Through `exec`, so a set box handler answers standard boxes too; for a standard button the
    // result is that button's StandardButton value.
    return static_cast<QMessageBox::StandardButton>(exec(box));
}

QString runFile(bool save, QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                QString* selectedFilter)
{
    if (fileHandler()) {
        // The caller's current filter is copied in so the handler can read it; a null pointer
        // gives an empty filter.
        FileRequest request{parent, caption, dir, filter, selectedFilter ? *selectedFilter : QString()};
        const QString answer = fileHandler()(request);
        // Copied back so that a filter the handler picked reaches the caller, as the real dialog's
        // choice would.
        if (selectedFilter)
            *selectedFilter = request.selectedFilter;
        return answer;
    }
    return save ? QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter)
                : QFileDialog::getOpenFileName(parent, caption, dir, filter, selectedFilter);
}

} // namespace

int exec(QMessageBox& box)
{
    if (boxHandler()) {
        boxHandler()(box);
        // A click or an escape ends the box the way exec would; the result is what exec would have returned.
        return box.result();
    }
    return box.exec();
}

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    return runStandard(QMessageBox::Information, parent, title, text, buttons, def);
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    return runStandard(QMessageBox::Warning, parent, title, text, buttons, def);
}

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    return runStandard(QMessageBox::Critical, parent, title, text, buttons, def);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    return runStandard(QMessageBox::Question, parent, title, text, buttons, def);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter)
{
    return runFile(true, parent, caption, dir, filter, selectedFilter);
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter)
{
    return runFile(false, parent, caption, dir, filter, selectedFilter);
}

// Setting an empty handler brings back the real dialogs, since each call tests the handler before
// using it.
void setBoxHandler(BoxHandler handler) { boxHandler() = std::move(handler); }
void setFileHandler(FileHandler handler) { fileHandler() = std::move(handler); }

} // namespace Dialogs
