// Stand-ins for pieces of the program that are still being written elsewhere; each goes away
// as soon as its real header is in the tree.
#pragma once

#include <Device.h>

#include <QDateTime>
#include <QObject>
#include <QVector>
#include <QWidget>

#include <tuple>

#if __has_include(<DeviceIoManager.h>)
#include <DeviceIoManager.h>
#else
// Same interface as the scan's manager, with nothing found.
class DeviceIoManager : public QObject {
    Q_OBJECT
public:
    int GetDeviceCount() { return devices.size(); }
    Device GetDevice(int index) { return index >= 0 && index < devices.size() ? devices[index] : Device(); }
    Device* GetDevicePtr(int index) { return index >= 0 && index < devices.size() ? &devices[index] : nullptr; }
    int GetIncompatibleCount() { return incompatibleDevices.size(); }
    IncompatibleDevice GetIncompatible(int index)
    {
        return index >= 0 && index < incompatibleDevices.size() ? incompatibleDevices[index] : IncompatibleDevice();
    }
    QDateTime GetLastScan() { return lastScan; }
    void GetSmartData(int) {}
signals:
    void Finished();
public slots:
    void Scan()
    {
        lastScan = QDateTime::currentDateTime();
        emit Finished();
    }

private:
    QDateTime lastScan;
    QVector<Device> devices;
    QVector<IncompatibleDevice> incompatibleDevices;
};
#endif

#include <type_traits>
#include <utility>

/// The scan manager's lists, through a manager that may not have them yet (then: nothing found).
struct Scanned {
    template <typename M, typename = void>
    struct Complete : std::false_type {};
    template <typename M>
    struct Complete<M, std::void_t<decltype(std::declval<M&>().GetDevicePtr(0))>> : std::true_type {};

    template <typename M>
    static int deviceCount(M* m)
    {
        if constexpr (Complete<M>::value)
            return m->GetDeviceCount();
        return 0;
    }
    template <typename M>
    static Device device(M* m, int index)
    {
        if constexpr (Complete<M>::value)
            return m->GetDevice(index);
        return Device();
    }
    template <typename M>
    static Device* devicePtr(M* m, int index)
    {
        if constexpr (Complete<M>::value)
            return m->GetDevicePtr(index);
        return nullptr;
    }
    template <typename M>
    static int incompatibleCount(M* m)
    {
        if constexpr (Complete<M>::value)
            return m->GetIncompatibleCount();
        return 0;
    }
    template <typename M>
    static IncompatibleDevice incompatible(M* m, int index)
    {
        if constexpr (Complete<M>::value)
            return m->GetIncompatible(index);
        return IncompatibleDevice();
    }
    template <typename M>
    static QDateTime lastScan(M* m)
    {
        if constexpr (Complete<M>::value)
            return m->GetLastScan();
        return QDateTime();
    }
    template <typename M>
    static void smartData(M* m, int index)
    {
        if constexpr (Complete<M>::value)
            m->GetSmartData(index);
    }
};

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
    Q_OBJECT
public:
    WidgetProduct(ActivityLog*, QWidget* parent) : QWidget(parent) {}
    void refresh(Device*) {}
signals:
    void checkFirmware();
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
