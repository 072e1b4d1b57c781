// The window against hostile hosts on the LAN, in the lab: a host that
// answers a search with another device's LOCATION, one that announces a
// listed unit's UUID from its own address every 2 s, a third address
// sending byebyes for devices it is not, a device whose name holds
// controls, a bidi override and a zero-width space, and one sender making
// up more units than the list holds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "main/sondrik2.h"
#include "support/child_process.h"
#include "support/hidden_characters.h"
#include "support/hostile_hosts.h"
#include "support/window_support.h"

using namespace std::chrono_literals;
using sondrik::DeviceIdentity;
using sondrik::Sondrik2;
using sondrik::SondrikTableModel;
using sondrik::testing::ChildProcess;
using sondrik::testing::devsim_command;
using sondrik::testing::has_hidden;
using namespace sondrik::testing::hostile;
using sondrik::testing::device_table;
using sondrik::testing::keep_listening_action;
using sondrik::testing::lab;
using sondrik::testing::scaled;
using sondrik::testing::search_button;
using sondrik::testing::status_line;

namespace {

const DeviceIdentity VICTIM{DeviceIdentity::Kind::address, VICTIM_IP};
const DeviceIdentity UNIT{DeviceIdentity::Kind::uuid, UNIT_UUID};

}  // namespace

