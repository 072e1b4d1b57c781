// The real window with a thousand devices poured in while a search runs, for
// bench/atspi_lag.sh to read over the accessibility bus. Clicks Search, then
// lists the devices from a worker thread as the searches do; once the last
// row is in and the button is back, writes to FILE
//   MONOTONIC_NS DEVICE_ROWS MODEL_ROWS
// (the moment the screen shows the final state, then the row counts the
// accessible table may give, device rows or all model rows) and stays open.
//   atspi_lag_bench --devices N --out FILE
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_util.h"
#include "main/sondrik2.h"

using namespace sondrik;

namespace {

long long monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ListedDevice device(int n) {
    return bench::farm_device(n, "uuid-" + std::to_string(n), n % 10 == 0);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int devices = std::stoi(bench::arg(argc, argv, "--devices", "1000"));
    const std::string out = bench::arg(argc, argv, "--out", "/tmp/atspi_lag.out");

    Sondrik2 sondrik;
    sondrik.window()->show();
    auto* button = sondrik.window()->findChild<QPushButton*>(QStringLiteral("search_button"));
    const auto* model =
        sondrik.window()->findChild<SondrikTable*>(QStringLiteral("device_table"))->model;

    std::atomic<bool> all_listed{false};
    std::thread worker;
    QTimer probe;
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, &app, [&] {
        if (!all_listed || !button->isEnabled()) return;
        probe.stop();
        const long long at = monotonic_ns();
        if (FILE* f = std::fopen(out.c_str(), "w")) {
            std::fprintf(f, "%lld %d %d\n", at, devices, model->rowCount());
            std::fclose(f);
        }
    });
    // Time for the reader to find the window and the table first.
    QTimer::singleShot(3000, &app, [&] {
        button->click();
        worker = std::thread([&] {
            // In an order that spreads the rows over the whole table.
            for (int i = 0; i < devices; ++i)
                sondrik.devices().insert(device((i * 7919) % devices));
            all_listed = true;
        });
        probe.start();
    });
    const int status = app.exec();
    if (worker.joinable()) worker.join();
    return status;
}
