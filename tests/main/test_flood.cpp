// A maker's model floods the network with NOTIFYs (10,000 a second for ten
// seconds) while the user keeps searching: the program keeps working, its
// memory stays bounded, and a search afterwards lists every device.
#include <QPushButton>
#include <QtTest>
#include <fstream>
#include <memory>

#include "main/sondrik2.h"
#include "support/child_process.h"
#include "support/window_support.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::testing::ChildProcess;
using sondrik::testing::device_table;
using sondrik::testing::devsim_command;
using sondrik::testing::lab;
using sondrik::testing::scaled;
using sondrik::testing::search_button;

namespace {

long resident_kb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

class TestFlood : public QObject {
    Q_OBJECT

  private slots:
    void floodLeavesTheProgramWorking() {
        ChildProcess dev1(
            devsim_command(lab("LAB_DEV1_NS"),
                           {"ip=198.18.1.10,model=XQ7-AX,fw=4.7.9", "ip=198.18.1.11,delay=0",
                            "ip=198.18.1.12,delay=0", "ip=198.18.1.13,model=Vimbrel,fw=5.0.0"}));
        ChildProcess dev2(devsim_command(lab("LAB_DEV2_NS"), {"ip=198.18.2.10,delay=0"}));
        QVERIFY(dev1.wait_for("ready", scaled(10s)) && dev2.wait_for("ready", scaled(10s)));

        Sondrik2 app;
        app.window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        search(app);
        QTRY_COMPARE_WITH_TIMEOUT(device_table(app)->model->ssdp_row_count(), 5, 5000);
        const long baseline = resident_kb();

        dev1.write_line("flood 198.18.1.10 10000 10");
        long peak = baseline;
        int searches = 0;
        QElapsedTimer clock;
        clock.start();
        bool flood_over = false;
        while (!flood_over && clock.elapsed() < scaled(30s).count()) {
            if (search_button(app)->isEnabled()) {
                search_button(app)->click();
                ++searches;
            }
            QTest::qWait(100);
            peak = std::max(peak, resident_kb());
            while (auto line = dev1.read_line(1ms))
                if (line->rfind("flood 198.18.1.10 sent=", 0) == 0) flood_over = true;
        }
        QVERIFY(flood_over);
        QVERIFY(searches >= 2);
        qInfo("resident memory: %ld kB before the flood, %ld kB at its peak", baseline, peak);
#if !defined(__SANITIZE_ADDRESS__)
        // (AddressSanitizer holds freed memory back on purpose: no figure there.)
        QVERIFY2(peak - baseline < 50 * 1024, "memory grew by 50 MB or more");
#endif

        // Afterwards a search lists every device again.
        QTRY_VERIFY_WITH_TIMEOUT(search_button(app)->isEnabled(), 10000);
        search(app);
        QTRY_COMPARE_WITH_TIMEOUT(device_table(app)->model->ssdp_row_count(), 5, 5000);
        // Workers waiting for the UI thread are let go by the event loop.
        app.shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(app.workers().alive() == 0, static_cast<int>(scaled(10s).count()));
    }

  private:
    static void search(Sondrik2& app) {
        QTRY_VERIFY_WITH_TIMEOUT(search_button(app)->isEnabled(), 10000);
        search_button(app)->click();
        QTRY_COMPARE(search_button(app)->text(), QStringLiteral("Searching..."));
        QTRY_VERIFY_WITH_TIMEOUT(search_button(app)->isEnabled(), 15000);
    }
};

QTEST_MAIN(TestFlood)
#include "test_flood.moc"
