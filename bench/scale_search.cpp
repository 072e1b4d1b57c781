// A search over a farm of emulated devices, clicked for real, measured from
// inside the program: run in the lab's host namespace by bench/scale.sh.
//   scale_search_bench --devsim PATH --netns NS --devices N --shape spread|burst
//                      [--probe-ms MS]
// Prints one line of figures:
//   listed, click -> last row, last answer sent, protocol floor, button back,
//   rows 5 s after the click, fallback rows (no description fetched),
//   peak resident memory, peak threads, longest UI stall, and the CPU this
//   process spent (user + system, all threads: in all, and from the click).
// The probe that watches the window runs every MS milliseconds (5 unless
// told): it is part of the CPU figures, so a CPU measurement asks for a
// slower one.
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "bench_util.h"
#include "main/sondrik2.h"
#include "support/child_process.h"

using namespace std::chrono;
using sondrik::testing::ChildProcess;

namespace {

// User plus system CPU of this process so far, in seconds.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string devsim = bench::arg(argc, argv, "--devsim", "");
    const std::string netns = bench::arg(argc, argv, "--netns", "");
    const int devices = std::stoi(bench::arg(argc, argv, "--devices", "1000"));
    const std::string shape = bench::arg(argc, argv, "--shape", "spread");
    const std::string ips = bench::arg(argc, argv, "--ips", "");
    const int probe_ms = std::max(1, std::stoi(bench::arg(argc, argv, "--probe-ms", "5")));

    // The farm: one maker's model in ten, the rest foreign devices.
    const std::string config = "/tmp/scale-farm-" + std::to_string(getpid()) + ".conf";
    {
        std::ofstream out(config);
        std::istringstream all(ips);
        std::string ip;
        for (int i = 0; i < devices && all >> ip; ++i)
            out << "ip=" << ip << ",model=" << (i % 10 == 0 ? "XQ7-AX" : "Farm")
                << ",fw=4.7.9,friendly=Farm device " << i << (shape == "burst" ? ",delay=0" : "")
                << "\n";
    }
    ChildProcess sim(
        {"ip", "netns", "exec", netns, devsim, "--config", config, "--http-threads", "64"});
    if (!sim.wait_for("ready", seconds(30))) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }

    // Answer times, read off the simulator's output as they come.
    std::atomic<long long> last_answer_ns{0};
    std::atomic<int> answers{0};
    std::atomic<bool> reading{true};
    const auto epoch = steady_clock::now();
    // The bench's own work, not the window's: what this thread costs is
    // taken out of the window's CPU.
    std::atomic<double> reader_cpu{0};
    std::thread reader([&] {
        while (reading) {
            auto line = sim.read_line(milliseconds(100));
            if (line && line->rfind("answer ", 0) == 0) {
                ++answers;
                last_answer_ns = duration_cast<nanoseconds>(steady_clock::now() - epoch).count();
            }
        }
        timespec own{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
        reader_cpu = static_cast<double>(own.tv_sec) + static_cast<double>(own.tv_nsec) / 1e9;
    });

    QApplication app(argc, argv);
    sondrik::Sondrik2 sondrik;
    sondrik.window()->show();
    QApplication::processEvents();
    // Found by name, as a user's tools would.
    const auto* table =
        sondrik.window()->findChild<sondrik::SondrikTable*>(QStringLiteral("device_table"));
    auto* button = sondrik.window()->findChild<QPushButton*>(QStringLiteral("search_button"));
    if (button == nullptr) {
        std::fprintf(stderr, "no search_button in the window\n");
        return 1;
    }

    long long click_ns = 0, last_row_ns = 0, button_back_ns = 0;
    double cpu_at_click = 0;
    int rows_at_5s = -1;
    long peak_threads = 0;
    double longest_stall_ms = 0;
    int listed = 0;
    auto now_ns = [&] { return duration_cast<nanoseconds>(steady_clock::now() - epoch).count(); };

    // Event-loop latency probe: a timer (5 ms by default) that notices when it
    // runs late.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    long long last_tick = 0;
    QObject::connect(&probe, &QTimer::timeout, &app, [&] {
        const long long t = now_ns();
        if (last_tick != 0)
            longest_stall_ms =
                std::max(longest_stall_ms, (t - last_tick) / 1e6 - static_cast<double>(probe_ms));
        last_tick = t;
        peak_threads = std::max(peak_threads, bench::status_field("Threads:"));
        const int rows = table->model->ssdp_row_count();
        if (rows != listed) {
            listed = rows;
            last_row_ns = t;
        }
        if (rows_at_5s < 0 && click_ns != 0 && t - click_ns >= 5'000'000'000LL) rows_at_5s = rows;
        if (button_back_ns == 0 && click_ns != 0 && button->isEnabled() &&
            t - click_ns > 100'000'000)
            button_back_ns = t;
        // Rows keep coming after the button is back while descriptions load:
        // the run ends when all are listed, or when none came for 75 s (a
        // fetch waits up to a minute for the host's neighbour table).
        if (button_back_ns != 0 &&
            (listed >= devices || t - std::max(last_row_ns, button_back_ns) > 75'000'000'000LL))
            app.quit();
    });
    QTimer::singleShot(200, &app, [&] {
        cpu_at_click = cpu_seconds();
        click_ns = now_ns();
        button->click();
        probe.start(probe_ms);
    });
    app.exec();
    const double cpu_total = cpu_seconds();
    reading = false;
    reader.join();

    int fallback_rows = 0;
    const auto* model = table->model;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->data(model->index(row, 0), sondrik::SondrikTableModel::TagRole).toString() ==
            QLatin1String("not_local"))
            ++fallback_rows;
    const double click_s = click_ns / 1e9;
    const double last_answer_s = last_answer_ns / 1e9 - click_s;
    // One address: its last answer, then a second of silence.
    const double floor_s = last_answer_s + 1.0;
    std::printf(
        "shape=%s listed=%d/%d answers_sent=%d click_to_last_row=%.3fs "
        "last_answer=%.3fs last_row_after_last_answer=%.3fs protocol_floor=%.3fs "
        "button_back=%.3fs button_after_floor=%.3fs rows_at_5s=%d fallback_rows=%d "
        "peak_rss=%.1fMB peak_threads=%ld longest_ui_stall=%.1fms cpu_total=%.3fs "
        "cpu_after_click=%.3fs cpu_harness=%.3fs cpu_window=%.3fs\n",
        shape.c_str(), listed, devices, answers.load(), last_row_ns / 1e9 - click_s, last_answer_s,
        last_row_ns / 1e9 - click_s - last_answer_s, floor_s, button_back_ns / 1e9 - click_s,
        button_back_ns / 1e9 - click_s - floor_s, rows_at_5s, fallback_rows,
        bench::status_field("VmHWM:") / 1024.0, peak_threads, longest_stall_ms, cpu_total,
        cpu_total - cpu_at_click, reader_cpu.load(), cpu_total - reader_cpu.load());
    std::fflush(stdout);
    sondrik.shutdown();
    sim.stop();
    std::remove(config.c_str());
    return 0;
}
