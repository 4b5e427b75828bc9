// The device report: what the program knows about one device, as an HTML page or as plain text.
#pragma once

#include <Device.h>

#include <QDateTime>
#include <QString>

/// Report forms: 0 HTML, any other value plain text.
enum ReportFormat : int {
    ReportHtml = 0,
    ReportText = 1,
};

/// Writes the report of `device` to `path` (UTF-8 without byte-order mark, text mode). True only when
/// the whole text reached the file.
bool saveReport(int format, QString path, const Device* device, QDateTime collected);

/// The whole report text, as `saveReport` writes it.
QString reportText(int format, const Device* device, QDateTime collected);

QString reportHeader(int format, QDateTime collected);
QString reportDriveSection(int format, const Device* device);
QString reportDriveDetails(int format, const Device* device);
QString reportDriveCapacity(int format, const Device* device);
QString reportDriveStatus(int format, const Device* device);
QString reportProductSection(int format, const Device* device);
QString reportProductDetails(int format, const Device* device);
QString reportUsbIds(int format, const Device* device);
QString reportFireWireIds(int format, const Device* device);
QString reportFooter(int format);
QString reportSectionTitle(int format, QString title);
