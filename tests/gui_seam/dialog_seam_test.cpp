// The dialog seam hands boxes and file dialogs to the script and returns what exec would.
#include "DialogScript.h"

#include <QPushButton>

#include <gtest/gtest.h>

TEST(DialogSeam, StandardBoxReturnsThePressedButtonAndIsRecorded)
{
    // press queues the answer: No is returned even though Yes is the default. The box is recorded
    // with its title, text, icon and button texts, mnemonic ampersands included.
    DialogScript script;
    script.press(QMessageBox::No);
    const auto answer = Dialogs::question(nullptr, "Title", "Proceed?", QMessageBox::Yes | QMessageBox::No,
                                          QMessageBox::Yes);
    EXPECT_EQ(answer, QMessageBox::No);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Title");
    EXPECT_EQ(script.boxes[0].text, "Proceed?");
    EXPECT_EQ(script.boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(script.boxes[0].defaultButton, "&Yes");
    EXPECT_EQ(script.boxes[0].pressed, "&No");
}

TEST(DialogSeam, CustomButtonsAndClosing)
{
    struct Case {
        const char* name;
        bool withEscape;
        bool closeIt;
        const char* expectClicked; // empty: no button
    };
    const Case cases[] = {
        {"press custom", true, false, "All Devices"},
        {"close with escape button", true, true, "Cancel"},
        // Left to itself, the box makes its one NoRole button the escape: closing would mean "All Devices".
        {"close without escape button", false, true, "All Devices"},
    };
    // Each case gets a fresh script, so only its own box is recorded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogScript script;
        // Closing presses the escape button, which is Cancel when one is set. press picks a button
        // by its text.
        if (c.closeIt)
            script.close();
        else
            script.press(QString("All Devices"));
        QMessageBox box(QMessageBox::Question, "Clear Log", "Which?");
        QPushButton* selected = box.addButton("Selected Device", QMessageBox::YesRole);
        QPushButton* all = box.addButton("All Devices", QMessageBox::NoRole);
        QPushButton* cancel = box.addButton("Cancel", QMessageBox::ActionRole);
        (void)selected;
        (void)all;
        if (c.withEscape)
            box.setEscapeButton(cancel);
        // exec hands the caller's own box to the script, and the test reads the result back from
        // that box.
        Dialogs::exec(box);
        const QString clicked = box.clickedButton() ? box.clickedButton()->text() : QString();
        EXPECT_EQ(clicked.toStdString(), c.expectClicked);
        ASSERT_EQ(script.boxes.size(), 1u);
        // The escape button is recorded only when the caller sets one. When the box makes its own
        // choice, the record stays empty.
        EXPECT_EQ(script.boxes[0].escapeButton, c.withEscape ? QString("Cancel") : QString());
    }
}

TEST(DialogSeam, FileDialogAnswersAndCancel)
{
    DialogScript script;
    // Two answers are queued: a path with a filter, then an empty path, which the seam returns as
    // a cancel.
    script.file("/tmp/x.txt", "Text File (*.txt)").file(QString());
    QString filter = "HTML File (*.html)";
    EXPECT_EQ(Dialogs::getSaveFileName(nullptr, "Save", "/home/a.html", "HTML File (*.html);;Text File (*.txt)",
                                       &filter),
              "/tmp/x.txt");
    // The chosen filter is written back through the pointer. The record keeps the filter the
    // caller passed in.
    EXPECT_EQ(filter, "Text File (*.txt)");
    EXPECT_EQ(Dialogs::getSaveFileName(nullptr, "Save", "/home", "*"), QString());
    ASSERT_EQ(script.files.size(), 2u);
    EXPECT_EQ(script.files[0].caption, "Save");
    EXPECT_EQ(script.files[0].selectedFilter, "HTML File (*.html)");
    EXPECT_EQ(script.files[0].dir, "/home/a.html");
}

TEST(DialogSeam, UnansweredBoxIsCountedAndClosed)
{
    // No answer is scripted, so the box is counted as unanswered and closed.
    DialogScript script;
    const auto answer = Dialogs::information(nullptr, "Info", "Done.");
    EXPECT_EQ(script.unanswered, 1);
    // A lone OK button is what closing the box presses.
    EXPECT_EQ(answer, QMessageBox::Ok);
}
