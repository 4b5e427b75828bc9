// The Log page: the activity log of all devices or of one, cleared or saved to a text file.
#pragma once

#include <QWidget>

#include <memory>

class ActivityLog;

namespace Ui {
class WidgetLog;
}

class WidgetLog : public QWidget {
    Q_OBJECT

public:
    /// `log` stays owned by the caller.
    WidgetLog(ActivityLog* log, QWidget* parent = nullptr);
    ~WidgetLog() override;

public slots:
    /// Shows "No log information could be found.".
    void reset();
    /// Rebuilds the device list (back on "All devices") and shows the whole log.
    void refresh();
    /// Shows the lines of combo entry `selectedDevice`, newest first.
    void updateLog(int selectedDevice);
    /// Clears the selected device's or every device's log after asking.
    void deleteLog();
    /// Saves the selected device's or the whole log to a text file.
    void saveLog();

private:
    void updateDeviceList();
    int selectedRowId() const;
    bool writeLog(const QString& fileName, bool selectedOnly);

    ActivityLog* activityLog;
    std::unique_ptr<Ui::WidgetLog> ui;
};
