// The Log page showing 100 000 events, of all devices after `refresh()` and of one device chosen in its
// list: the time until the view is painted with its first lines, the time until the whole document is laid
// out (the scroll bar's final range), and the heap that the filled view holds. Two views that lay out only
// what they show are measured over the same lines for comparison.
//
// Measured on one core (taskset -c 0) of the shared 8-core build machine, load about 15, 3 iterations each:
// first lines painted 1.1-1.3 s (query 0.3 s, 100 000 paragraphs built 0.8 s), whole document laid out
// 6-9.5 s, 48 MiB after the paint and 89 MiB once laid out; a QPlainTextEdit 0.65 s and 74 MiB, a QListView
// over a string list model 13-23 ms beside the list's own memory. One paragraph per line in a text browser
// cannot reach one second; a view that lays out only its visible rows (a list view over the lines, or the
// newest lines first with more fetched on scrolling) can.
#include "ActivityLog.h"
#include "WidgetLog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <vector>

namespace {

constexpr int kEvents = 100000;

/// Heap bytes in use, small blocks and mapped ones.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

QByteArray eventText(size_t device)
{
    return QString("Write-block test for Corran 4 SAS (QC-%1) completed successfully. The device is write-blocked.")
        .arg(device + 1, 6, 10, QChar('0'))
        .toUtf8();
}

/// A log.sqlite whose devices have `perDevice` events each, written in one transaction.
bool writeLog(const QString& path, const std::vector<int>& perDevice)
{
    {
        ActivityLog tables(path);
        for (size_t d = 0; d < perDevice.size(); ++d)
            tables.addDevice(31, "Corran 4 SAS", QString("QC-%1").arg(d + 1, 6, 10, QChar('0')), "f_10_0007");
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO activity (timestamp, device_id, details) VALUES (?1, ?2, ?3)", -1, &insert,
                       nullptr);
    for (size_t d = 0; d < perDevice.size(); ++d) {
        const QByteArray details = eventText(d);
        for (int i = 0; i < perDevice[d]; ++i) {
            sqlite3_bind_int64(insert, 1, 1700000000 + i);
            sqlite3_bind_int64(insert, 2, qint64(d + 1));
            sqlite3_bind_text(insert, 3, details.constData(), details.size(), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

/// Arg 0: which events. 0: all devices (four devices of 25 000 events) after `refresh()`; 1: one device of
/// 100 000 events (beside one of 10 000) chosen in the device list.
/// Arg 1: 0 stops when the view has painted its first lines; 1 also lays out the whole document.
void LogPageShows100000Events(benchmark::State& state)
{
    const bool oneDevice = state.range(0) == 1;
    const bool fullLayout = state.range(1) == 1;
    QTemporaryDir dir;
    const QString path = dir.filePath("log.sqlite");
    if (!writeLog(path, oneDevice ? std::vector<int>{kEvents, 10000} : std::vector<int>(4, kEvents / 4))) {
        state.SkipWithError("the log could not be written");
        return;
    }
    ActivityLog log(path);
    WidgetLog page(&log);
    page.resize(900, 600);
    page.show();
    page.refresh();
    auto* view = page.findChild<QTextBrowser*>("log");
    auto* devices = page.findChild<QComboBox*>("device");
    if (devices->itemData(1).toInt() != 1) {
        state.SkipWithError("the device list does not hold the first device");
        return;
    }

    double heap = 0;
    int paragraphs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        page.reset();
        QApplication::processEvents();
        const double before = heapInUse();
        state.ResumeTiming();

        if (oneDevice)
            page.updateLog(1);
        else
            page.refresh();
        QApplication::processEvents();
        view->viewport()->grab();
        if (fullLayout)
            view->document()->documentLayout()->documentSize();

        state.PauseTiming();
        heap = heapInUse() - before;
        paragraphs = view->document()->blockCount();
        state.ResumeTiming();
    }
    if (paragraphs != kEvents)
        state.SkipWithError("the view does not hold one paragraph per event");
    state.counters["view_MiB"] = heap / (1024.0 * 1024.0);
    state.counters["paragraphs"] = paragraphs;
}
BENCHMARK(LogPageShows100000Events)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"oneDevice", "fullLayout"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

/// The query alone: `ActivityLog::entries` of all devices, 100 000 lines.
void LogEntries100000(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log.sqlite");
    if (!writeLog(path, std::vector<int>(4, kEvents / 4))) {
        state.SkipWithError("the log could not be written");
        return;
    }
    ActivityLog log(path);
    for (auto _ : state) {
        QStringList lines;
        log.entries(lines, -1);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(LogEntries100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

QStringList sampleLines()
{
    QStringList lines;
    lines.reserve(kEvents);
    const QString text = QString::fromUtf8(eventText(0));
    for (int i = 0; i < kEvents; ++i)
        lines << QString("[2023-11-15 01:13:20] ") + text;
    return lines;
}

/// For comparison, the same 100 000 lines (no query) in views that lay out only what they show.
/// Arg 0: 0 a QPlainTextEdit, 1 a QListView over a string list model with uniform item sizes.
void OtherViewsShow100000Lines(benchmark::State& state)
{
    const QStringList lines = sampleLines();
    QPlainTextEdit plain;
    QListView list;
    QStringListModel model;
    list.setUniformItemSizes(true);
    list.setModel(&model);
    QWidget* shown = state.range(0) == 0 ? static_cast<QWidget*>(&plain) : static_cast<QWidget*>(&list);
    shown->resize(900, 600);
    shown->show();
    double heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        plain.clear();
        model.setStringList({});
        QApplication::processEvents();
        const double before = heapInUse();
        state.ResumeTiming();

        if (state.range(0) == 0)
            plain.setPlainText(lines.join('\n'));
        else
            model.setStringList(lines);
        QApplication::processEvents();
        shown->grab();

        state.PauseTiming();
        heap = heapInUse() - before;
        state.ResumeTiming();
    }
    state.counters["view_MiB"] = heap / (1024.0 * 1024.0);
}
BENCHMARK(OtherViewsShow100000Lines)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("listView")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
