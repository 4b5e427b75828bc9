// Stand-ins for pieces of the program that are still being written elsewhere; each goes away
// as soon as its real header is in the tree (the build names the headers it found).
#pragma once

#include <Device.h>

#include <QDateTime>
#include <QWidget>

#include <tuple>

// Defines a QWidget subclass whose constructor accepts any arguments, uses only the last one as
// its parent widget and ignores the rest; refresh takes the listed parameter types and does
// nothing. At least one argument is required, because the last one is picked by index.
#define DREVIK_PENDING_PAGE(Name, ...)                                                                             \
    class Name : public QWidget {                                                                                  \
    public:                                                                                                        \
        template <typename... Args>                                                                                \
        explicit Name(Args... args) : QWidget(std::get<sizeof...(Args) - 1>(std::make_tuple(args...)))            \
        {                                                                                                          \
        }                                                                                                          \
        void refresh(__VA_ARGS__) {}                                                                               \
    };

#ifdef DREVIK_HAVE_WidgetDrive
#include <WidgetDrive.h>
#else
// When the build defines DREVIK_HAVE_ followed by a page name, that page's own header is included
// instead of the class defined here.
DREVIK_PENDING_PAGE(WidgetDrive, const Device*)
#endif
#ifdef DREVIK_HAVE_WidgetHpaDco
#include <WidgetHpaDco.h>
#else
DREVIK_PENDING_PAGE(WidgetHpaDco, const Device*)
#endif
#ifdef DREVIK_HAVE_WidgetFirmware
#include <WidgetFirmware.h>
#else
DREVIK_PENDING_PAGE(WidgetFirmware, Device*)
#endif
#ifdef DREVIK_HAVE_WidgetSettings
#include <WidgetSettings.h>
#else
DREVIK_PENDING_PAGE(WidgetSettings)
#endif
#ifdef DREVIK_HAVE_WidgetLog
#include <WidgetLog.h>
#else
DREVIK_PENDING_PAGE(WidgetLog)
#endif
#ifdef DREVIK_HAVE_WidgetProduct
#include <WidgetProduct.h>
#else
class WidgetProduct : public QWidget {
public:
    // The activity log is accepted and not kept.
    WidgetProduct(ActivityLog*, QWidget* parent) : QWidget(parent) {}
    void refresh(Device*) {}
};
#endif
#ifdef DREVIK_HAVE_WidgetAbout
#include <WidgetAbout.h>
#else
class WidgetAbout : public QWidget {
public:
    explicit WidgetAbout(QWidget* parent) : QWidget(parent) {}
    // Does nothing, so autoCheckForAppUpdates has no visible effect.
    void checkForUpdates(bool) {}
};
#endif
#ifdef DREVIK_HAVE_DeviceReport
#include <DeviceReport.h>
#else
// Returns false on every call, so saveInfoToFile always ends with its save failure message.
inline bool saveReport(int, QString, const Device*, QDateTime)
{
    return false;
}
#endif
