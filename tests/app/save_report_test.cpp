// "Save to File": what the dialog proposes, and which form the chosen name gets.
#include "app_test_util.h"

#include <DeviceReport.h>
#include <DialogScript.h>

#include <QDir>
#include <QPushButton>
#include <QStandardPaths>

namespace {

// Each test starts from a single docked disk, and the scripted file dialog returns paths inside a
// fresh temporary folder.
class SaveToFile : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Every case writes into this folder, so an invalid folder would make every path fail.
        ASSERT_TRUE(reports.isValid());
        loadMachineText(oneDockMachine("QC4S-000123", "SIM HDD 500", "D1"));
    }

    QString fileText(const QString& path)
    {
        QFile file(path);
        // A missing or unreadable file yields the marker text, which matches no report, so a
        // failed comparison still shows a readable value.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(none)");
    }

    QString expected(int format)
    {
        // The expected text is built from the window's own first device and last scan, so the
        // comparison checks which form was written.
        DeviceIoManager* manager = Drevik3Internals::manager(*window);
        const Device device = manager->GetDevice(0);
        return reportText(format, &device, manager->GetLastScan());
    }

    QTemporaryDir reports;
};

TEST_F(SaveToFile, TheNamesEndingNotTheSettingChoosesTheForm)
{
    struct Case {
        int reportType;
        const char* name;
        int format;
        const char* proposed;
        const char* filter;
    };
    // The setting only picks the proposed name and the preselected filter: 0 and 5 give .html, and
    // 1 gives .txt. The written form follows the chosen name's ending, and only a lowercase .html
    // counts as HTML, so d.HTML and e.Html are written as text.
    const Case cases[] = {
        {0, "a.html", ReportHtml, "New Device Report.html", "HTML File (*.html)"},
        {0, "b.txt", ReportText, "New Device Report.html", "HTML File (*.html)"},
        {1, "c.html", ReportHtml, "New Device Report.txt", "Text File (*.txt)"},
        {0, "d.HTML", ReportText, "New Device Report.html", "HTML File (*.html)"},
        {5, "e.Html", ReportText, "New Device Report.html", "HTML File (*.html)"},
    };
    open();
    for (const Case& c : cases) {
        setSettingReportType(c.reportType);
        const QString path = reports.filePath(c.name);
        // A fresh script for each case means each click's single file request and any boxes are
        // counted alone.
        DialogScript script;
        script.file(path);
        child<QPushButton>("buttonSave")->click();
        ASSERT_EQ(script.files.size(), 1u) << c.name;
        const Dialogs::FileRequest& request = script.files[0];
        EXPECT_EQ(request.parent, window.get());
        EXPECT_EQ(request.caption, "Save Device Information");
        EXPECT_EQ(request.filter, "HTML File (*.html);;Text File (*.txt)");
        // For report type 0 the proposal is the documents folder followed by "/New Device
        // Report.html".
        EXPECT_EQ(request.dir, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/" + c.proposed);
        EXPECT_EQ(request.selectedFilter, c.filter) << c.name;
        EXPECT_EQ(fileText(path), expected(c.format)) << c.name;
        EXPECT_TRUE(script.boxes.empty());
    }
}

TEST_F(SaveToFile, CancelWritesNothingAndAFailedWriteIsReported)
{
    open();
    {
        DialogScript script;
        // An empty path stands for Cancel: no box appears and the folder stays empty.
        script.file(QString());
        child<QPushButton>("buttonSave")->click();
        EXPECT_TRUE(script.boxes.empty());
        EXPECT_TRUE(QDir(reports.path()).isEmpty());
    }
    DialogScript script;
    // The subfolder does not exist, so opening the file fails, and one critical box is raised on
    // the window.
    script.file(reports.filePath("no-such-folder/report.html"));
    script.press(QMessageBox::Ok);
    child<QPushButton>("buttonSave")->click();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Failed to save log");
    EXPECT_EQ(script.boxes[0].text,
              "Unable to save file. If the file is open in another app, please close it before saving.");
    EXPECT_EQ(script.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.boxes[0].parent, window.get());
}

} // namespace
