// Every modal message box and file dialog of the program goes through here, so that tests can answer them.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace Dialogs {

/// Runs `box` modally and returns what `QMessageBox::exec` returns; `box.clickedButton()` tells a custom button.
int exec(QMessageBox& box);

/// The static boxes of QMessageBox, built and run through `exec`. Returns the clicked standard button.
QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

/// What a file dialog was asked; an answer may change `selectedFilter`.
struct FileRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString dir;
    QString filter;
    QString selectedFilter;
};

/// `QFileDialog::getSaveFileName`; empty when cancelled.
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter = nullptr);
/// `QFileDialog::getOpenFileName`; empty when cancelled.
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter = nullptr);

/// Test side: while set, boxes are not run but handed to the handler, which clicks a button or closes the box.
using BoxHandler = std::function<void(QMessageBox&)>;
/// Test side: while set, file dialogs are not shown; the handler's return value is the answer.
using FileHandler = std::function<QString(FileRequest&)>;
void setBoxHandler(BoxHandler handler);
void setFileHandler(FileHandler handler);

} // namespace Dialogs
