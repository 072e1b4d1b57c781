// The end of a search in the window: Search is pressable again once the
// network has answered, while the descriptions that some devices are slow to
// give still load, counted in the status line; a press meanwhile starts a
// list that nothing of the earlier search reaches.
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

#include "main/sondrik2.h"
#include "support/child_process.h"
#include "support/packet_drop.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::testing::ChildProcess;
using sondrik::testing::devsim_command;
using sondrik::testing::lab;
using sondrik::testing::PacketDrop;
using sondrik::testing::scaled;

class TestSearchEnd : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        std::vector<std::string> good;
        for (int i = 10; i < 16; ++i) good.push_back("ip=198.18.1." + std::to_string(i));
        _good = std::make_unique<ChildProcess>(devsim_command(lab("LAB_DEV1_NS"), good));
        _walled = std::make_unique<ChildProcess>(
            devsim_command(lab("LAB_DEV2_NS"), {"ip=198.18.2.10", "ip=198.18.2.11"}));
        QVERIFY(_good->wait_for("ready", scaled(10s)));
        QVERIFY(_walled->wait_for("ready", scaled(10s)));
        // The second network's description servers are behind a firewall
        // that drops what comes to them: fetches wait for nothing.
        _firewall = std::make_unique<PacketDrop>(lab("LAB_DEV2_NS"), "input", "tcp dport 80",
                                                 PacketDrop::EVERY);
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        _app = std::make_unique<Sondrik2>();
        _app->root->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->root));
    }

    void cleanupTestCase() {
        if (!_app) return;
        _app->shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(_app->workers().alive() == 0,
                                 static_cast<int>(scaled(10s).count()));
        _app.reset();
    }

    void searchComesBackWhileDescriptionsStillLoad() {
        QTest::mouseClick(_app->button, Qt::LeftButton);
        QVERIFY(!_app->button->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(_app->button->isEnabled(), static_cast<int>(scaled(15s).count()));
        // The network has answered; the two firewalled descriptions are
        // still on their way (a fetch waits several seconds for a server
        // that does not answer), the rest are listed.
        QVERIFY2(!listed("198.18.2.10") && !listed("198.18.2.11"), "listed before the fetch ended");
        QTRY_VERIFY_WITH_TIMEOUT(listed_good(), static_cast<int>(scaled(5s).count()));
        QVERIFY2(status().contains(QStringLiteral("2 descriptions still loading.")),
                 qPrintable(status()));
        // They end as fallback rows, and the count with them.
        QTRY_VERIFY_WITH_TIMEOUT(listed("198.18.2.10") && listed("198.18.2.11"),
                                 static_cast<int>(scaled(30s).count()));
        QTRY_VERIFY2(!status().contains(QStringLiteral("loading")), qPrintable(status()));
    }

    void aPressWhileDescriptionsLoadStartsAListOfItsOwn() {
        QTest::mouseClick(_app->button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(_app->button->isEnabled(), static_cast<int>(scaled(15s).count()));
        QTRY_VERIFY2(status().contains(QStringLiteral("2 descriptions still loading.")),
                     qPrintable(status()));
        {
            // From now on the second network does not answer: the next
            // search does not hear its devices.
            PacketDrop silent(lab("LAB_DEV2_NS"), "output", "udp sport 1900", PacketDrop::EVERY);
            QTest::mouseClick(_app->button, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(_app->button->isEnabled() && listed_good(),
                                     static_cast<int>(scaled(15s).count()));
            // The earlier search's fetches are stopped, not counted.
            QTRY_VERIFY2(!status().contains(QStringLiteral("loading")), qPrintable(status()));
            // Past the time they would have taken, none of them is listed.
            QTest::qWait(static_cast<int>(scaled(15s).count()));
            QVERIFY(!listed("198.18.2.10") && !listed("198.18.2.11"));
            QVERIFY(listed_good());
        }
    }

  private:
    bool listed(const std::string& address) const { return _app->devices().lists_address(address); }
    bool listed_good() const {
        for (int i = 10; i < 16; ++i)
            if (!listed("198.18.1." + std::to_string(i))) return false;
        return true;
    }
    QString status() const { return _app->status_line->text(); }

    std::unique_ptr<ChildProcess> _good;
    std::unique_ptr<ChildProcess> _walled;
    std::unique_ptr<PacketDrop> _firewall;
    std::unique_ptr<Sondrik2> _app;
};

QTEST_MAIN(TestSearchEnd)
#include "test_search_end.moc"
