/*
 * Edits the stored application settings through six check boxes and two combos, and compares the
 * controls against a snapshot of what was last loaded or saved. refresh() loads the settings into
 * the controls and takes that snapshot. save() snapshots the controls, writes the snapshot to the
 * settings and reloads them. detectChanges() compares the controls' State with the snapshot to
 * show whether anything is unsaved.
 */
#include "WidgetSettings.h"

#include "Settings.h"
#include "ui_WidgetSettings.h"

#include <QComboBox>
#include <QListView>

namespace {

/// A stored index the combo does not have (a hand-edited file) shows the first item.
void setComboIndex(QComboBox* combo, int stored)
{
    // For example, a stored 5 with four items, or a stored -1, shows index 0.
    combo->setCurrentIndex(stored >= 0 && stored < combo->count() ? stored : 0);
}

void fillCombo(QComboBox* combo, const QStringList& items)
{
    combo->clear();
    combo->addItems(items);
    // A plain list view, so the style sheet's list-view rules style the drop-down.
    combo->setView(new QListView(combo));
}

} // namespace

// All eight fields count; a field left out here would not mark the page as changed.
bool WidgetSettings::State::operator==(const State& other) const
{
    return detectWbTest == other.detectWbTest && detectHash == other.detectHash && warnRescan == other.warnRescan &&
           warnWbTest == other.warnWbTest && warnUpdateCheck == other.warnUpdateCheck && warnLink == other.warnLink &&
           fileType == other.fileType && checkFrequency == other.checkFrequency;
}

WidgetSettings::WidgetSettings(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::WidgetSettings>())
{
    ui->setupUi(this);
    fillCombo(ui->comboFileType, {QStringLiteral("HTML"), QStringLiteral("Text")});
    fillCombo(ui->comboCheckFrequency,
              {QStringLiteral("Never"), QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")});
    ui->labelNextCheck->hide();

    connect(ui->buttonDefaults, &QPushButton::clicked, this, &WidgetSettings::useDefaults);
    connect(ui->buttonSave, &QPushButton::clicked, this, &WidgetSettings::save);
    for (QCheckBox* box : {ui->detectWbTest, ui->detectHash, ui->warnRescan, ui->warnWbTest, ui->warnUpdateCheck,
                           ui->warnLink})
        connect(box, &QCheckBox::clicked, this, &WidgetSettings::detectChanges);
    for (QComboBox* combo : {ui->comboFileType, ui->comboCheckFrequency})
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &WidgetSettings::detectChanges);
}

WidgetSettings::~WidgetSettings() = default;

void WidgetSettings::reset()
{
    refresh();
}

void WidgetSettings::refresh()
{
    ui->detectWbTest->setChecked(settingDetectWbTest());
    ui->detectHash->setChecked(settingDetectHash());
    ui->warnRescan->setChecked(settingWarnRescan());
    ui->warnWbTest->setChecked(settingWarnWbTest());
    ui->warnUpdateCheck->setChecked(settingWarnCheck());
    ui->warnLink->setChecked(settingWarnLink());
    setComboIndex(ui->comboFileType, settingReportType());
    setComboIndex(ui->comboCheckFrequency, settingAppCheckFrequency());
    // The snapshot is taken after the controls are set, so the two compare equal. The status is
    // cleared last because moving a combo above has already run detectChanges() and written a
    // status.
    storeState();
    ui->saveStatus->setText(QString());
}

void WidgetSettings::save()
{
    // The controls are snapshotted first, and the settings are then written from that snapshot's
    // fields.
    storeState();
    setSettingsDetect(&saved.detectHash, &saved.detectWbTest);
    setSettingsWarn(&saved.warnRescan, &saved.warnWbTest, &saved.warnUpdateCheck, &saved.warnLink);
    setSettingReportType(saved.fileType);
    setSettingAppCheckFrequency(saved.checkFrequency);
    // Reloading shows what the settings now hold; the saved text comes after it because refresh()
    // clears the status.
    refresh();
    ui->saveStatus->setText(QStringLiteral("Changes saved."));
}

void WidgetSettings::useDefaults()
{
    // Check boxes set by code emit no clicked(); a combo that moves runs detectChanges() itself.
    ui->detectHash->setChecked(false);
    ui->detectWbTest->setChecked(false);
    ui->warnRescan->setChecked(true);
    ui->warnWbTest->setChecked(true);
    ui->warnUpdateCheck->setChecked(true);
    ui->warnLink->setChecked(true);
    ui->comboFileType->setCurrentIndex(0);
    ui->comboCheckFrequency->setCurrentIndex(0);
}

void WidgetSettings::detectChanges()
{
    // Equal states show a single space rather than the empty text that refresh() sets.
    ui->saveStatus->setText(controlState() == saved ? QStringLiteral(" ") : QStringLiteral("Changes not yet saved."));
}

WidgetSettings::State WidgetSettings::controlState() const
{
    State state;
    state.detectWbTest = ui->detectWbTest->isChecked();
    state.detectHash = ui->detectHash->isChecked();
    state.warnRescan = ui->warnRescan->isChecked();
    state.warnWbTest = ui->warnWbTest->isChecked();
    state.warnUpdateCheck = ui->warnUpdateCheck->isChecked();
    state.warnLink = ui->warnLink->isChecked();
    state.fileType = ui->comboFileType->currentIndex();
    state.checkFrequency = ui->comboCheckFrequency->currentIndex();
    return state;
}

void WidgetSettings::storeState()
{
    saved = controlState();
}
