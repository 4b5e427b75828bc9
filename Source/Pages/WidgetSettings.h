// The Settings page: every user setting but the times of the last checks, written only on Save.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class WidgetSettings;
}

class WidgetSettings : public QWidget {
    Q_OBJECT

public:
    explicit WidgetSettings(QWidget* parent = nullptr);
    ~WidgetSettings() override;

public slots:
    /// The same as `refresh()`.
    void reset();
    /// Shows the stored settings; unsaved edits are dropped.
    void refresh();
    /// Writes all eight keys, changed or not.
    void save();
    /// Puts the controls to the settings' defaults; writes nothing.
    void useDefaults();
    /// "Changes not yet saved." when a control differs from the saved state, else " ".
    void detectChanges();

private:
    /// The eight controls as last loaded from, or written to, the settings.
    struct State {
        bool detectWbTest = false;
        bool detectHash = false;
        bool warnRescan = false;
        bool warnWbTest = false;
        bool warnUpdateCheck = false;
        bool warnLink = false;
        int fileType = 0;
        int checkFrequency = 0;

        bool operator==(const State& other) const;
    };

    State controlState() const;
    void storeState();

    std::unique_ptr<Ui::WidgetSettings> ui;
    State saved;
};
