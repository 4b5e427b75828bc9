/*
 * Shows the activity log, either every device's lines or one device's, picked from a combo whose
 * item data holds a device's row id or -1 for all devices. refresh() rebuilds that combo with its
 * signals blocked, then loads the lines once through updateLog(), which a change of the combo's
 * index also runs. Clearing and saving read the selected row id to choose between a yes/no
 * question and a three-way one, then call the ActivityLog with that id or -1. A clear ends in
 * refresh(), so the list and the view are rebuilt afterwards.
 */
#include "WidgetLog.h"

#include "ActivityLog.h"
#include "Dialogs.h"
#include "ui_WidgetLog.h"

#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>

namespace {

const char kNoLog[] = "No log information could be found.";
const char kSaveFailedTitle[] = "Save Failed";
const char kSaveFailedText[] = "Drevik failed to save the log.";

enum class Choice { SelectedDevice, AllDevices, None };

/// The three-button question of a device's clear or save. Closing the box counts as `cancelText`.
Choice askSelectedOrAll(const QString& title, const QString& text, const QString& cancelText)
{
    // All three buttons share one role, so the answer is found by comparing clickedButton() with
    // each of them; the escape button makes Escape land on the cancel choice.
    QMessageBox box(QMessageBox::Question, title, text);
    QPushButton* selected = box.addButton(QStringLiteral("Selected Device"), QMessageBox::ActionRole);
    QPushButton* all = box.addButton(QStringLiteral("All Devices"), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(cancelText, QMessageBox::ActionRole);
    box.setDefaultButton(selected);
    box.setEscapeButton(cancel);
    Dialogs::exec(box);
    if (box.clickedButton() == selected)
        return Choice::SelectedDevice;
    if (box.clickedButton() == all)
        return Choice::AllDevices;
    return Choice::None;
}

} // namespace

WidgetLog::WidgetLog(ActivityLog* log, QWidget* parent)
    : QWidget(parent), activityLog(log), ui(std::make_unique<Ui::WidgetLog>())
{
    ui->setupUi(this);
    ui->log->setStyleSheet(QStringLiteral("font-size: 8pt;"));
    // A plain list view, so the style sheet's list-view rules style the drop-down.
    ui->device->setView(new QListView(ui->device));

    connect(ui->device, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &WidgetLog::updateLog);
    connect(ui->buttonClear, &QPushButton::clicked, this, &WidgetLog::deleteLog);
    connect(ui->buttonSave, &QPushButton::clicked, this, &WidgetLog::saveLog);
}

WidgetLog::~WidgetLog() = default;

void WidgetLog::reset()
{
    ui->log->setPlainText(QString::fromLatin1(kNoLog));
}

void WidgetLog::refresh()
{
    updateDeviceList();
    updateLog(ui->device->currentIndex());
}

void WidgetLog::updateDeviceList()
{
    // Without the blocker, clear() and each addItem() would emit currentIndexChanged and reload
    // the log once per item; refresh() loads it a single time afterwards.
    const QSignalBlocker blocker(ui->device);
    ui->device->clear();
    // The -1 data stands for every device in selectedRowId() and in the ActivityLog calls; adding
    // it first leaves the combo back on this item after each rebuild.
    ui->device->addItem(QStringLiteral("All devices"), -1);
    QList<QPair<QString, int>> devices;
    activityLog->deviceList(devices);
    for (const auto& device : devices)
        ui->device->addItem(device.first, device.second);
}

void WidgetLog::updateLog(int selectedDevice)
{
    ui->log->clear();
    QStringList lines;
    activityLog->entries(lines, ui->device->itemData(selectedDevice).toInt());
    // An empty result shows the no-log sentence instead of a blank view.
    if (lines.isEmpty()) {
        reset();
        return;
    }
    // Plain text, one paragraph per line: a device name holding markup shows as it stands.
    ui->log->setPlainText(lines.join(QLatin1Char('\n')));
    // Scrolls to the first line, so the newest entries are in view.
    ui->log->moveCursor(QTextCursor::Start);
    ui->log->ensureCursorVisible();
}

int WidgetLog::selectedRowId() const
{
    return ui->device->currentData().toInt();
}

void WidgetLog::deleteLog()
{
    const int rowid = selectedRowId();
    // With all devices selected there is only a yes/no question, answered No by default, and -1
    // clears every device's entries.
    if (rowid == -1) {
        const auto answer = Dialogs::question(
            this, QStringLiteral("Clear Log"),
            QStringLiteral("Are you sure you would like to clear the log? This cannot be undone."),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        activityLog->clearLog(-1);
    } else {
        const Choice choice = askSelectedOrAll(
            QStringLiteral("Clear Log"),
            QStringLiteral("Would you like to clear the log entries for only the selected device or all devices? "
                           "Clearing the log cannot be undone."),
            QStringLiteral("Cancel"));
        if (choice == Choice::None)
            return;
        // With a device selected, the three-way answer picks either that row id or -1 for all
        // devices.
        activityLog->clearLog(choice == Choice::SelectedDevice ? rowid : -1);
    }
    refresh();
}

void WidgetLog::saveLog()
{
    bool selectedOnly = false;
    // With all devices selected there is nothing to choose, so selectedOnly stays false and the
    // whole log is written.
    if (selectedRowId() != -1) {
        const Choice choice = askSelectedOrAll(
            QStringLiteral("Save Log"),
            QStringLiteral("Would you like to save the log entries for only the selected device or all devices?"),
            QStringLiteral("Don't Save"));
        if (choice == Choice::None)
            return;
        selectedOnly = choice == Choice::SelectedDevice;
    }
    const QString fileName = Dialogs::getSaveFileName(
        this, QStringLiteral("Save Log"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/New Log.txt"),
        QStringLiteral("Text file (*.txt)"));
    // An empty name ends the save quietly, with no error box.
    if (fileName.isEmpty())
        return;
    if (!writeLog(fileName, selectedOnly))
        Dialogs::critical(this, QString::fromLatin1(kSaveFailedTitle), QString::fromLatin1(kSaveFailedText),
                          QMessageBox::Ok);
}

bool WidgetLog::writeLog(const QString& fileName, bool selectedOnly)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QByteArray bytes;
    if (selectedOnly) {
        // The selected device's lines are taken from the view as shown, so a device without
        // entries writes the no-log sentence.
        bytes = ui->log->toPlainText().toUtf8();
    } else {
        QStringList lines;
        // All devices are read afresh with -1 and get a newline after each line: lines a and b
        // give a, newline, b, newline.
        activityLog->entries(lines, -1);
        for (const QString& line : lines) {
            bytes += line.toUtf8();
            bytes += '\n';
        }
    }
    // A short write, a failed flush or a failed close is a failed save, not a silent one.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}
