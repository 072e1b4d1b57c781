// Closing the program while everything is at work: a search is reading
// answers, a settings change is waiting for a confirmation that never comes,
// admissions are fetching from a description server that never answers, and
// a device floods the network with NOTIFYs. Ending must wake and join every
// worker within a second, as closing the window does before main returns.
#include <QPushButton>
#include <QtTest>

#include "main/sondrik2.h"
#include "support/child_process.h"
#include "support/window_support.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::testing::ChildProcess;
using sondrik::testing::devsim_command;
using sondrik::testing::lab;
using sondrik::testing::scaled;
using sondrik::testing::search_button;
using sondrik::testing::settings_flow;

namespace {
const std::string UUID = "5d3f0000-0000-4000-8000-00000000cccc";
}

class TestShutdown : public QObject {
    Q_OBJECT

  private slots:
    void endsPromptlyWhileEverythingIsAtWork() {
        ChildProcess dev1(devsim_command(
            lab("LAB_DEV1_NS"),
            {"ip=198.18.1.10,model=XQ7-AX,fw=4.7.9,maker=0,confirm=none,password=pw,uuid=" + UUID,
             "ip=198.18.1.11,fault=slowhead", "ip=198.18.1.12,repeat=100",
             "ip=198.18.1.13,model=XQ7-AX,fw=4.7.9"}));
        QVERIFY(dev1.wait_for("ready", scaled(10s)));

        auto app = std::make_unique<Sondrik2>();
        app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(app->window()));
        // The target neither confirms nor announces itself, and another device
        // floods: any NOTIFY of the target would confirm the exchange at once,
        // and its result box would wait for a click.
        dev1.write_line("flood 198.18.1.13 2000 30");
        search_button(*app)->click();
        settings_flow(*app)->change_ip_multicast(
            UUID, {"pw", false, "10.0.0.7", "255.255.255.0", "0.0.0.0"});
        // Answers every 50 ms keep the search reading; the description of .11
        // takes 3 s to begin.
        QTest::qWait(500);
        QVERIFY(app->workers().alive() >= 3);  // search, exchange, admission at least

        QElapsedTimer clock;
        clock.start();
        app->shutdown();
        const qint64 took = clock.elapsed();
        QCOMPARE(app->workers().alive(), std::size_t{0});
        app.reset();
        qInfo("shutdown took %lld ms", static_cast<long long>(took));
        QVERIFY2(took < scaled(1000ms).count(), "workers were not woken at once");
    }
};

QTEST_MAIN(TestShutdown)
#include "test_shutdown.moc"
