// Searches, from the window and from the command line, a lab that holds the
// UPnP servers real networks run (MiniDLNA, Rygel and MiniUPnPd, started by
// tests/lab/real_servers.sh) beside emulated devices that keep their HTTP
// connections open or drop them at awkward moments. Every search must list
// every device with the name and link its own description gives.
// SONDRIK_REAL_SERVER_SEARCHES sets how many searches each front end makes
// (3 unless set).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <map>
#include <memory>
#include <sstream>

#include "main/sondrik2.h"
#include "support/child_process.h"
#include "support/window_support.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::testing::ChildProcess;
using sondrik::testing::device_table;
using sondrik::testing::devsim_command;
using sondrik::testing::lab;
using sondrik::testing::run_process;
using sondrik::testing::scaled;
using sondrik::testing::search_button;

namespace {

struct Expected {
    QString name;
    QString link;
};

// What each device's own description says its row is, by address.
using ExpectedRows = std::map<QString, Expected>;

// The link the program gives a description without a page of its own:
// none (the row shows the device's bare address as text).
QString link_or_address(const std::string& link, const std::string&) {
    return QString::fromStdString(link);
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

int searches() {
    const QByteArray set = qgetenv("SONDRIK_REAL_SERVER_SEARCHES");
    return set.isEmpty() ? 3 : std::max(1, set.toInt());
}

// The address part of a row's address (which may carry a port).
QString ip_of(const QString& address) {
    return address.section(QLatin1Char(':'), 0, 0);
}

// Compares what one search listed with what was expected; empty when alike.
QString differences(const ExpectedRows& expected, const std::map<QString, Expected>& listed) {
    QStringList problems;
    for (const auto& [ip, want] : expected) {
        const auto found = listed.find(ip);
        if (found == listed.end()) {
            problems << QStringLiteral("%1 (%2) not listed").arg(ip, want.name);
            continue;
        }
        if (found->second.name != want.name || found->second.link != want.link)
            problems << QStringLiteral("%1 listed as '%2' %3, its description says '%4' %5")
                            .arg(ip, found->second.name, found->second.link, want.name, want.link);
    }
    for (const auto& [ip, row] : listed)
        if (expected.count(ip) == 0)
            problems << QStringLiteral("unexpected row %1 '%2'").arg(ip, row.name);
    return problems.join(QStringLiteral("; "));
}

}  // namespace

class TestRealServers : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        const struct {
            const char* prefix;
        } servers[] = {{"LAB_MINIDLNA"}, {"LAB_RYGEL"}, {"LAB_MINIUPNPD"}};
        for (const auto& server : servers) {
            const std::string prefix = server.prefix;
            const std::string ip = lab((prefix + "_IP").c_str());
            const std::string name = lab((prefix + "_FRIENDLY_NAME").c_str());
            QVERIFY2(!ip.empty() && !name.empty(),
                     "run inside lab.sh --real-servers, after real_servers.sh");
            _expected[QString::fromStdString(ip)] = {
                QString::fromStdString(name), link_or_address(lab((prefix + "_LINK").c_str()), ip)};
        }
        // Emulated devices, keeping their connections (as real servers do)
        // unless told otherwise: ten on the first network, and on the second
        // some that end theirs at awkward moments.
        std::vector<std::string> first;
        int n = 0;
        for (const std::string& ip : words(lab("LAB_DEV1_IPS"))) {
            const bool maker = n % 2 == 0;
            const std::string name = "Kept " + std::to_string(++n);
            first.push_back("ip=" + ip + ",friendly=" + name +
                            (maker ? ",model=XQ7-AX,fw=4.7.9" : ""));
            _expected[QString::fromStdString(ip)] = {
                QString::fromStdString(name),
                QString::fromStdString("http://" + ip + "/index.html")};
        }
        QCOMPARE(first.size(), std::size_t{10});
        const char* awkward[] = {"close", "close-after-body", "close-mid-request"};
        std::vector<std::string> second;
        const std::vector<std::string> second_ips = words(lab("LAB_DEV2_IPS"));
        QVERIFY(second_ips.size() >= std::size(awkward));
        for (std::size_t i = 0; i < std::size(awkward); ++i) {
            const std::string& ip = second_ips[i];
            const std::string name = std::string("Closing ") + awkward[i];
            second.push_back("ip=" + ip + ",friendly=" + name + ",connection=" + awkward[i]);
            _expected[QString::fromStdString(ip)] = {
                QString::fromStdString(name),
                QString::fromStdString("http://" + ip + "/index.html")};
        }
        _sims.push_back(std::make_unique<ChildProcess>(devsim_command(lab("LAB_DEV1_NS"), first)));
        _sims.push_back(std::make_unique<ChildProcess>(devsim_command(lab("LAB_DEV2_NS"), second)));
        for (auto& sim : _sims) QVERIFY(sim->wait_for("ready", scaled(10s)));

        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        _app = std::make_unique<Sondrik2>();
        _app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->window()));
    }

    void cleanupTestCase() {
        if (_app) {
            _app->shutdown();
            QTRY_VERIFY_WITH_TIMEOUT(_app->workers().alive() == 0,
                                     static_cast<int>(scaled(10s).count()));
            _app.reset();
        }
    }

    void windowListsEveryDeviceByItsDescription() {
        for (int run = 1; run <= searches(); ++run) {
            drain_simulators();
            QTest::mouseClick(search_button(*_app), Qt::LeftButton);
            QTRY_VERIFY(!search_button(*_app)->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                     static_cast<int>(scaled(30s).count()));
            // The run ends with its last admission: every row is there.
            QString problems;
            const auto listed_now = [&] {
                std::map<QString, Expected> listed;
                for (const auto& device : device_table(*_app)->model->shown_devices())
                    listed[ip_of(QString::fromStdString(device->address()))] = {
                        QString::fromStdString(device->name),
                        QString::fromStdString(device->offers_web_page() ? device->link : "")};
                problems = differences(_expected, listed);
                return problems.isEmpty();
            };
            QTRY_VERIFY2_WITH_TIMEOUT(
                listed_now(), qPrintable(QStringLiteral("search %1: %2").arg(run).arg(problems)),
                static_cast<int>(scaled(20s).count()));
        }
    }

    void commandLineListsEveryDeviceByItsDescription() {
        for (int run = 1; run <= searches(); ++run) {
            drain_simulators();
            const auto result =
                run_process({SONDRIK_CLI_PATH, "search", "--json", "--no-legacy"}, "", scaled(60s));
            QVERIFY2(result.signal == 0, qPrintable(QStringLiteral("search %1: signal %2: %3")
                                                        .arg(run)
                                                        .arg(result.signal)
                                                        .arg(QString::fromStdString(result.err))));
            QCOMPARE(result.status, 0);
            const QJsonArray devices =
                QJsonDocument::fromJson(QByteArray::fromStdString(result.out))
                    .object()
                    .value(QStringLiteral("devices"))
                    .toArray();
            std::map<QString, Expected> listed;
            for (const auto& item : devices) {
                const QJsonObject device = item.toObject();
                listed[ip_of(device.value(QStringLiteral("address")).toString())] = {
                    device.value(QStringLiteral("name")).toString(),
                    device.value(QStringLiteral("link")).toString()};
            }
            const QString problems = differences(_expected, listed);
            QVERIFY2(problems.isEmpty(),
                     qPrintable(QStringLiteral("search %1: %2").arg(run).arg(problems)));
        }
    }

  private:
    // The simulators log every request on their standard output: read, so
    // that a full pipe never stops them.
    void drain_simulators() {
        for (auto& sim : _sims) sim->drain(10ms);
    }

    ExpectedRows _expected;
    std::vector<std::unique_ptr<ChildProcess>> _sims;
    std::unique_ptr<Sondrik2> _app;
};

QTEST_MAIN(TestRealServers)
#include "test_real_servers.moc"
