// A window left open and searching again and again, while some devices keep
// announcing themselves: prints resident memory after each search, to show
// whether it grows. Run in the lab's host namespace by bench/window_memory.sh.
//   window_memory_bench --devsim PATH --netns NS --ips "A B ..." [--devices N]
//                       [--searches N] [--announcers N] [--announce-ms N]
#include <dirent.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "main/sondrik2.h"
#include "support/child_process.h"

using namespace std::chrono;
using sondrik::testing::ChildProcess;

namespace {

int open_descriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count - 1;  // the directory's own descriptor
}

}  // namespace

int main(int argc, char** argv) {
    const std::string devsim = bench::arg(argc, argv, "--devsim", "");
    const std::string netns = bench::arg(argc, argv, "--netns", "");
    const std::string ips = bench::arg(argc, argv, "--ips", "");
    const int devices = std::stoi(bench::arg(argc, argv, "--devices", "200"));
    const int searches = std::stoi(bench::arg(argc, argv, "--searches", "200"));
    const int announcers = std::stoi(bench::arg(argc, argv, "--announcers", "20"));
    const int announce_ms = std::stoi(bench::arg(argc, argv, "--announce-ms", "3000"));

    // The first `announcers` devices are the maker's model and announce
    // themselves; the rest are foreign devices that only answer.
    const std::string config = "/tmp/window-memory-" + std::to_string(getpid()) + ".conf";
    std::vector<std::string> announcing;
    {
        std::ofstream out(config);
        std::istringstream all(ips);
        std::string ip;
        for (int i = 0; i < devices && all >> ip; ++i) {
            const bool maker = i < announcers;
            if (maker) announcing.push_back(ip);
            out << "ip=" << ip << ",model=" << (maker ? "XQ7-AX" : "Farm")
                << ",fw=4.7.9,friendly=Farm device " << i << "\n";
        }
    }
    // Only the simulator's first line comes back: the driver keeps every line
    // it reads, and the thousands a long run prints would be the growth seen.
    ChildProcess sim({"sh", "-c",
                      "ip netns exec '" + netns + "' '" + devsim + "' --config '" + config +
                          "' | { grep -m1 '^ready'; cat >/dev/null; }"});
    if (!sim.wait_for("ready", seconds(30))) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }

    QApplication app(argc, argv);
    sondrik::Sondrik2 sondrik;
    sondrik.root->show();
    QApplication::processEvents();

    // Announcements spread over the period, one device at a time.
    QTimer announce;
    std::size_t next_announcer = 0;
    if (!announcing.empty()) {
        QObject::connect(&announce, &QTimer::timeout, &app, [&] {
            sim.write_line("notify alive " + announcing[next_announcer]);
            next_announcer = (next_announcer + 1) % announcing.size();
        });
        announce.start(std::max<int>(1, announce_ms / static_cast<int>(announcing.size())));
    }

    std::vector<long> rss;
    int done = 0;
    bool running = false;
    const auto epoch = steady_clock::now();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const bool idle = sondrik.controller().activity() == sondrik::Activity::idle;
        if (running && !idle) return;
        if (running) {
            running = false;
            ++done;
            rss.push_back(bench::status_field("VmRSS:"));
            std::printf(
                "search=%d t=%.1fs rss_kb=%ld anon_kb=%ld threads=%ld fds=%d rows=%d "
                "widgets=%lld\n",
                done, duration<double>(steady_clock::now() - epoch).count(), rss.back(),
                bench::status_field("RssAnon:"), bench::status_field("Threads:"),
                open_descriptors(), sondrik.main_table->model->ssdp_row_count(),
                static_cast<long long>(sondrik.root->findChildren<QWidget*>().size()));
            std::fflush(stdout);
            if (done >= searches) {
                app.quit();
                return;
            }
        }
        // The next search at once: the button is back.
        sondrik.button->click();
        running = sondrik.controller().activity() != sondrik::Activity::idle;
    });
    poll.start(50);
    app.exec();

    for (const std::size_t at : {1u, 10u, 50u, 100u, 200u})
        if (at <= rss.size()) std::printf("rss_at_%zu=%.1fMB ", at, rss[at - 1] / 1024.0);
    std::printf("\n");
    if (rss.size() > 10) {
        const long base = rss[9];
        std::printf(
            "summary searches=%zu rss_after_10=%.1fMB rss_last=%.1fMB growth=%.2fMB "
            "per_100=%.2fMB\n",
            rss.size(), base / 1024.0, rss.back() / 1024.0, (rss.back() - base) / 1024.0,
            (rss.back() - base) / 1024.0 * 100.0 / static_cast<double>(rss.size() - 10));
    }
    std::fflush(stdout);
    sondrik.shutdown();
    sim.write_line("quit");
    sim.stop();
    std::remove(config.c_str());
    return 0;
}
