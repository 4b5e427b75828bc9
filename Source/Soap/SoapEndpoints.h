#pragma once

#include <QString>

/// Built-in endpoints of the two services, used when the settings name none.
extern const char kDefaultFirmwareServiceEndpoint[];
extern const char kDefaultAppUpdateServiceEndpoint[];

/// Returns the firmware service endpoint: setting "endpoints/firmwareService", or the built-in one.
QString firmwareServiceEndpoint();

/// Returns the app-update service endpoint: setting "endpoints/appUpdateService", or the built-in one.
QString appUpdateServiceEndpoint();
