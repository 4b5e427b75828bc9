// Stand-ins for pieces of the program that are still being written elsewhere; each goes away
// as soon as its real header is in the tree.
#pragma once

#include <Device.h>

#include <QDateTime>
#include <QWidget>

#include <tuple>

#define DREVIK_PENDING_PAGE(Name, ...)                                                                             \
    class Name : public QWidget {                                                                                  \
    public:                                                                                                        \
        template <typename... Args>                                                                                \
        explicit Name(Args... args) : QWidget(std::get<sizeof...(Args) - 1>(std::make_tuple(args...)))            \
        {                                                                                                          \
        }                                                                                                          \
        void refresh(__VA_ARGS__) {}                                                                               \
    };

#if __has_include(<WidgetDrive.h>)
#include <WidgetDrive.h>
#else
DREVIK_PENDING_PAGE(WidgetDrive, const Device*)
#endif
#if __has_include(<WidgetHpaDco.h>)
#include <WidgetHpaDco.h>
#else
DREVIK_PENDING_PAGE(WidgetHpaDco, const Device*)
#endif
#if __has_include(<WidgetFirmware.h>)
#include <WidgetFirmware.h>
#else
DREVIK_PENDING_PAGE(WidgetFirmware, Device*)
#endif
#if __has_include(<WidgetSettings.h>)
#include <WidgetSettings.h>
#else
DREVIK_PENDING_PAGE(WidgetSettings)
#endif
#if __has_include(<WidgetLog.h>)
#include <WidgetLog.h>
#else
DREVIK_PENDING_PAGE(WidgetLog)
#endif
#if __has_include(<WidgetProduct.h>)
#include <WidgetProduct.h>
#else
class WidgetProduct : public QWidget {
public:
    WidgetProduct(ActivityLog*, QWidget* parent) : QWidget(parent) {}
    void refresh(Device*) {}
};
#endif
#if __has_include(<WidgetAbout.h>)
#include <WidgetAbout.h>
#else
class WidgetAbout : public QWidget {
public:
    explicit WidgetAbout(QWidget* parent) : QWidget(parent) {}
    void checkForUpdates(bool) {}
};
#endif
#if __has_include(<DeviceReport.h>)
#include <DeviceReport.h>
#else
inline bool saveReport(int, QString, const Device*, QDateTime)
{
    return false;
}
#endif
