// The window started while another program holds UDP port 1900 alone (a
// socket bound without address reuse): it starts, says who holds the port,
// and still searches and changes settings, with answers as confirmation.
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <string>

#include "main/sondrik2.h"
#include "net/udp_socket.h"
#include "support/child_process.h"
#include "support/window_support.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::testing::ChildProcess;
using sondrik::testing::keep_listening_action;
using sondrik::testing::lab;
using sondrik::testing::scaled;
using sondrik::testing::search_button;
using sondrik::testing::settings_flow;
using sondrik::testing::status_line;

namespace {

// Given to the simulator and later to the settings change, which finds the device by it.
const std::string UUID = "5d3f0000-0000-4000-8000-00000000bbbb";
constexpr char HOLD_FLAG[] = "--hold-ssdp-port";

// The other program: binds the port without sharing it, says "ready" and
// keeps it until its standard input closes.
int hold_ssdp_port() {
    // The port is held for as long as this object lives, so it has to stay in scope until the read
    // loop ends.
    sondrik::net::UdpSocket socket;
    // A true error code means failure. "ready" is then never printed, and initTestCase fails at
    // its wait.
    if (std::error_code error = socket.bind("0.0.0.0", 1900)) {
        std::printf("bind failed: %s\n", error.message().c_str());
        return 1;
    }
    std::printf("ready\n");
    // Standard output to a pipe is buffered in full, so without the flush the parent would not see
    // "ready" while this process waits below.
    std::fflush(stdout);
    char byte;
    // Bytes are read and dropped; end of input or an error ends the loop. A parent that dies
    // closes the pipe too, so the port is not left held.
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

}  // namespace

// The slots depend on their order: the first reads the status line as it is before any search, the
// second runs the first search and then a settings change.
class TestBesideHolder : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Runs this same executable with the flag, which main() turns into the holder. It must be
        // ready before the window is made, so that the window finds the port taken.
        _holder = std::make_unique<ChildProcess>(std::vector<std::string>{
            QCoreApplication::applicationFilePath().toStdString(), HOLD_FLAG});
        QVERIFY(_holder->wait_for("ready", scaled(5s)));
        _sim = sondrik::testing::start_devsim(
            lab("LAB_DEV1_NS"),
            {"ip=198.18.1.10,model=XQ7-AX,fw=4.7.9,friendly=Access Point,uuid=" + UUID +
             ",password=pw,confirm=answer"});
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        _app = std::make_unique<Sondrik2>();
        _app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->window()));
    }

    void cleanupTestCase() {
        _app->shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(_app->workers().alive() == 0,
                                 static_cast<int>(scaled(10s).count()));
        _app.reset();
    }

    void statusLineNamesTheHolder() {
        QVERIFY(!_app->hears_notify());
        // Linux keeps only 15 characters of a process name, so a file called test_beside_holder
        // would show as test_beside_hol.
        const QString expected =
            QStringLiteral(
                "UDP port 1900 is held by %1 (pid %2): announcements from devices "
                "cannot be heard.")
                .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15))
                .arg(_holder->pid());
        // Nothing to follow between searches either, which the window says
        // while the user asks for it.
        // Before the first search, the hint at Search follows.
        const QString hint =
            QStringLiteral(" Press Search or F5 to find the devices on your networks.");
        QCOMPARE(
            status_line(*_app)->text(),
            expected + QStringLiteral(" The list is not kept up to date between searches.") + hint);
        QVERIFY(!_app->live_list().can_follow());
        // Only the sentence about the list goes away with the option off; the holder's message and
        // the hint stay. The option is switched back on for the next slot.
        keep_listening_action(*_app)->setChecked(false);
        QCOMPARE(status_line(*_app)->text(), expected + hint);
        keep_listening_action(*_app)->setChecked(true);
    }

    void searchAndSettingsWorkWithAnswersAlone() {
        QTest::mouseClick(search_button(*_app), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(15s).count()));
        // Answers to an SSDP search go to the port the search was sent from, not to 1900, so the
        // list fills although announcements go unheard.
        QTRY_VERIFY(_app->devices().lists_address("198.18.1.10"));
        // The port's message stays beside the search's.
        QVERIFY(status_line(*_app)->text().contains(QStringLiteral("is held by")));
        QVERIFY(status_line(*_app)->text().contains(QStringLiteral("Last search ended at")));

        QString box_text;
        // Armed before the change is asked for, since the message box runs an event loop of its
        // own. The text is copied before accept(), after which the box may be gone.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [timer, &box_text] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                timer->stop();
                box_text = box->text();
                box->accept();
            }
        });
        timer->start(20);
        // The password matches the simulator's; with a wrong one the box would not begin with
        // "Success."
        settings_flow(*_app)->change_ip_multicast(
            UUID, {"pw", 1, "192.168.2.1", "255.255.0.0", "192.168.1.1"});
        QTRY_VERIFY_WITH_TIMEOUT(!box_text.isEmpty(), static_cast<int>(scaled(10s).count()));
        QVERIFY2(box_text.startsWith(QStringLiteral("Success.")), qPrintable(box_text));
        delete timer;
    }

  private:
    // Members are destroyed from the last to the first, so the holder keeps the port until the
    // window and the simulator are gone.
    std::unique_ptr<ChildProcess> _holder;
    std::unique_ptr<ChildProcess> _sim;
    std::unique_ptr<Sondrik2> _app;
};

// Written out in place of QTEST_MAIN because the flag must be handled before Qt Test reads the
// arguments: it would reject the unknown option, and the holder needs no QApplication.
int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == HOLD_FLAG) return hold_ssdp_port();
    QApplication app(argc, argv);
    TestBesideHolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_beside_holder.moc"
