// The window's list between searches, in a lab with five of the maker's
// units at one factory address (one namespace each) beside a foreign host
// with two root devices: each unit gets a row marked as sharing its
// address; re-addressed one by one, each row follows its unit; devices
// that come, leave and fall silent between searches are followed too, and
// a foreign device that restarts elsewhere is shown anew in its row.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "main/sondrik2.h"
#include "support/child_process.h"
#include "support/window_support.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::SondrikTableModel;
using sondrik::testing::ChildProcess;
using sondrik::testing::device_table;
using sondrik::testing::devsim_command;
using sondrik::testing::keep_listening_action;
using sondrik::testing::lab;
using sondrik::testing::run_process;
using sondrik::testing::scaled;
using sondrik::testing::search_button;
using sondrik::testing::settings_flow;
using sondrik::testing::status_line;

namespace {

const std::string TWIN_IP = "198.18.1.64";
const std::string TWIN_UUID_START = "5d3f0000-0000-4000-8000-0000000640a";
// The foreign host: two root devices at one address.
const std::string HOST_IP = "198.18.1.10";
// The device that comes and goes between searches.
const std::string LATE_IP = "198.18.1.11";
const std::string LATE_UUID = "5d3f0000-0000-4000-8000-0000000011b1";
const std::string MAKER_SERVER = "Linux/5.10 UPnP/1.0 XQ7-AX/4.7.9";

std::string twin_keys(const std::string& ip, const std::string& uuid) {
    // One name for all, as they come out of the box.
    return "ip=" + ip + ",model=XQ7-AX,fw=4.7.9,uuid=" + uuid +
           ",password=pw,friendly=IP Camera,confirm=answer";
}

std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Runs the event loop until `done` holds or `limit` has passed since
// `clock` was started: the milliseconds it took, or -1.
qint64 time_until(const QElapsedTimer& clock, std::chrono::milliseconds limit,
                  const std::function<bool()>& done) {
    while (!done()) {
        if (clock.elapsed() > limit.count()) return -1;
        QTest::qWait(1);
    }
    return clock.elapsed();
}

qint64 median(std::vector<qint64> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A UDP socket of a device namespace, bound to one of its addresses: made
// on a thread that enters the namespace, so that the test's own threads
// stay in the host's.
class DeviceSocket {
  public:
    DeviceSocket(const std::string& netns, const std::string& ip) {
        std::thread([&] {
            const int ns = open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0) return;
            if (setns(ns, CLONE_NEWNET) == 0) {
                _fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockaddr_in local{};
                local.sin_family = AF_INET;
                inet_pton(AF_INET, ip.c_str(), &local.sin_addr);
                in_addr interface = local.sin_addr;
                const unsigned char no_loop = 0;
                if (_fd >= 0 &&
                    (bind(_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
                     setsockopt(_fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) !=
                         0 ||
                     setsockopt(_fd, IPPROTO_IP, IP_MULTICAST_LOOP, &no_loop, sizeof no_loop) !=
                         0)) {
                    close(_fd);
                    _fd = -1;
                }
            }
            close(ns);
        }).join();
    }
    ~DeviceSocket() {
        if (_fd >= 0) close(_fd);
    }
    DeviceSocket(const DeviceSocket&) = delete;
    DeviceSocket& operator=(const DeviceSocket&) = delete;

    bool ok() const { return _fd >= 0; }
    bool send_to_group(const std::string& datagram) const {
        sockaddr_in group{};
        group.sin_family = AF_INET;
        group.sin_port = htons(1900);
        inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
        return sendto(_fd, datagram.data(), datagram.size(), 0,
                      reinterpret_cast<const sockaddr*>(&group),
                      sizeof group) == static_cast<ssize_t>(datagram.size());
    }

  private:
    int _fd = -1;
};

bool run_ip(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto run = run_process(argv, "", scaled(5s));
    if (run.status != 0) qWarning("ip failed: %s", run.err.c_str());
    return run.status == 0;
}

}  // namespace

class TestLiveList : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        _twin_nses = split(lab("LAB_TWIN_NSES"));
        QCOMPARE(_twin_nses.size(), std::size_t{5});
        for (std::size_t i = 0; i < _twin_nses.size(); ++i) {
            _twins.push_back({_twin_nses[i], TWIN_UUID_START + std::to_string(i + 1), TWIN_IP,
                              std::make_unique<ChildProcess>(devsim_command(
                                  _twin_nses[i],
                                  {twin_keys(TWIN_IP, TWIN_UUID_START + std::to_string(i + 1))}))});
        }
        // The simulator serves two root devices from one address, told
        // apart by their description ports.
        _host = std::make_unique<ChildProcess>(devsim_command(
            lab("LAB_DEV1_NS"),
            {"ip=" + HOST_IP + ",uuid=5d3f0000-0000-4000-8000-0000000010f1,friendly=Media PC",
             "ip=" + HOST_IP +
                 ",http_port=8080,uuid=5d3f0000-0000-4000-8000-0000000010f2,friendly=Media PC "
                 "Renderer"}));
        QVERIFY(_host->wait_for("ready 2 devices", scaled(10s)));
        for (Twin& twin : _twins) QVERIFY(twin.sim->wait_for("ready", scaled(10s)));

