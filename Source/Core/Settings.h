// The user's settings. Every call opens the store anew, so each one sees the latest value on any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

bool settingDetectHash();
bool settingDetectWbTest();
bool settingWarnRescan();
bool settingWarnWbTest();
bool settingWarnCheck();
bool settingWarnLink();
/// 0 HTML, 1 plain text.
int settingReportType();
/// 0 never, 1 daily, 2 weekly, 3 monthly.
int settingAppCheckFrequency();
/// Milliseconds since the Unix epoch; 0 when never checked.
quint64 settingLastFirmwareCheck();
/// Milliseconds since the Unix epoch; 0 when never checked.
quint64 settingLastAppCheck();

/// Writes the keys whose pointers are not null; a null pointer leaves its key as it is.
void setSettingsDetect(bool* hash, bool* wbtest);
/// Writes the keys whose pointers are not null; a null pointer leaves its key as it is.
void setSettingsWarn(bool* rescan, bool* wbtest, bool* check, bool* link);
void setSettingReportType(int type);
void setSettingAppCheckFrequency(int frequency);
void setSettingLastFirmwareCheck(quint64 time);
void setSettingLastAppCheck(quint64 time);

/// Where the program finds the maker's services and pages (section `[endpoints]` of the same store).
QString settingEndpointFirmwareService();
QString settingEndpointAppUpdateService();
QString settingEndpointWebsite();
QString settingEndpointProductPage();
QString settingEndpointSupportEmail();
QString settingEndpointSalesEmail();
QString settingEndpointTunevaleDownload();

/// The three expected firmware digests of the USB write-blocker units (32 lower-case hex digits each).
/// Fixed configuration of the program, not a user setting: a user cannot make a digest known.
const QStringList& settingExpectedFirmwareDigests();
