/*
 * Stands in for the program's message boxes and file dialogs. The constructor hooks both handlers,
 * the builder calls queue answers, and each box or file request pops the oldest answer of its own
 * kind. Every box is recorded as a SeenBox holding what it showed and which button was pressed. A
 * request that finds no queued answer is counted; a box is closed and a file dialog cancelled. The
 * destructor unhooks the handlers and fails the test for answers left unused.
 */
#include "DialogScript.h"

#include <QAbstractButton>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

void closeBox(QMessageBox& box, SeenBox& seen)
{
    // The box works out its escape button when it is shown, as it would under exec().
    box.show();
    box.close();
    if (box.clickedButton())
        seen.pressed = box.clickedButton()->text();
    // Qt ignores a close request on a box that has no escape button, so hiding takes the box down
    // either way; pressed then stays empty.
    box.hide();
}

void click(QAbstractButton* button, SeenBox& seen)
{
    seen.pressed = button->text();
    button->click();
}

} // namespace

DialogScript::DialogScript()
{
    Dialogs::setBoxHandler([this](QMessageBox& box) { onBox(box); });
    Dialogs::setFileHandler([this](Dialogs::FileRequest& request) { return onFile(request); });
}

DialogScript::~DialogScript()
{
    Dialogs::setBoxHandler(nullptr);
    Dialogs::setFileHandler(nullptr);
    // Leftover answers mean the program showed fewer dialogs than the script queued for.
    EXPECT_TRUE(boxAnswers_.empty()) << boxAnswers_.size() << " queued box answer(s) never used";
    EXPECT_TRUE(fileAnswers_.empty()) << fileAnswers_.size() << " queued file answer(s) never used";
}

DialogScript& DialogScript::press(QMessageBox::StandardButton button)
{
    boxAnswers_.push_back([button](QMessageBox& box, SeenBox& seen) {
        QAbstractButton* target = box.button(button);
        // A missing standard button fails the test, and the box is still closed rather than left
        // up.
        if (!target) {
            ADD_FAILURE() << "box \"" << seen.title.toStdString() << "\" has no standard button " << button;
            closeBox(box, seen);
            return;
        }
        click(target, seen);
    });
    return *this;
}

DialogScript& DialogScript::press(const QString& buttonText)
{
    boxAnswers_.push_back([buttonText](QMessageBox& box, SeenBox& seen) {
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == buttonText) {
                click(button, seen);
                return;
            }
        }
        ADD_FAILURE() << "box \"" << seen.title.toStdString() << "\" has no button " << buttonText.toStdString();
        closeBox(box, seen);
    });
    return *this;
}

DialogScript& DialogScript::close()
{
    boxAnswers_.push_back([](QMessageBox& box, SeenBox& seen) { closeBox(box, seen); });
    return *this;
}

DialogScript& DialogScript::act(std::function<void(QMessageBox&)> action)
{
    boxAnswers_.push_back([action](QMessageBox& box, SeenBox& seen) {
        action(box);
        // Whatever the action clicked is recorded; pressed stays empty if it clicked nothing.
        if (box.clickedButton())
            seen.pressed = box.clickedButton()->text();
    });
    return *this;
}

DialogScript& DialogScript::file(const QString& path, const QString& filter)
{
    fileAnswers_.emplace_back(path, filter);
    return *this;
}

void DialogScript::onBox(QMessageBox& box)
{
    SeenBox seen;
    // The snapshot is taken before the answer runs, and the SeenBox is stored only after it, so
    // pressed is filled in.
    seen.title = box.windowTitle();
    seen.text = box.text();
    seen.informativeText = box.informativeText();
    seen.detailedText = box.detailedText();
    seen.icon = box.icon();
    seen.parent = box.parentWidget();
    for (QAbstractButton* button : box.buttons())
        seen.buttons << button->text();
    if (box.defaultButton())
        seen.defaultButton = box.defaultButton()->text();
    if (box.escapeButton())
        seen.escapeButton = box.escapeButton()->text();

    if (boxAnswers_.empty()) {
        ++unanswered;
        closeBox(box, seen);
    } else {
        auto answer = std::move(boxAnswers_.front());
        boxAnswers_.pop_front();
        answer(box, seen);
    }
    boxes.push_back(seen);
}

QString DialogScript::onFile(Dialogs::FileRequest& request)
{
    // The request is copied into files before selectedFilter is changed below, so the record keeps
    // the filter as the program set it.
    files.push_back(request);
    if (fileAnswers_.empty()) {
        ++unanswered;
        // An empty path is the cancelled answer.
        return QString();
    }
    const auto answer = fileAnswers_.front();
    fileAnswers_.pop_front();
    // An empty filter in the answer leaves the program's own selection untouched.
    if (!answer.second.isEmpty())
        request.selectedFilter = answer.second;
    return answer.first;
}
