// Answers the program's message boxes and file dialogs in tests, and records what each one showed.
#pragma once

#include <Dialogs.h>

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

/// One message box as the user would have seen it.
struct SeenBox {
    QString title;
    QString text;
    QString informativeText;
    QString detailedText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    /// Button texts in the order the box lays them out.
    QStringList buttons;
    /// Text of the default button; empty when none was set.
    QString defaultButton;
    /// Text of the button set with `setEscapeButton`; empty when the box was left to pick one.
    QString escapeButton;
    QWidget* parent = nullptr;
    /// Text of the button the script pressed; empty when the box was closed without one.
    QString pressed;
};

/// Installs itself as the dialog seam for its lifetime. Answers are used in the order they were queued;
/// a box that finds no answer is closed as the title bar's close button would, and recorded.
class DialogScript {
public:
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    /// The next box clicks this standard button (a test failure when the box has none).
    DialogScript& press(QMessageBox::StandardButton button);
    /// The next box clicks the button with this text (a test failure when the box has none).
    DialogScript& press(const QString& buttonText);
    /// The next box is closed through its title bar (Escape presses the same button).
    DialogScript& close();
    /// The next box is handed to `action`, which may inspect it while it is up.
    DialogScript& act(std::function<void(QMessageBox&)> action);
    /// The next file dialog answers `path` (empty: cancelled) and, when given, selects `filter`.
    DialogScript& file(const QString& path, const QString& filter = QString());

    std::vector<SeenBox> boxes;
    std::vector<Dialogs::FileRequest> files;
    /// Boxes or dialogs that came while no answer was queued.
    int unanswered = 0;

private:
    void onBox(QMessageBox& box);
    QString onFile(Dialogs::FileRequest& request);

    std::deque<std::function<void(QMessageBox&, SeenBox&)>> boxAnswers_;
    std::deque<std::pair<QString, QString>> fileAnswers_;
};
