// A window left open beside devices that announce themselves, to show
// whether its memory grows. Run in the lab's host namespace by
// bench/window_memory.sh.
//   window_memory_bench --devsim PATH --netns NS --ips "A B ..." [--devices N]
//                       [--searches N] [--announcers N] [--announce-ms N]
//   window_memory_bench ... --follow SECONDS [--foreign N] [--interval S]
//                       [--churn-ms N]
// Searching (the default): the window searches again and again while the
// first `announcers` devices announce; resident memory after each search.
// Following (--follow): one search, then no more; the list follows the
// devices' NOTIFYs for SECONDS while every device announces once a second,
// and now and then one leaves with a byebye and comes back. Resident
// memory, threads and descriptors every `interval` seconds, then the growth
// from the end of the first quarter to the end.
#include <dirent.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The window's parts, found by name as a user's tools would.
template <class T>
T* part(const sondrik::Sondrik2& sondrik, const char* name) {
    return sondrik.window()->findChild<T*>(QLatin1String(name));
}

int open_descriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count - 1;  // the directory's own descriptor
}

struct Sample {
    double t;
    long rss_kb;
    long threads;
    int fds;
};

Sample sample(double t) {
    return {t, bench::status_field("VmRSS:"), bench::status_field("Threads:"), open_descriptors()};
}

// An hour of the asked-for schedule: each device announces every 30 s.
constexpr double NOTIFIES_PER_DEVICE_HOUR = 3600.0 / 30.0;

