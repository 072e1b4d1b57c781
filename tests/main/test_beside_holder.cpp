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

#include "main/settings_flow.h"
#include "main/sondrik2.h"
#include "main/status_line.h"
#include "net/udp_socket.h"
#include "support/child_process.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::testing::ChildProcess;
using sondrik::testing::lab;
using sondrik::testing::scaled;

namespace {

const std::string UUID = "5d3f0000-0000-4000-8000-00000000bbbb";
constexpr char HOLD_FLAG[] = "--hold-ssdp-port";

// The other program: binds the port without sharing it, says "ready" and
// keeps it until its standard input closes.
int hold_ssdp_port() {
    sondrik::net::UdpSocket socket;
    if (std::error_code error = socket.bind("0.0.0.0", 1900)) {
        std::printf("bind failed: %s\n", error.message().c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

}  // namespace

class TestBesideHolder : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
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
        _app->root->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->root));
    }

    void cleanupTestCase() {
        _app->shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(_app->workers().alive() == 0,
                                 static_cast<int>(scaled(10s).count()));
        _app.reset();
    }

    void statusLineNamesTheHolder() {
        QVERIFY(!_app->hears_notify());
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
            _app->status_line->text(),
            expected + QStringLiteral(" The list is not kept up to date between searches.") + hint);
        QVERIFY(!_app->live_list().can_follow());
        _app->keep_listening_action->setChecked(false);
        QCOMPARE(_app->status_line->text(), expected + hint);
        _app->keep_listening_action->setChecked(true);
    }

    void searchAndSettingsWorkWithAnswersAlone() {
        QTest::mouseClick(_app->button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(_app->button->isEnabled(), static_cast<int>(scaled(15s).count()));
        QTRY_VERIFY(_app->devices().lists_address("198.18.1.10"));
        // The port's message stays beside the search's.
        QVERIFY(_app->status_line->text().contains(QStringLiteral("is held by")));
        QVERIFY(_app->status_line->text().contains(QStringLiteral("Last search ended at")));

        QString box_text;
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [timer, &box_text] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                timer->stop();
                box_text = box->text();
                box->accept();
            }
        });
        timer->start(20);
        _app->settings_flow->change_ip_multicast(
            UUID, {"pw", 1, "192.168.2.1", "255.255.0.0", "192.168.1.1"});
        QTRY_VERIFY_WITH_TIMEOUT(!box_text.isEmpty(), static_cast<int>(scaled(10s).count()));
        QVERIFY2(box_text.startsWith(QStringLiteral("Success.")), qPrintable(box_text));
        delete timer;
    }

  private:
    std::unique_ptr<ChildProcess> _holder;
    std::unique_ptr<ChildProcess> _sim;
    std::unique_ptr<Sondrik2> _app;
};

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == HOLD_FLAG) return hold_ssdp_port();
    QApplication app(argc, argv);
    TestBesideHolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_beside_holder.moc"
