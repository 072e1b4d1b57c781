// The main window and the Search button, driven by mouse clicks, against an
// emulated device in the lab.
#include <QCheckBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <functional>
#include <memory>
#include <system_error>

#include "dialogs/mipas_dialog.h"
#include "main/sondrik2.h"
#include "support/browser_recorder.h"
#include "support/child_process.h"
#include "support/stdout_capture.h"
#include "table/button_settings.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::testing::ChildProcess;
using sondrik::testing::devsim_command;
using sondrik::testing::lab;
using sondrik::testing::scaled;

const std::string UUID = "5d3f0000-0000-4000-8000-00000000aaaa";

// Acts on the next modal dialog or box once it is shown.
void when_modal(QObject* context, std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(20);
}

class TestSondrik2 : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        _sim = std::make_unique<ChildProcess>(devsim_command(
            lab("LAB_DEV1_NS"),
            {"ip=198.18.1.10,model=XQ7-AX,fw=4.7.9,friendly=Access Point,uuid=" + UUID +
                 ",password=pw",
             "ip=198.18.1.11,repeat=2"}));
        QVERIFY(_sim->wait_for("ready", scaled(10s)));
        _app = std::make_unique<Sondrik2>();
        _app->root->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->root));
    }

    void cleanupTestCase() {
        // Workers waiting for the UI thread are let go by the event loop.
        _app->shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(_app->workers().alive() == 0,
                                 static_cast<int>(scaled(10s).count()));
        _app.reset();
    }

    void windowHasTitleAndSizes() {
        QCOMPARE(_app->root->windowTitle(), QStringLiteral("Sondrik 2.0.5"));
        QCOMPARE(_app->root->size(), QSize(580, 400));
        QCOMPARE(_app->root->minimumSize(), QSize(500, 200));
        _app->root->resize(100, 50);
        QTRY_COMPARE(_app->root->size(), QSize(500, 200));
        _app->root->resize(580, 400);
        // The button spans the width, the device area takes the height below it.
        QTRY_VERIFY(_app->button->width() > 500);
        QVERIFY(_app->main_table->frame->height() > 250);
    }

    void idleButtonReadsSearchWithPointer() {
        QCOMPARE(_app->button->text(), QStringLiteral("Search"));
        QVERIFY(_app->button->isEnabled());
        QCOMPARE(_app->button->cursor().shape(), Qt::PointingHandCursor);
    }

    void searchShowsSearchingUntilEveryAddressHadItsSecond() {
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(_app->button, Qt::LeftButton);
        QTRY_COMPARE(_app->button->text(), QStringLiteral("Searching..."));
        QVERIFY(!_app->button->isEnabled());
        QVERIFY(!_app->button->testAttribute(Qt::WA_SetCursor));

        QTRY_VERIFY_WITH_TIMEOUT(_app->button->isEnabled(), static_cast<int>(scaled(15s).count()));
        // Two adapters, a second of silence each.
        QVERIFY(clock.elapsed() >= 2000);
        QCOMPARE(_app->button->text(), QStringLiteral("Search"));
        QCOMPARE(_app->button->cursor().shape(), Qt::PointingHandCursor);

        QTRY_VERIFY(listed("198.18.1.10"));
        QTRY_VERIFY(listed("198.18.1.11"));
        // Both described by their own documents, sorted by name.
        auto* model = _app->main_table->model;
        QTRY_COMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Access Point"));
        QCOMPARE(model->index(1, 2).data().toString(),
                 QStringLiteral("http://198.18.1.10/index.html"));
        QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("SimDevice 11"));
    }

    void clickEmptiesTheListBeforeNewResults() {
        QVERIFY(_app->main_table->model->rowCount() > 1);
        QTest::mouseClick(_app->button, Qt::LeftButton);
        QCOMPARE(_app->main_table->model->rowCount(), 1);
        QTRY_COMPARE(_app->button->text(), QStringLiteral("Searching..."));
        QTRY_VERIFY_WITH_TIMEOUT(_app->button->isEnabled(), static_cast<int>(scaled(15s).count()));
        QTRY_VERIFY(listed("198.18.1.10"));
    }

    void tooltipsWaitTheirSecondEachTimeAlsoWhileTheWindowIsInactive() {
        QTRY_VERIFY(listed("198.18.1.10"));
        auto* table = _app->main_table;
        table->sync_buttons();
        auto* buttons = qobject_cast<sondrik::ButtonSettings*>(
            table->frame->indexWidget(table->frame->model()->index(1, 4)));
        QVERIFY(buttons && buttons->settings_button && buttons->settings_button->isEnabled());
        // Another window is active.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!_app->root->isActiveWindow());

        QTest::mouseMove(buttons->info_button);
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("Device information"),
                                  static_cast<int>(scaled(5s).count()));
        // Right after one tooltip, the next still waits a second, not 20 ms.
        QTest::mouseMove(buttons->settings_button);
        QTest::qWait(300);
        QVERIFY(QToolTip::text() != QStringLiteral("Change network settings..."));
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("Change network settings..."),
                                  static_cast<int>(scaled(5s).count()));
        QToolTip::hideText();
        _app->root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_app->root));
    }

    void linksOpenByTheirRowsTag() {
        sondrik::testing::BrowserRecorder browser;
        sondrik::testing::StdoutCapture out;
        _app->open_link(QStringLiteral("local"), QStringLiteral("http://198.18.1.10/index.html"));
        _app->open_link(QStringLiteral("old_local"), QStringLiteral("http://198.18.2.7"));
        _app->open_link(QStringLiteral("not_local"), QStringLiteral("198.18.1.11"));
        QCOMPARE(out.restore(), std::string("Can't open this link.\n"));
        QCOMPARE(browser.opened,
                 (QList<QUrl>{QUrl("http://198.18.1.10/index.html"), QUrl("http://198.18.2.7")}));
    }

    void cancellingTheSettingsDialogSendsNothing() {
        _sim->drain(100ms);
        when_modal(this, [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
        _app->change_ip_click(QStringLiteral("Access Point"), UUID, QString());
        QVERIFY(_app->button->isEnabled());
        const std::size_t before = _sim->lines().size();
        const auto& lines = _sim->drain(1500ms);
        for (std::size_t i = before; i < lines.size(); ++i)
            QVERIFY2(lines[i].rfind("search", 0) != 0, lines[i].c_str());
    }

    void settingsChangeKeepsTheButtonDisabledUntilTheBoxIsClosed() {
        QString box_text;
        bool disabled_under_box = false;
        when_modal(this, [&](QWidget* widget) {
            auto* dialog = qobject_cast<sondrik::MIPASDialog*>(widget);
            QVERIFY(dialog);
            dialog->password_entry->setText(QStringLiteral("pw"));
            dialog->dhcp_check->setChecked(true);
            // The result box comes from the worker once the device confirmed.
            when_modal(this, [&](QWidget* box) {
                box_text = qobject_cast<QMessageBox*>(box)->text();
                disabled_under_box =
                    !_app->button->isEnabled() && _app->button->text() == QStringLiteral("Search");
                qobject_cast<QMessageBox*>(box)->accept();
            });
            dialog->ok_button->click();
        });
        _app->change_ip_click(QStringLiteral("Access Point"), UUID, QString());
        QTRY_VERIFY_WITH_TIMEOUT(!box_text.isEmpty(), static_cast<int>(scaled(10s).count()));
        QVERIFY(box_text.startsWith(QStringLiteral("Success.")));
        QVERIFY(disabled_under_box);
        QTRY_VERIFY(_app->button->isEnabled());
        _sim->write_line("settings 198.18.1.10");
        QVERIFY(_sim->wait_for("settings 198.18.1.10 dhcp=1 ip=192.168.2.1", scaled(3s)));
    }

    void theBusyStateFollowsEveryRunningJob() {
        // A second press while a search runs starts nothing; an exchange that
        // ends during the search leaves the search's look.
        QTRY_VERIFY(_app->button->isEnabled());
        _sim->drain(100ms);
        const std::size_t before = _sim->lines().size();
        _app->start_thread_search();
        _app->start_thread_search();
        QCOMPARE(_app->button->text(), QStringLiteral("Searching..."));
        bool boxed = false;
        when_modal(this, [&](QWidget* box) {
            boxed = true;
            qobject_cast<QMessageBox*>(box)->accept();
        });
        sondrik::MIPASSettings settings{"pw", true, "192.168.2.1", "255.255.0.0", "192.168.1.1"};
        _app->change_ip_multicast(UUID, settings);
        QTRY_VERIFY_WITH_TIMEOUT(boxed, static_cast<int>(scaled(10s).count()));
        QTest::qWait(100);
        QVERIFY(_app->controller().activity() == sondrik::Activity::searching);
        QCOMPARE(_app->button->text(), QStringLiteral("Searching..."));
        QVERIFY(!_app->button->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(_app->button->isEnabled(), static_cast<int>(scaled(15s).count()));
        QCOMPARE(_app->button->text(), QStringLiteral("Search"));
        // One search: the request three times from the first adapter.
        int searches = 0;
        const auto& lines = _sim->drain(300ms);
        for (std::size_t i = before; i < lines.size(); ++i)
            if (lines[i].rfind("search 198.18.1.1:", 0) == 0 &&
                lines[i].find("st=upnp:rootdevice") != std::string::npos)
                ++searches;
        QCOMPARE(searches, 3);
    }

    void secondInstanceCannotBindPort1900() {
        try {
            Sondrik2 second;
            QFAIL("a second instance bound UDP port 1900");
        } catch (const std::system_error& error) {
            QVERIFY(error.code() == std::errc::address_in_use);
            QVERIFY(QString::fromLocal8Bit(error.what()).contains(QStringLiteral("1900")));
            // The holder is this very process.
            QVERIFY2(
                QString::fromLocal8Bit(error.what())
                    .endsWith(QStringLiteral(" (pid %1)").arg(QCoreApplication::applicationPid())),
                error.what());
        }
    }

  private:
    bool listed(const std::string& address) const { return _app->devices().lists_address(address); }

    std::unique_ptr<ChildProcess> _sim;
    std::unique_ptr<Sondrik2> _app;
};

QTEST_MAIN(TestSondrik2)
#include "test_sondrik2.moc"