class TestHostile : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        _devices = std::make_unique<ChildProcess>(devsim_command(
            lab("LAB_DEV1_NS"),
            {"ip=" + VICTIM_IP + ",friendly=Printer",
             "ip=" + UNIT_IP + ",model=XQ7-AX,fw=4.7.9,uuid=" + UNIT_UUID + ",friendly=Camera",
             "ip=" + TEXT_IP +
                 ",escapes=1,friendly=x\\xc2\\x9b"
                 "evil\\xe2\\x80\\xae"
                 "exe.txt\\x0d\\x7f\\xe2\\x80\\x8bz"}));
        QVERIFY(_devices->wait_for("ready 3 devices", scaled(10s)));
        _pointer = std::make_unique<Responder>(
            lab("LAB_BOTH_NS"), POINTER_IP,
            "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: http://" +
                VICTIM_IP +
                ":1/\r\nSERVER: Linux UPnP/1.0 Pointer/1\r\nST: upnp:rootdevice\r\n"
                "USN: uuid:5d3f0000-0000-4000-8000-0000000000ee::upnp:rootdevice\r\n\r\n");
        QVERIFY(_pointer->ok());

        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        QVERIFY(QSettings().fileName().contains(QStringLiteral("qttest")));
        _app = std::make_unique<Sondrik2>();
        _app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->window()));
        QVERIFY(_app->hears_notify());
        QVERIFY(keep_listening_action(*_app)->isChecked());

        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(10s).count()));
        QTest::mouseClick(search_button(*_app), Qt::LeftButton);
        QTRY_COMPARE(search_button(*_app)->text(), QStringLiteral("Searching..."));
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(15s).count()));
        QVERIFY(_pointer->answered > 0);
    }

    void cleanupTestCase() {
        _app->shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(_app->workers().alive() == 0,
                                 static_cast<int>(scaled(10s).count()));
        _app.reset();
    }

    void aLocationNamingTheVictimDoesNotTakeItsRow() {
        QTRY_VERIFY_WITH_TIMEOUT(row_of(VICTIM) >= 0, static_cast<int>(scaled(5s).count()));
        const auto victim = model()->device_at(row_of(VICTIM));
        QCOMPARE(victim->record.host, VICTIM_IP);
        QCOMPARE(victim->name, std::string("Printer"));
        QVERIFY(victim->tag == sondrik::RowTag::local);
        QVERIFY(victim->description.has_value());
        QVERIFY(!victim->pointed_to);
        QCOMPARE(note(row_of(VICTIM)), QString());

        const int pointer = row_of({DeviceIdentity::Kind::address, POINTER_IP});
        QVERIFY(pointer >= 0);
        QVERIFY(model()->device_at(pointer)->tag == sondrik::RowTag::not_local);
        QVERIFY2(note(pointer).contains(QStringLiteral("Its LOCATION named another host, ") +
                                        QString::fromStdString(VICTIM_IP)),
                 qPrintable(note(pointer)));
    }

    // Announced every 2 s from a host whose description claims its UDN,
    // while it still answers where it is, the unit keeps its row.
    void aUnitsUuidFromAnotherAddressDoesNotMoveItsRow() {
        QVERIFY(row_of(UNIT) >= 0);
        auto claimer = std::make_unique<ChildProcess>(devsim_command(
            lab("LAB_DEV2_NS"), {"ip=" + CLAIMER_IP + ",model=XQ7-AX,fw=4.7.9,uuid=" + UNIT_UUID +
                                 ",friendly=Camera,presentation_url=/login"}));
        QVERIFY(claimer->wait_for("ready", scaled(10s)));
        for (int round = 0; round < 4; ++round) {
            claimer->write_line("notify alive " + CLAIMER_IP);
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 2000) {
                const int row = row_of(UNIT);
                QVERIFY(row >= 0);
                QCOMPARE(model()->device_at(row)->record.host, UNIT_IP);
                QCOMPARE(model()->index(row, SondrikTableModel::ADDRESS_COLUMN).data().toString(),
                         QString::fromStdString(UNIT_IP));
                QTest::qWait(50);
            }
        }
        const QString also = QStringLiteral("Its UUID is also announced from ") +
                             QString::fromStdString(CLAIMER_IP) +
                             QStringLiteral(", while it still answers here.");
        QTRY_VERIFY2_WITH_TIMEOUT(note(row_of(UNIT)).contains(also), qPrintable(note(row_of(UNIT))),
                                  static_cast<int>(scaled(3s).count()));
    }

    // Byebyes for the unit and the foreign device from a third address
    // grey neither; the unit's own still does.
    void aThirdAddressByebyeGreysNothing() {
        LabSocket third(lab("LAB_DEV2_NS"), THIRD_IP);
        QVERIFY(third.ok());
        for (int round = 0; round < 3; ++round) {
            for (const std::string& uuid : {UNIT_UUID, VICTIM_UUID})
                QVERIFY(third.send_to_group(notify_byebye(uuid)));
            QTest::qWait(500);
        }
        QTest::qWait(1000);
        for (const DeviceIdentity& identity : {VICTIM, UNIT}) {
            QVERIFY(row_of(identity) >= 0);
            QVERIFY2(!model()->device_at(row_of(identity))->gone_since, identity.value.c_str());
        }
        QVERIFY(!status_line(*_app)->text().contains(QStringLiteral("gone")));

        _devices->write_line("notify byebye " + UNIT_IP);
        QTRY_VERIFY_WITH_TIMEOUT(model()->device_at(row_of(UNIT))->gone_since.has_value(),
                                 static_cast<int>(scaled(3s).count()));
        _devices->write_line("notify alive " + UNIT_IP);
        QTRY_VERIFY_WITH_TIMEOUT(!model()->device_at(row_of(UNIT))->gone_since,
                                 static_cast<int>(scaled(3s).count()));
    }

    // The name's cell, its tooltip and what a screen reader says show the
    // controls, the override and the zero-width space as marks.
    void hostileTextIsShownWithVisibleMarks() {
        const int row = row_of({DeviceIdentity::Kind::address, TEXT_IP});
        QVERIFY(row >= 0);
        QVERIFY(model()->device_at(row)->name.find("\xe2\x80\xae") != std::string::npos);
        const QModelIndex name = model()->index(row, SondrikTableModel::NAME_COLUMN);
        const QString cell = name.data().toString();
        QVERIFY2(cell.contains(QStringLiteral("evil\u27E8U+202E\u27E9exe.txt")), qPrintable(cell));
        QVERIFY2(!has_hidden(cell), qPrintable(cell));
        // The tooltip's own line breaks aside.
        QString tooltip = name.data(Qt::ToolTipRole).toString();
        QVERIFY(tooltip.contains(QStringLiteral("\u27E8U+202E\u27E9")));
        QVERIFY2(!has_hidden(tooltip.remove(QLatin1Char('\n'))), qPrintable(tooltip));
        QAccessibleInterface* table =
            QAccessible::queryAccessibleInterface(device_table(*_app)->frame);
        QVERIFY(table && table->tableInterface());
        // The screen reader's table has the device rows alone.
        QAccessibleInterface* spoken_cell = table->tableInterface()->cellAt(
            model()->device_index(row), SondrikTableModel::NAME_COLUMN);
        QVERIFY(spoken_cell);
        const QString spoken = spoken_cell->text(QAccessible::Name);
        QVERIFY2(spoken.contains(QStringLiteral("exe.txt")), qPrintable(spoken));
        QVERIFY2(!has_hidden(spoken), qPrintable(spoken));
    }

    // One sender making up units, paced so that the list's bound is what
    // stops them: the status line says the list is full, the devices of
    // the search stay, and the window keeps running its timers.
    void aFloodOfMadeUpUnitsStopsAtTheListsBound() {
        QElapsedTimer since_tick;
        since_tick.start();
        qint64 longest = 0;
        QTimer ticks;
        connect(&ticks, &QTimer::timeout, this,
                [&] { longest = std::max(longest, since_tick.restart()); });
        ticks.start(50);
        std::atomic<bool> sent{false};
        std::thread flood([&sent] {
            LabSocket flooder(lab("LAB_DEV2_NS"), FLOODER_IP);
            char uuid[40];
            char location[64];
            // 1,000 a second, in bursts of 20; 2,000 beyond the bound, should
            // a few be lost on the way.
            for (int i = 0; i < 12000; ++i) {
                std::snprintf(uuid, sizeof uuid, "7e1f0000-0000-4000-8000-%012x", i);
                // Each at a host of its own, none of them the sender.
                std::snprintf(location, sizeof location, "http://198.19.%d.%d/description.xml",
                              i / 250, i % 250 + 1);
                flooder.send_to_group(notify_alive(uuid, location, "Linux UPnP/1.0 XQ7-AX/4.7.9"));
                if (i % 20 == 19) std::this_thread::sleep_for(20ms);
            }
            sent = true;
        });
        const QString full = QStringLiteral(
            "The list is full: 10,000 devices are listed, and further devices are not.");
        QElapsedTimer clock;
        clock.start();
        while (!sent && clock.elapsed() < scaled(60s).count()) QTest::qWait(20);
        flood.join();
        QTRY_VERIFY2_WITH_TIMEOUT(status_line(*_app)->text().contains(full),
                                  qPrintable(status_line(*_app)->text()),
                                  static_cast<int>(scaled(10s).count()));
        ticks.stop();
        QVERIFY2(longest < scaled(1s).count(), qPrintable(QString::number(longest)));
        QVERIFY(model()->ssdp_device_count() <= 10000);
        for (const DeviceIdentity& identity : {VICTIM, UNIT}) {
            QVERIFY2(row_of(identity) >= 0, identity.value.c_str());
            QVERIFY(!model()->device_at(row_of(identity))->gone_since);
        }
    }

  private:
    SondrikTableModel* model() const { return device_table(*_app)->model; }
    int row_of(const DeviceIdentity& identity) const { return model()->row_of(identity); }
    QString note(int row) const {
        return model()
            ->index(row, SondrikTableModel::NAME_COLUMN)
            .data(SondrikTableModel::NoteRole)
            .toString();
    }

    std::unique_ptr<ChildProcess> _devices;
    std::unique_ptr<Responder> _pointer;
    std::unique_ptr<Sondrik2> _app;
};

QTEST_MAIN(TestHostile)
#include "test_hostile.moc"
