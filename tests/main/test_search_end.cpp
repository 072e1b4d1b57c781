// The end of a search in the window: Search is pressable again once the
// network has answered, while the descriptions that 5 of 50 devices (behind
// a firewall) never give still load, counted in the status line; a press
// meanwhile starts a list that nothing of the earlier search reaches.
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "main/sondrik2.h"
#include "support/child_process.h"
#include "support/packet_drop.h"
#include "support/window_support.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::testing::ChildProcess;
using sondrik::testing::devsim_command;
using sondrik::testing::lab;
using sondrik::testing::PacketDrop;
using sondrik::testing::scaled;
using sondrik::testing::search_button;
using sondrik::testing::status_line;

class TestSearchEnd : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // 45 devices on the first network, 5 on the second.
        std::vector<std::string> good, walled;
        for (const std::string& ip : ips("LAB_DEV1_IPS")) good.push_back("ip=" + ip);
        for (const std::string& ip : ips("LAB_DEV2_IPS")) walled.push_back("ip=" + ip);
        QCOMPARE(good.size(), std::size_t{45});
        QCOMPARE(walled.size(), std::size_t{5});
        _good = std::make_unique<ChildProcess>(devsim_command(lab("LAB_DEV1_NS"), good));
        _walled = std::make_unique<ChildProcess>(devsim_command(lab("LAB_DEV2_NS"), walled));
        QVERIFY(_good->wait_for("ready", scaled(10s)));
        QVERIFY(_walled->wait_for("ready", scaled(10s)));
        // The second network's description servers are behind a firewall
        // that drops what comes to them: fetches wait for nothing.
        _firewall = std::make_unique<PacketDrop>(lab("LAB_DEV2_NS"), "input", "tcp dport 80",
                                                 PacketDrop::EVERY);
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        _app = std::make_unique<Sondrik2>();
        _app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->window()));
    }

    void cleanupTestCase() {
        if (!_app) return;
        _app->shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(_app->workers().alive() == 0,
                                 static_cast<int>(scaled(10s).count()));
        _app.reset();
    }

    void searchComesBackWhileDescriptionsStillLoad() {
        QElapsedTimer since_click;
        since_click.start();
        QTest::mouseClick(search_button(*_app), Qt::LeftButton);
        QVERIFY(!search_button(*_app)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(15s).count()));
        // A figure for the record, not a bound the test holds.
        qInfo("Search pressable again %lld ms after the click", since_click.elapsed());
        // The network has answered; the five firewalled descriptions are
        // still on their way (a fetch waits several seconds for a server
        // that does not answer), the rest are listed.
        QVERIFY2(none_walled(), "listed before the fetch ended");
        QTRY_VERIFY_WITH_TIMEOUT(listed_good(), static_cast<int>(scaled(5s).count()));
        QVERIFY2(status().contains(QStringLiteral("5 descriptions still loading.")),
                 qPrintable(status()));
        // They end as fallback rows, and the count with them.
        QTRY_VERIFY_WITH_TIMEOUT(all_walled(), static_cast<int>(scaled(30s).count()));
        QTRY_VERIFY2(!status().contains(QStringLiteral("loading")), qPrintable(status()));
        qInfo("last fallback row %lld ms after the click", since_click.elapsed());
    }

    void aPressWhileDescriptionsLoadStartsAListOfItsOwn() {
        QTest::mouseClick(search_button(*_app), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(15s).count()));
        QTRY_VERIFY2(status().contains(QStringLiteral("5 descriptions still loading.")),
                     qPrintable(status()));
        {
            // From now on the second network does not answer: the next
            // search does not hear its devices.
            PacketDrop silent(lab("LAB_DEV2_NS"), "output", "udp sport 1900", PacketDrop::EVERY);
            QTest::mouseClick(search_button(*_app), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled() && listed_good(),
                                     static_cast<int>(scaled(15s).count()));
            // The earlier search's fetches are stopped, not counted.
            QTRY_VERIFY2(!status().contains(QStringLiteral("loading")), qPrintable(status()));
            // Past the time they would have taken, none of them is listed.
            QTest::qWait(static_cast<int>(scaled(15s).count()));
            QVERIFY(none_walled());
            QVERIFY(listed_good());
        }
    }

  private:
    bool listed(const std::string& address) const { return _app->devices().lists_address(address); }
    static std::vector<std::string> ips(const char* name) {
        std::vector<std::string> out;
        std::istringstream all(lab(name));
        for (std::string ip; all >> ip;) out.push_back(ip);
        return out;
    }
    bool listed_good() const {
        for (const std::string& ip : ips("LAB_DEV1_IPS"))
            if (!listed(ip)) return false;
        return true;
    }
    bool all_walled() const {
        for (const std::string& ip : ips("LAB_DEV2_IPS"))
            if (!listed(ip)) return false;
        return true;
    }
    bool none_walled() const {
        for (const std::string& ip : ips("LAB_DEV2_IPS"))
            if (listed(ip)) return false;
        return true;
    }
    QString status() const { return status_line(*_app)->text(); }

    std::unique_ptr<ChildProcess> _good;
    std::unique_ptr<ChildProcess> _walled;
    std::unique_ptr<PacketDrop> _firewall;
    std::unique_ptr<Sondrik2> _app;
};

QTEST_MAIN(TestSearchEnd)
#include "test_search_end.moc"