// One search, then the list follows the announcements; see the top of the file.
int follow(QApplication& app, sondrik::Sondrik2& sondrik, ChildProcess& sim,
           const std::vector<std::string>& ips, int follow_s, int interval, int churn_ms) {
    const auto rows = [&] {
        return part<sondrik::SondrikTable>(sondrik, "device_table")->model->ssdp_device_count();
    };
    const Sample before = sample(0);
    std::printf("before_search rss_kb=%ld threads=%ld fds=%d\n", before.rss_kb, before.threads,
                before.fds);

    if (!part<QAction>(sondrik, "keep_listening_action")->isChecked())
        part<QAction>(sondrik, "keep_listening_action")->trigger();
    const auto search_started = steady_clock::now();
    part<QPushButton>(sondrik, "search_button")->click();
    while (sondrik.controller().activity() != sondrik::Activity::idle)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("searched s=%.1f rows=%d makers=%d hears_notify=%d following=%d\n",
                duration<double>(steady_clock::now() - search_started).count(), rows(),
                part<sondrik::SondrikTable>(sondrik, "device_table")->model->maker_row_count(),
                sondrik.hears_notify(), sondrik.live_list().following());
    if (!sondrik.hears_notify() || !sondrik.live_list().following()) {
        std::fprintf(stderr, "the window does not follow the announcements\n");
        return 1;
    }

    // Once a second per device: 30 times the asked-for rate.
    sim.write_line("flood all 1 " + std::to_string(follow_s));
    const auto epoch = steady_clock::now();
    const auto elapsed = [&] { return duration<double>(steady_clock::now() - epoch).count(); };
    std::vector<Sample> samples{sample(0)};
    const auto print = [&](const Sample& s) {
        std::printf(
            "t=%.0fs rss_kb=%ld anon_kb=%ld threads=%ld fds=%d rows=%d gone=%d widgets=%lld\n", s.t,
            s.rss_kb, bench::status_field("RssAnon:"), s.threads, s.fds, rows(),
            part<sondrik::SondrikTable>(sondrik, "device_table")->model->gone_count(),
            static_cast<long long>(sondrik.window()->findChildren<QWidget*>().size()));
        std::fflush(stdout);
    };
    print(samples.back());

    // A byebye for one device each time, and an alive for the one before
    // (its flood brings it back within a second anyway).
    QTimer churn;
    int byebyes = 0;
    const std::size_t stride = 13;  // spreads the leavers over makers and foreign devices
    QObject::connect(&churn, &QTimer::timeout, &app, [&] {
        if (byebyes > 0) sim.write_line("notify alive " + ips[(byebyes - 1) * stride % ips.size()]);
        sim.write_line("notify byebye " + ips[byebyes * stride % ips.size()]);
        ++byebyes;
    });
    churn.start(churn_ms);

    // Rows seen going and coming back, read from the window's model.
    int went = 0, back = 0, gone = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        const int now = part<sondrik::SondrikTable>(sondrik, "device_table")->model->gone_count();
        (now > gone ? went : back) += std::abs(now - gone);
        gone = now;
    });
    watch.start(20);

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        samples.push_back(sample(elapsed()));
        print(samples.back());
        if (samples.back().t >= follow_s - 0.5) app.quit();
    });
    tick.start(interval * 1000);
    app.exec();
    churn.stop();
    watch.stop();

    // Each device's flood reports what it sent when it ends.
    long long sent = 0;
    std::size_t floods = 0;
    while (floods < ips.size()) {
        const auto line = sim.wait_for("flood ", milliseconds(5000));
        if (!line) break;
        ++floods;
        sent += std::stoll(line->substr(line->find("sent=") + 5));
    }

    const Sample& first = samples.front();
    const Sample& last = samples.back();
    const Sample& quarter = *std::find_if(samples.begin(), samples.end(), [&](const Sample& s) {
        return s.t >= follow_s / 4.0 - 0.5;
    });
    std::printf(
        "summary follow_s=%d devices=%zu notifies_sent=%lld (floods reported %zu of %zu) "
        "hours_at_30s=%.2f byebyes=%d rows_went=%d rows_back=%d\n",
        follow_s, ips.size(), sent, floods, ips.size(),
        static_cast<double>(sent) / (static_cast<double>(ips.size()) * NOTIFIES_PER_DEVICE_HOUR),
        byebyes, went, back);
    std::printf(
        "summary rss_kb start=%ld quarter=%ld (t=%.0fs) end=%ld growth_kib=%ld "
        "threads=%ld..%ld fds=%d..%d\n",
        first.rss_kb, quarter.rss_kb, quarter.t, last.rss_kb, last.rss_kb - quarter.rss_kb,
        first.threads, last.threads, first.fds, last.fds);
    std::fflush(stdout);
    return 0;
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
    const int follow_s = std::min(600, std::stoi(bench::arg(argc, argv, "--follow", "0")));
    const int foreign = std::stoi(bench::arg(argc, argv, "--foreign", "20"));
    const int interval = std::max(1, std::stoi(bench::arg(argc, argv, "--interval", "10")));
    const int churn_ms = std::max(100, std::stoi(bench::arg(argc, argv, "--churn-ms", "3000")));
    // Searching, the first `announcers` devices are the maker's model and
    // announce themselves; following, all but the last `foreign` are. The
    // rest are foreign devices. Each has the simulator's UUID made from its
    // address, so no two share one.
    const int makers = follow_s > 0 ? devices - foreign : announcers;
    const std::string config = "/tmp/window-memory-" + std::to_string(getpid()) + ".conf";
    std::vector<std::string> announcing;
    std::vector<std::string> listed;
    {
        std::ofstream out(config);
        std::istringstream all(ips);
        std::string ip;
        for (int i = 0; i < devices && all >> ip; ++i) {
            const bool maker = i < makers;
            if (maker) announcing.push_back(ip);
            listed.push_back(ip);
            out << "ip=" << ip << ",model=" << (maker ? "XQ7-AX" : "Farm")
                << ",fw=4.7.9,friendly=Farm device " << i << "\n";
        }
    }
    // Only the simulator's ready line and its floods' ends come back: the
    // driver keeps every line it reads, and the thousands a long run prints
    // would be the growth seen.
    ChildProcess sim({"sh", "-c",
                      "ip netns exec '" + netns + "' '" + devsim + "' --config '" + config +
                          "' | grep --line-buffered -E '^(ready|flood )'"});
    if (!sim.wait_for("ready", seconds(30))) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }

    QApplication app(argc, argv);
    sondrik::Sondrik2 sondrik;
    sondrik.window()->show();
    QApplication::processEvents();

    if (follow_s > 0) {
        const int status = follow(app, sondrik, sim, listed, follow_s, interval, churn_ms);
        sondrik.shutdown();
        sim.write_line("quit");
        sim.stop();
        std::remove(config.c_str());
        return status;
    }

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
                open_descriptors(),
                part<sondrik::SondrikTable>(sondrik, "device_table")->model->ssdp_row_count(),
                static_cast<long long>(sondrik.window()->findChildren<QWidget*>().size()));
            std::fflush(stdout);
            if (done >= searches) {
                app.quit();
                return;
            }
        }
        // The next search at once: the button is back.
        part<QPushButton>(sondrik, "search_button")->click();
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