        // The remembered choices live in a test folder, not the user's.
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        QVERIFY(QSettings().fileName().contains(QStringLiteral("qttest")));
        _app = std::make_unique<Sondrik2>();
        _app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->window()));
        QVERIFY(_app->hears_notify());
        QVERIFY(keep_listening_action(*_app)->isChecked());
    }

    void cleanupTestCase() {
        // Workers waiting for the UI thread are let go by the event loop.
        _app->shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(_app->workers().alive() == 0,
                                 static_cast<int>(scaled(10s).count()));
        _app.reset();
    }

    void unitsAtOneAddressEachHaveAMarkedRow() {
        search();
        QTRY_VERIFY_WITH_TIMEOUT(model()->ssdp_device_count() == 6,
                                 static_cast<int>(scaled(10s).count()));
        QTest::qWait(500);  // nothing more comes
        QCOMPARE(model()->ssdp_device_count(), 6);
        QCOMPARE(model()->maker_row_count(), 5);

        std::set<QString> names;
        for (const Twin& twin : _twins) {
            const int row = row_of(twin);
            QVERIFY2(row > 0, twin.uuid.c_str());
            const auto device = model()->device_at(row);
            QCOMPARE(device->shares_address_with, others_at(twin.ip, twin.uuid));
            check_mark(row, twin.ip, device->shares_address_with);
            QCOMPARE(model()->index(row, SondrikTableModel::UUID_COLUMN).data().toString(),
                     QString::fromStdString(twin.uuid));
            names.insert(model()->index(row, SondrikTableModel::NAME_COLUMN).data().toString());
        }
        // Told apart by what their rows say, not only by their order.
        QCOMPARE(names.size(), std::size_t{5});
        QVERIFY2(
            status_line(*_app)->text().contains(QStringLiteral("1 address answered by 5 devices.")),
            qPrintable(status_line(*_app)->text()));

        // The host's two root devices are one row, without a mark.
        const int host_row = model()->row_of({sondrik::DeviceIdentity::Kind::address, HOST_IP});
        QVERIFY(host_row > 0);
        int host_rows = 0;
        for (const auto& device : model()->shown_devices())
            host_rows += device->address() == HOST_IP;
        QCOMPARE(host_rows, 1);
        QVERIFY(model()->device_at(host_row)->shares_address_with.empty());
        QVERIFY(model()->index(host_row, 0).data(Qt::DecorationRole).isNull());
    }

    void eachRowFollowsItsUnitToItsNewAddress() {
        if (model()->maker_row_count() != 5) QSKIP("the units were not listed");
        std::vector<qint64> moves;
        for (std::size_t i = 0; i < _twins.size(); ++i) {
            Twin& twin = _twins[i];
            const std::string new_ip = "198.18.1." + std::to_string(71 + i);
            QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                     static_cast<int>(scaled(10s).count()));
            // The result box runs its own event loop: it is answered from
            // inside it, once the unit has said it took the settings.
            const std::string accepted =
                "mipas " + TWIN_IP + " accepted dhcp=0 ip=" + new_ip + " netmask=255.255.255.0";
            const std::size_t seen = twin.sim->lines().size();
            QString box_text;
            auto* watch = new QTimer(this);
            connect(watch, &QTimer::timeout, this, [&, watch] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !said(*twin.sim, seen, accepted)) return;
                watch->stop();
                watch->deleteLater();
                box_text = box->text();
                box->accept();
            });
            watch->start(20);
            settings_flow(*_app)->change_ip_multicast(
                twin.uuid,
                sondrik::MIPASSettings{"pw", false, new_ip, "255.255.255.0", "198.18.1.1"},
                TWIN_IP);
            QTRY_VERIFY_WITH_TIMEOUT(!box_text.isEmpty(), static_cast<int>(scaled(10s).count()));
            QVERIFY2(box_text.startsWith(QStringLiteral("Success.")), qPrintable(box_text));
            // The other units heard the request and kept out of it.
            for (Twin& other : _twins)
                if (&other != &twin && other.ip == TWIN_IP) {
                    other.sim->drain(0ms);
                    for (const auto& line : other.sim->lines())
                        QVERIFY2(line.rfind("mipas", 0) != 0, line.c_str());
                }

            // The unit takes its new address, as a real one would.
            QVERIFY(run_ip({"-n", twin.netns, "addr", "add", new_ip + "/24", "dev", "eth0"}));
            QVERIFY(run_ip({"-n", twin.netns, "addr", "del", TWIN_IP + "/24", "dev", "eth0"}));
            twin.sim->stop();
            twin.sim = std::make_unique<ChildProcess>(
                devsim_command(twin.netns, {twin_keys(new_ip, twin.uuid)}));
            QVERIFY(twin.sim->wait_for("ready", scaled(10s)));
            twin.ip = new_ip;

            // Nothing has told the window of the move yet.
            QCOMPARE(
                model()->index(row_of(twin), SondrikTableModel::ADDRESS_COLUMN).data().toString(),
                QString::fromStdString(TWIN_IP));
            QElapsedTimer clock;
            twin.sim->write_line("notify alive all");
            clock.start();
            const qint64 moved = time_until(clock, scaled(2s), [&] {
                const int row = row_of(twin);
                return row > 0 &&
                       model()->index(row, SondrikTableModel::ADDRESS_COLUMN).data().toString() ==
                           QString::fromStdString(new_ip) &&
                       model()
                           ->index(row, SondrikTableModel::LINK_COLUMN)
                           .data()
                           .toString()
                           .contains(QString::fromStdString(new_ip));
            });
            qInfo("unit %zu moved to %s: its row followed in %lld ms", i + 1, new_ip.c_str(),
                  static_cast<long long>(moved));
            QVERIFY2(moved >= 0, "the row did not show the new address within 2 s");
            moves.push_back(moved);

            // No second row; the moved one is alone, the others' marks lose its UUID.
            QTest::qWait(300);
            QCOMPARE(model()->maker_row_count(), 5);
            QCOMPARE(model()->ssdp_device_count(), 6);
            int rows_of_unit = 0;
            for (const auto& device : model()->shown_devices())
                rows_of_unit += device->record.uuid == twin.uuid;
            QCOMPARE(rows_of_unit, 1);
            // Alone at its address, its own description names it, and its
            // UUID's end still tells it from the other units of its model.
            QCOMPARE(model()->index(row_of(twin), SondrikTableModel::NAME_COLUMN).data().toString(),
                     QStringLiteral("IP Camera (\u2026%1)")
                         .arg(QString::fromStdString(twin.uuid.substr(twin.uuid.size() - 8))));
            for (const Twin& each : _twins) {
                const int row = row_of(each);
                QVERIFY2(row > 0, each.uuid.c_str());
                const auto device = model()->device_at(row);
                QVERIFY(!device->gone_since);
                QCOMPARE(device->shares_address_with, others_at(each.ip, each.uuid));
                check_mark(row, each.ip, device->shares_address_with);
            }
        }
        qInfo("moves: median %lld ms", static_cast<long long>(median(moves)));
        QCOMPARE(model()->shared_addresses(), (std::pair<int, int>{0, 0}));
        QTRY_VERIFY2(!status_line(*_app)->text().contains(QStringLiteral("answered by")),
                     qPrintable(status_line(*_app)->text()));
    }

    void devicesAreFollowedBetweenSearches() {
        search();
        QElapsedTimer since_search;
        since_search.start();
        ChildProcess late(devsim_command(
            lab("LAB_DEV1_NS"),
            {"ip=" + LATE_IP + ",model=XQ7-AX,fw=4.7.9,password=pw,uuid=" + LATE_UUID}));
        QVERIFY(late.wait_for("ready", scaled(10s)));
        const sondrik::DeviceIdentity identity{sondrik::DeviceIdentity::Kind::uuid, LATE_UUID};
        while (since_search.elapsed() < 2000) QTest::qWait(20);
        QCOMPARE(model()->row_of(identity), -1);

        const auto row = [&] { return model()->row_of(identity); };
        const auto gone = [&] {
            return row() > 0 && model()->device_at(row())->gone_since.has_value();
        };
        const auto present = [&] { return row() > 0 && !model()->device_at(row())->gone_since; };
        const auto timed = [&](const char* what, const std::function<void()>& act,
                               std::chrono::milliseconds limit, const std::function<bool()>& done) {
            QElapsedTimer clock;
            act();
            clock.start();
            const qint64 took = time_until(clock, limit, done);
            qInfo("%s: %lld ms", what, static_cast<long long>(took));
            return took;
        };

        // A device that starts announcing after the search is listed.
        QVERIFY(timed(
                    "listed after its first NOTIFY",
                    [&] { late.write_line("notify alive " + LATE_IP); }, scaled(1s), present) >= 0);
        QCOMPARE(model()->device_at(row())->settings, sondrik::SettingsState::enabled);
        const QVariant normal = model()->index(row(), 0).data(Qt::ForegroundRole);

        // Its byebye greys it where it is; its next alive brings it back.
        QVERIFY(timed(
                    "gone after its byebye", [&] { late.write_line("notify byebye " + LATE_IP); },
                    scaled(1s), gone) >= 0);
        check_gone(row(), normal);
        QVERIFY(timed(
                    "back after its alive", [&] { late.write_line("notify alive " + LATE_IP); },
                    scaled(1s), present) >= 0);
        QVERIFY(model()->index(row(), 0).data(Qt::DecorationRole).isNull());
        QTRY_VERIFY2(!status_line(*_app)->text().contains(QStringLiteral("gone")),
                     qPrintable(status_line(*_app)->text()));

        // Silent past the max-age it last gave: gone, not before.
        DeviceSocket socket(lab("LAB_DEV1_NS"), LATE_IP);
        QVERIFY(socket.ok());
        const std::string short_lived =
            "NOTIFY * HTTP/1.1\r\n"
            "HOST: 239.255.255.250:1900\r\n"
            "CACHE-CONTROL: max-age=2\r\n"
            "LOCATION: http://" +
            LATE_IP +
            ":80/description.xml\r\n"
            "NT: upnp:rootdevice\r\n"
            "NTS: ssdp:alive\r\n"
            "SERVER: " +
            MAKER_SERVER + "\r\nUSN: uuid:" + LATE_UUID + "::upnp:rootdevice\r\n\r\n";
        const qint64 silent = timed(
            "gone after max-age=2", [&] { QVERIFY(socket.send_to_group(short_lived)); }, scaled(3s),
            gone);
        QVERIFY(silent >= 0);
        QVERIFY2(silent >= 1500, "gone before its max-age had passed");
        check_gone(row(), normal);
        QVERIFY(timed(
                    "back after its alive", [&] { late.write_line("notify alive " + LATE_IP); },
                    scaled(1s), present) >= 0);

        // Not listening, the list stays as it is.
        keep_listening_action(*_app)->setChecked(false);
        QCOMPARE(QSettings().value(QStringLiteral("table/keep_listening")).toBool(), false);
        late.write_line("notify byebye " + LATE_IP);
        QVERIFY(late.wait_for("notify byebye " + LATE_IP, scaled(2s)));
        QTest::qWait(1500);
        QVERIFY(present());
        QVERIFY(!status_line(*_app)->text().contains(QStringLiteral("gone")));

        keep_listening_action(*_app)->setChecked(true);
        QCOMPARE(QSettings().value(QStringLiteral("table/keep_listening")).toBool(), true);
        QVERIFY(timed(
                    "gone after its byebye, listening again",
                    [&] { late.write_line("notify byebye " + LATE_IP); }, scaled(1s), gone) >= 0);
        QVERIFY(timed(
                    "back after its alive", [&] { late.write_line("notify alive " + LATE_IP); },
                    scaled(1s), present) >= 0);
    }

    // A foreign device that restarts on another port under another name is
    // shown anew in its row, its link the new one, within a second of its
    // first NOTIFY there; a new BOOTID.UPNP.ORG alone does it too.
    void aForeignDeviceThatRestartsIsShownAnew() {
        const std::string ip = "198.18.1.12";
        ChildProcess media(devsim_command(
            lab("LAB_DEV1_NS"), {"ip=" + ip + ",friendly=Media,bootid=7,http_port=8200"}));
        QVERIFY(media.wait_for("ready", scaled(10s)));
        search();
        const sondrik::DeviceIdentity identity{sondrik::DeviceIdentity::Kind::address, ip};
        const auto shows = [&](const char* name, const std::string& link) {
            const int row = model()->row_of(identity);
            if (row < 0) return false;
            const auto device = model()->device_at(row);
            return !device->gone_since && device->offers_web_page() &&
                   model()->index(row, SondrikTableModel::NAME_COLUMN).data().toString() ==
                       QLatin1String(name) &&
                   model()->index(row, SondrikTableModel::LINK_COLUMN).data().toString() ==
                       QString::fromStdString(link);
        };
        QTRY_VERIFY_WITH_TIMEOUT(shows("Media", "http://" + ip + ":8200/index.html"),
                                 static_cast<int>(scaled(5s).count()));
        const int rows = model()->ssdp_device_count();

        QElapsedTimer clock;
        media.write_line("restart " + ip + " 8201 Restarted");
        QVERIFY(media.wait_for("restarted " + ip + " 8201", scaled(2s)));
        clock.start();
        const qint64 took = time_until(clock, scaled(1s), [&] {
            return shows("Restarted", "http://" + ip + ":8201/index.html");
        });
        qInfo("shown anew after its restart: %lld ms", static_cast<long long>(took));
        QVERIFY2(took >= 0, "the row did not take the restarted device within a second");
        QCOMPARE(model()->ssdp_device_count(), rows);  // in place, not beside it

        // The same port, a new boot under a new name: once its second has passed.
        media.write_line("restart " + ip + " 8201 Rebooted");
        QTRY_VERIFY_WITH_TIMEOUT(shows("Rebooted", "http://" + ip + ":8201/index.html"),
                                 static_cast<int>(scaled(2500ms).count()));
        QCOMPARE(model()->ssdp_device_count(), rows);
    }

  private:
    struct Twin {
        std::string netns;
        std::string uuid;
        std::string ip;
        std::unique_ptr<ChildProcess> sim;
    };

    void search() {
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(10s).count()));
        QTest::mouseClick(search_button(*_app), Qt::LeftButton);
        QTRY_COMPARE(search_button(*_app)->text(), QStringLiteral("Searching..."));
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(15s).count()));
    }

    SondrikTableModel* model() const { return device_table(*_app)->model; }
    int row_of(const Twin& twin) const {
        return model()->row_of({sondrik::DeviceIdentity::Kind::uuid, twin.uuid});
    }

    // The UUIDs of the other units at `ip`, sorted.
    std::vector<std::string> others_at(const std::string& ip, const std::string& uuid) const {
        std::vector<std::string> others;
        for (const Twin& twin : _twins)
            if (twin.ip == ip && twin.uuid != uuid) others.push_back(twin.uuid);
        std::sort(others.begin(), others.end());
        return others;
    }

    // A row sharing its address says so with an icon and a note naming the
    // address and the others; a row alone has neither.
    void check_mark(int row, const std::string& ip, const std::vector<std::string>& others) {
        const QModelIndex name = model()->index(row, SondrikTableModel::NAME_COLUMN);
        const QString note = name.data(SondrikTableModel::NoteRole).toString();
        if (others.empty()) {
            // A unit given new settings from here says only that.
            const std::string& uuid = model()->device_at(row)->record.uuid;
            if (model()->changed_state(uuid) != sondrik::ChangeMark::none) {
                QVERIFY2(!note.contains(QStringLiteral("answered by")), qPrintable(note));
                return;
            }
            QVERIFY2(note.isEmpty(), qPrintable(note));
            QVERIFY(name.data(Qt::DecorationRole).isNull());
            return;
        }
        QVERIFY2(note.contains(QString::fromStdString(ip)), qPrintable(note));
        for (const std::string& uuid : others)
            QVERIFY2(note.contains(QString::fromStdString(uuid)), qPrintable(note));
        QVERIFY(!name.data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    void check_gone(int row, const QVariant& normal) {
        const QModelIndex name = model()->index(row, SondrikTableModel::NAME_COLUMN);
        const QString note = name.data(SondrikTableModel::NoteRole).toString();
        QVERIFY2(note.contains(QStringLiteral("gone since")), qPrintable(note));
        QVERIFY(name.data(Qt::ForegroundRole).value<QColor>() != normal.value<QColor>());
        QVERIFY(!name.data(Qt::DecorationRole).value<QIcon>().isNull());
        QTRY_VERIFY2(status_line(*_app)->text().contains(QStringLiteral("1 device gone.")),
                     qPrintable(status_line(*_app)->text()));
    }

    // Whether a line of the simulator's after the first `seen` starts with
    // `prefix`; reads what it has written without waiting.
    static bool said(ChildProcess& sim, std::size_t seen, const std::string& prefix) {
        while (sim.read_line(0ms)) {
        }
        const auto& lines = sim.lines();
        for (std::size_t i = seen; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::vector<std::string> _twin_nses;
    std::vector<Twin> _twins;
    std::unique_ptr<ChildProcess> _host;
    std::unique_ptr<Sondrik2> _app;
};

QTEST_MAIN(TestLiveList)
#include "test_live_list.moc"
