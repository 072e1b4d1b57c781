// Inserts 1,000 SSDP devices in random order and 100 legacy devices into the
// device list shown by the real device table (offscreen, with row buttons),
// processing events after each insertion as the workers' hand-off does; then
// types a filter into the filter line and deletes it again, a keystroke at a
// time. Prints, per run and as medians, the total time, the slowest single
// insertion and the slowest keystroke.
#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>

#include "bench_util.h"
#include "table/sondrik_table.h"
#include "ui/ui_dispatch.h"

using namespace sondrik;

namespace {

struct Figures {
    double total_ms;
    double slowest_ms;
    double slowest_keystroke_ms;
};

// Typed, then deleted from its end: narrows from 1,100 rows down to one and
// back, through the filter's emptier and fuller lists.
constexpr const char* FILTER = "device 123";

Figures run_once(unsigned seed) {
    QWidget window;
    window.resize(580, 400);
    auto* layout = new QGridLayout(&window);
    UiDispatcher ui;
    DeviceList list;
    SondrikTable table(layout, 0, 0, 300, list, ui, nullptr, nullptr, nullptr);
    window.show();
    QApplication::processEvents();

    std::vector<int> order(1000);
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 random(seed);
    std::shuffle(order.begin(), order.end(), random);

    QElapsedTimer total, one;
    double slowest = 0;
    total.start();
    auto timed = [&](auto insert) {
        one.start();
        insert();
        QApplication::processEvents();
        slowest = std::max(slowest, one.nsecsElapsed() / 1e6);
    };
    for (int i = 0; i < 1000; ++i) {
        const int n = order[static_cast<std::size_t>(i)];
        ListedDevice device = bench::farm_device(n, "uuid", n % 3 == 0);
        timed([&] { list.insert(std::move(device)); });
        if (i % 10 == 0) {
            const std::string legacy = "198.19.0." + std::to_string(i / 10);
            timed([&] { list.insert(ListedDevice::legacy(legacy)); });
        }
    }
    const double total_ms = total.nsecsElapsed() / 1e6;

    table.show_filter();
    QApplication::processEvents();
    const QString typed = QString::fromLatin1(FILTER);
    double slowest_keystroke = 0;
    auto keystroke = [&](const QString& text) {
        one.start();
        table.filter_line->setText(text);
        QApplication::processEvents();
        slowest_keystroke = std::max(slowest_keystroke, one.nsecsElapsed() / 1e6);
    };
    for (int n = 1; n <= typed.size(); ++n) keystroke(typed.left(n));
    for (int n = static_cast<int>(typed.size()) - 1; n >= 0; --n) keystroke(typed.left(n));
    return {total_ms, slowest, slowest_keystroke};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int runs = 5;
    std::vector<double> totals, slowest, keystrokes;
    for (int r = 0; r < runs; ++r) {
        const Figures f = run_once(static_cast<unsigned>(r + 1));
        std::printf("run %d: total %.0f ms, slowest insertion %.1f ms, slowest keystroke %.1f ms\n",
                    r + 1, f.total_ms, f.slowest_ms, f.slowest_keystroke_ms);
        totals.push_back(f.total_ms);
        slowest.push_back(f.slowest_ms);
        keystrokes.push_back(f.slowest_keystroke_ms);
    }
    std::printf(
        "median of %d runs: total %.0f ms for 1000 SSDP + 100 legacy rows, slowest "
        "insertion %.1f ms; slowest filter keystroke %.1f ms\n",
        runs, median(totals), median(slowest), median(keystrokes));
    return 0;
}
