// The main window and the Search button, driven by mouse and keyboard,
// against an emulated device in the lab.
#include <QAccessible>
#include <QCheckBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <functional>
#include <memory>
#include <system_error>

#include "dialogs/mipas_dialog.h"
#include "main/sondrik2.h"
#include "net/udp_socket.h"
#include "support/browser_recorder.h"
#include "support/child_process.h"
#include "support/stdout_capture.h"
#include "support/window_support.h"
#include "table/button_settings.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::testing::ChildProcess;
using sondrik::testing::device_table;
using sondrik::testing::devsim_command;
using sondrik::testing::export_action;
using sondrik::testing::keep_listening_action;
using sondrik::testing::lab;
using sondrik::testing::scaled;
using sondrik::testing::search_button;
using sondrik::testing::settings_flow;
using sondrik::testing::status_line;

// Drives a real Sondrik2 window with clicks, keys and direct calls, and checks the result in its
// widgets, its table, its stored settings and the lines that a simulated device process prints.
// The slots share one window and one simulator, so rows, focus and settings left by one slot are
// what the next one starts from. Dialogs block the call that opens them, so the code that answers
// a dialog is armed before that call. Results of background work reach the window through the
// event loop, which is why such checks poll with a time limit, while effects that must be
// immediate are compared directly.
const std::string UUID = "5d3f0000-0000-4000-8000-00000000aaaa";

// Acts on the next modal dialog or box once it is shown.
void when_modal(QObject* context, std::function<void(QWidget*)> act) {
    // A dialog's exec() does not return until it is closed, so the answer has to come from inside
    // its nested event loop. A timer keeps ticking there, and arming it before the dialog opens is
    // enough. As a child of the context it cannot outlive it.
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
        // Whatever modal widget is active at a tick is taken, so a handler has to be armed for one
        // expected dialog at a time, in the order they will appear.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // The timer stops before act runs, because act may open a nested loop of its own; a
            // timer still ticking there would call act again on the wrong dialog. It is deleted
            // later, not here, since this code runs inside its own signal.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(20);
}

// Qt Test runs the slots in the order they are declared, between initTestCase and cleanupTestCase.
// The order matters: the tooltip test, for one, waits for a device to be listed without starting a
// search itself, relying on the search of the slot before it.
class TestSondrik2 : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // The first device has a fixed UUID and a password because the settings tests address it
        // by that UUID and try both the right password and a wrong one. The second has no friendly
        // name, so its row shows the simulator's own.
        _sim = std::make_unique<ChildProcess>(devsim_command(
            lab("LAB_DEV1_NS"),
            {"ip=198.18.1.10,model=XQ7-AX,fw=4.7.9,friendly=Access Point,uuid=" + UUID +
                 ",password=pw",
             "ip=198.18.1.11,repeat=2"}));
        // Searching before the simulator is ready would find nothing, so the window is not built
        // until it has said so.
        QVERIFY(_sim->wait_for("ready", scaled(10s)));
        // The window's remembered geometry lives in a test folder, not the user's.
        QStandardPaths::setTestModeEnabled(true);
        // Has to come after test mode is switched on, or it would wipe the user's own settings,
        // and before the window is built, so that no stored size or column choice shapes the first
        // checks.
        QSettings().clear();
        QVERIFY(QSettings().fileName().contains(QStringLiteral("qttest")));
        _app = std::make_unique<Sondrik2>();
        _app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->window()));
    }

    void cleanupTestCase() {
        // Workers waiting for the UI thread are let go by the event loop.
        _app->shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(_app->workers().alive() == 0,
                                 static_cast<int>(scaled(10s).count()));
        // Destroyed after the worker count has reached zero, because workers may still need the
        // window's event loop to finish.
        _app.reset();
    }

    void windowHasTitleAndSizes() {
        QCOMPARE(_app->window()->windowTitle(), QStringLiteral("Sondrik 2.0.5"));
        QCOMPARE(_app->window()->size(), QSize(580, 400));
        QCOMPARE(_app->window()->minimumSize(), QSize(500, 200));
        // 100 x 50 lies below the minimum in both directions, so the window has to settle at
        // exactly 500 x 200.
        _app->window()->resize(100, 50);
        QTRY_COMPARE(_app->window()->size(), QSize(500, 200));
        // Back to the starting size, which the width and height checks below and the later slots
        // assume.
        _app->window()->resize(580, 400);
        // The button spans the width, the device area takes the height below it.
        QTRY_VERIFY(search_button(*_app)->width() > 500);
        QVERIFY(device_table(*_app)->frame->height() > 250);
    }

    void windowIsAFrameNamedByItsTitle() {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(_app->window());
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Sondrik 2.0.5"));
    }

    void idleButtonReadsSearchWithPointer() {
        QCOMPARE(search_button(*_app)->text(), QStringLiteral("Search"));
        QVERIFY(search_button(*_app)->isEnabled());
        QCOMPARE(search_button(*_app)->cursor().shape(), Qt::PointingHandCursor);
    }

    void searchShowsSearchingUntilEveryAddressHadItsSecond() {
        QElapsedTimer clock;
        // Started before the click, so the time measured covers the whole search and a search that
        // skips an adapter's second falls short of the 2000 ms.
        clock.start();
        QTest::mouseClick(search_button(*_app), Qt::LeftButton);
        QTRY_COMPARE(search_button(*_app)->text(), QStringLiteral("Searching..."));
        QVERIFY(!search_button(*_app)->isEnabled());
        // The attribute is tested rather than the cursor's shape, because an unset cursor reports
        // the one inherited from the parent. It shows that the hand was removed and not replaced
        // by another shape.
        QVERIFY(!search_button(*_app)->testAttribute(Qt::WA_SetCursor));

        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(15s).count()));
        // Two adapters, a second of silence each.
        QVERIFY(clock.elapsed() >= 2000);
        QCOMPARE(search_button(*_app)->text(), QStringLiteral("Search"));
        QCOMPARE(search_button(*_app)->cursor().shape(), Qt::PointingHandCursor);

        // The button comes back when the network has answered, but a row appears once its
        // description is fetched, so the rows are waited for separately.
        QTRY_VERIFY(listed("198.18.1.10"));
        QTRY_VERIFY(listed("198.18.1.11"));
        // Both described by their own documents, sorted by name.
        auto* model = device_table(*_app)->model;
        // Row 0 is not a device: an emptied list still has one row, as the next slot checks. Two
        // devices therefore make 1 + 2 = 3, and the first device is at row 1.
        QTRY_COMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Access Point"));
        QCOMPARE(model->index(1, 2).data().toString(),
                 QStringLiteral("http://198.18.1.10/index.html"));
        QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("SimDevice 11"));
        // The counts follow the table's sections; the second network, where
        // nothing runs, is named as silent first.
        QTRY_VERIFY2(status_line(*_app)->text().contains(QRegularExpression(
                         QStringLiteral("^No answer came on eth1: multicast may be filtered on "
                                        "that network\\. .+ can ask addresses directly\\. "
                                        "%1 SSDP devices, %2 legacy devices?\\. "
                                        "Last search ended at \\d\\d:\\d\\d:\\d\\d\\.$")
                             .arg(model->ssdp_row_count())
                             .arg(model->legacy_row_count()))),
                     qPrintable(status_line(*_app)->text()));
    }

    void clickEmptiesTheListBeforeNewResults() {
        // The rows come from the slot before; without them the emptying checked next would prove
        // nothing.
        QVERIFY(device_table(*_app)->model->rowCount() > 1);
        QTest::mouseClick(search_button(*_app), Qt::LeftButton);
        // Compared directly, with no polling: the list has to be cleared within the click itself,
        // before any answer could add a row.
        QCOMPARE(device_table(*_app)->model->rowCount(), 1);
        QTRY_COMPARE(search_button(*_app)->text(), QStringLiteral("Searching..."));
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(15s).count()));
        QTRY_VERIFY(listed("198.18.1.10"));
    }

    void tooltipsWaitTheirSecondEachTimeAlsoWhileTheWindowIsInactive() {
        QTRY_VERIFY(listed("198.18.1.10"));
        auto* table = device_table(*_app);
        // Run before the lookup so that the row's buttons are in place: indexWidget returns null
        // for a cell that holds no widget. Row 1 is the Access Point, first by name, whose
        // settings button is enabled.
        table->sync_buttons();
        auto* buttons = qobject_cast<sondrik::ButtonSettings*>(
            table->frame->indexWidget(table->frame->model()->index(1, 4)));
        QVERIFY(buttons && buttons->settings_button && buttons->settings_button->isEnabled());
        // Another window is active.
        QWidget other;
        // Qt normally shows tooltips just for widgets of the active window, so this second window
        // makes the check cover a window that is in the background.
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!_app->window()->isActiveWindow());

        QTest::mouseMove(buttons->info_button);
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("Device information"),
                                  static_cast<int>(scaled(5s).count()));
        // Right after one tooltip, the next still waits a second, not 20 ms.
        QTest::mouseMove(buttons->settings_button);
        // 300 ms lies between the two delays: a tooltip following after 20 ms would be up by now,
        // one that waits its full second would not.
        QTest::qWait(300);
        QVERIFY(QToolTip::text() != QStringLiteral("Change network settings..."));
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("Change network settings..."),
                                  static_cast<int>(scaled(5s).count()));
        // Removes the tooltip and gives the window its activation back, so that the following
        // slots do not start with either left over.
        QToolTip::hideText();
        _app->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_app->window()));
    }

    void linksOpenByTheirRowsTag() {
        sondrik::testing::BrowserRecorder browser;
        sondrik::testing::StdoutCapture out;
        _app->open_link(sondrik::RowTag::local, QStringLiteral("http://198.18.1.10/index.html"));
        _app->open_link(sondrik::RowTag::old_local, QStringLiteral("http://198.18.2.7"));
        _app->open_link(sondrik::RowTag::not_local, QStringLiteral("198.18.1.11"));
        // One line for three calls: the two links that open print nothing, and the one refused
        // does not reach the browser, as the list compared next shows.
        QCOMPARE(out.restore(), std::string("Can't open this link.\n"));
        QCOMPARE(browser.opened,
                 (QList<QUrl>{QUrl("http://198.18.1.10/index.html"), QUrl("http://198.18.2.7")}));
    }

    void cancellingTheSettingsDialogSendsNothing() {
        _sim->drain(100ms);
        // Armed first, because change_ip_click does not return until the dialog has closed.
        when_modal(this, [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
        settings_flow(*_app)->change_ip_click(QStringLiteral("Access Point"), UUID, QString());
        QVERIFY(search_button(*_app)->isEnabled());
        const std::size_t before = _sim->lines().size();
        const auto& lines = _sim->drain(1500ms);
        // drain returns the whole list of lines read so far, not just the new ones, so the loop
        // starts at the count taken before it. A match at position 0 means that a line begins with
        // "search".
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
                // Disabled yet reading Search is the look of a running settings change; a running
                // search would read Searching... instead. It is sampled before the box is
                // accepted, since closing the box enables the button again.
                disabled_under_box = !search_button(*_app)->isEnabled() &&
                                     search_button(*_app)->text() == QStringLiteral("Search");
                qobject_cast<QMessageBox*>(box)->accept();
            });
            dialog->ok_button->click();
        });
        settings_flow(*_app)->change_ip_click(QStringLiteral("Access Point"), UUID, QString());
        // The box appears after change_ip_click has returned, so it is waited for. The wait also
        // keeps the local variables alive that the handlers hold by reference.
        QTRY_VERIFY_WITH_TIMEOUT(!box_text.isEmpty(), static_cast<int>(scaled(10s).count()));
        QVERIFY(box_text.startsWith(QStringLiteral("Success.")));
        QVERIFY(disabled_under_box);
        QTRY_VERIFY(search_button(*_app)->isEnabled());
        // Asks the emulated device what it now holds, so that the test does not rest on the
        // success message alone.
        _sim->write_line("settings 198.18.1.10");
        QVERIFY(_sim->wait_for("settings 198.18.1.10 dhcp=1 ip=192.168.2.1", scaled(3s)));
    }

    void aFailedChangeNamesTheDeviceAndKeepsWhatWasTyped() {
        // A wrong password: the status line says what runs, the error names
        // the device, and the dialog opened again holds what was typed.
        QString box_text;
        QString status_meanwhile;
        when_modal(this, [&](QWidget* widget) {
            auto* dialog = qobject_cast<sondrik::MIPASDialog*>(widget);
            QVERIFY(dialog);
            dialog->password_entry->setText(QStringLiteral("wrong"));
            // Ticked along with the wrong password so that the reopened dialog has two kinds of
            // input to bring back, a text and a check box.
            dialog->dhcp_check->setChecked(true);
            when_modal(this, [&](QWidget* box) {
                box_text = qobject_cast<QMessageBox*>(box)->text();
                qobject_cast<QMessageBox*>(box)->accept();
            });
            // Samples the status line half a second after OK, while the exchange is still running.
            // It has to be stored, because the text is gone once the error box has been closed.
            QTimer::singleShot(500, this, [&] { status_meanwhile = status_line(*_app)->text(); });
            dialog->ok_button->click();
        });
        settings_flow(*_app)->change_ip_click(QStringLiteral("Access Point"), UUID, QString());
        QTRY_VERIFY_WITH_TIMEOUT(!box_text.isEmpty(), static_cast<int>(scaled(15s).count()));
        QVERIFY2(status_meanwhile.contains(QStringLiteral("Changing the settings of Access Point")),
                 qPrintable(status_meanwhile));
        QVERIFY(box_text.startsWith(QStringLiteral("Error.")));
        QVERIFY2(box_text.contains(QStringLiteral("Access Point")) &&
                     box_text.contains(QStringLiteral("password")),
                 qPrintable(box_text));
        QTRY_VERIFY(!status_line(*_app)->text().contains(QStringLiteral("Changing the settings")));

        // One correction and OK.
        box_text.clear();
        when_modal(this, [&](QWidget* widget) {
            auto* dialog = qobject_cast<sondrik::MIPASDialog*>(widget);
            QVERIFY(dialog);
            QCOMPARE(dialog->password_entry->text(), QStringLiteral("wrong"));
            QVERIFY(dialog->dhcp_check->isChecked());
            // Just the password is replaced; the DHCP tick is the one kept from the failed
            // attempt, so success here also shows that the restored input is really used.
            dialog->password_entry->setText(QStringLiteral("pw"));
            when_modal(this, [&](QWidget* box) {
                box_text = qobject_cast<QMessageBox*>(box)->text();
                qobject_cast<QMessageBox*>(box)->accept();
            });
            dialog->ok_button->click();
        });
        settings_flow(*_app)->change_ip_click(QStringLiteral("Access Point"), UUID, QString());
        // Waits on the same string as the first attempt, which is why it was emptied above: still
        // holding the old error text, it would end this wait at once.
        QTRY_VERIFY_WITH_TIMEOUT(!box_text.isEmpty(), static_cast<int>(scaled(15s).count()));
        QVERIFY(box_text.startsWith(QStringLiteral("Success.")));
        QTRY_VERIFY(search_button(*_app)->isEnabled());

        // After the success the dialog starts empty again.
        when_modal(this, [&](QWidget* widget) {
            auto* dialog = qobject_cast<sondrik::MIPASDialog*>(widget);
            QVERIFY(dialog && dialog->password_entry->text().isEmpty());
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // No wait is needed after this call: it returns when the dialog has closed, so the handler
        // has run by then.
        settings_flow(*_app)->change_ip_click(QStringLiteral("Access Point"), UUID, QString());
    }

    void aDeviceSentOutOfReachIsAskedAboutFirst() {
        // 10.0.0.20/24 is on none of the lab host's networks: a question,
        // with Cancel the default, and Cancel sends nothing.
        _sim->drain(100ms);
        QString question;
        bool cancel_default = false;
        when_modal(this, [&](QWidget* widget) {
            auto* dialog = qobject_cast<sondrik::MIPASDialog*>(widget);
            QVERIFY(dialog);
            dialog->password_entry->setText(QStringLiteral("pw"));
            dialog->ip_entry->setText(QStringLiteral("10.0.0.20"));
            dialog->mask_entry->setText(QStringLiteral("255.255.255.0"));
            dialog->gateway_entry->setText(QStringLiteral("10.0.0.1"));
            when_modal(this, [&](QWidget* box) {
                auto* asked = qobject_cast<QMessageBox*>(box);
                QVERIFY(asked);
                question = asked->text();
                cancel_default = asked->defaultButton() == asked->button(QMessageBox::Cancel);
                // Return is pressed instead of clicking Cancel, so the test goes the way of a user
                // who confirms without reading, and that way has to send nothing.
                QTest::keyClick(asked, Qt::Key_Return);
            });
            dialog->ok_button->click();
        });
        settings_flow(*_app)->change_ip_click(QStringLiteral("Access Point"), UUID, QString());
        // Checked without polling, because the question is asked before change_ip_click returns,
        // unlike the result boxes, which come later from a worker.
        QVERIFY2(question.contains(QStringLiteral("10.0.0.20")), qPrintable(question));
        QVERIFY(cancel_default);
        const std::size_t before = _sim->lines().size();
        const auto& lines = _sim->drain(1500ms);
        for (std::size_t i = before; i < lines.size(); ++i)
            QVERIFY2(lines[i].find("mipas") == std::string::npos, lines[i].c_str());
        // Nothing sent, and what was typed is there for the next try.
        when_modal(this, [&](QWidget* widget) {
            auto* dialog = qobject_cast<sondrik::MIPASDialog*>(widget);
            // Declining the question counts as an unfinished attempt, so the typed values are kept
            // just as they are after a failure.
            QVERIFY(dialog && dialog->ip_entry->value() == QStringLiteral("10.0.0.20"));
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        settings_flow(*_app)->change_ip_click(QStringLiteral("Access Point"), UUID, QString());
    }

    void theBusyStateFollowsEveryRunningJob() {
        // A second press while a search runs starts nothing; an exchange that
        // ends during the search leaves the search's look.
        QTRY_VERIFY(search_button(*_app)->isEnabled());
        _sim->drain(100ms);
        const std::size_t before = _sim->lines().size();
        // The two calls follow each other with no event loop between them, so the second can be
        // refused only if the first has already marked the search as running before it returned.
        _app->start_thread_search();
        _app->start_thread_search();
        QCOMPARE(search_button(*_app)->text(), QStringLiteral("Searching..."));
        bool boxed = false;
        when_modal(this, [&](QWidget* box) {
            boxed = true;
            qobject_cast<QMessageBox*>(box)->accept();
        });
        // From the row, which the search has just cleared: its address.
        sondrik::MIPASSettings settings{"pw", true, "192.168.2.1", "255.255.0.0", "192.168.1.1"};
        settings_flow(*_app)->change_ip_multicast(UUID, settings, "198.18.1.10");
        QTRY_VERIFY_WITH_TIMEOUT(boxed, static_cast<int>(scaled(10s).count()));
        // Gives the window time to handle the end of the exchange after the box is closed. A fault
        // in going back to the search's state would show after that, not before.
        QTest::qWait(100);
        QVERIFY(_app->controller().activity() == sondrik::Activity::searching);
        QCOMPARE(search_button(*_app)->text(), QStringLiteral("Searching..."));
        QVERIFY(!search_button(*_app)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(15s).count()));
        QCOMPARE(search_button(*_app)->text(), QStringLiteral("Search"));
        // One search: the request three times from the first adapter.
        int searches = 0;
        const auto& lines = _sim->drain(300ms);
        for (std::size_t i = before; i < lines.size(); ++i)
            if (lines[i].rfind("search 198.18.1.1:", 0) == 0 &&
                lines[i].find("st=upnp:rootdevice") != std::string::npos)
                ++searches;
        // A second search would have doubled this to 6.
        QCOMPARE(searches, 3);
    }

    void searchKeysStartASearchOnlyWhileSearchIsEnabled_data() {
        // Qt Test runs the slot below once for each row added here, with the row's value fetched
        // by the column's name.
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("F5") << QKeySequence(Qt::Key_F5);
        QTest::newRow("Ctrl+R") << QKeySequence(Qt::CTRL | Qt::Key_R);
    }
    void searchKeysStartASearchOnlyWhileSearchIsEnabled() {
        QFETCH(QKeySequence, keys);
        QTRY_VERIFY(search_button(*_app)->isEnabled());
        // Shortcuts reach the active window only, and an earlier box or window may have taken the
        // activation.
        activate_window();
        // With the focus in the table, the test shows that the keys work from there and not just
        // on the button.
        device_table(*_app)->frame->setFocus();
        QTest::keySequence(_app->window(), keys);
        QCOMPARE(search_button(*_app)->text(), QStringLiteral("Searching..."));
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(15s).count()));

        // While settings are being applied Search is disabled: the keys do nothing.
        bool boxed = false;
        when_modal(this, [&](QWidget* box) {
            boxed = true;
            qobject_cast<QMessageBox*>(box)->accept();
        });
        sondrik::MIPASSettings settings{"pw", 1, "192.168.2.1", "255.255.0.0", "192.168.1.1"};
        settings_flow(*_app)->change_ip_multicast(UUID, settings);
        QVERIFY(!search_button(*_app)->isEnabled());
        QTest::keySequence(_app->window(), keys);
        // The activity is checked as well as the button's text, so that a search started behind an
        // unchanged button would not go unnoticed.
        QVERIFY(_app->controller().activity() == sondrik::Activity::applying_settings);
        QCOMPARE(search_button(*_app)->text(), QStringLiteral("Search"));
        QTRY_VERIFY_WITH_TIMEOUT(boxed, static_cast<int>(scaled(10s).count()));
        QTRY_VERIFY(search_button(*_app)->isEnabled());
        // The result box took the activation; the next row of data and the next slot need it back.
        activate_window();
    }

    void focusStaysWhereItWasAfterASearch() {
        // On the Search button, pressed with the keyboard: disabled meanwhile,
        // it must not hand the focus on to the table.
        QTRY_VERIFY(search_button(*_app)->isEnabled());
        activate_window();
        search_button(*_app)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(search_button(*_app), Qt::Key_Space);
        QCOMPARE(search_button(*_app)->text(), QStringLiteral("Searching..."));
        // Qt moves the focus on when the focused widget is disabled, and the table would be the
        // next to get it. Neither the view nor a button inside it may have it.
        QVERIFY(!device_table(*_app)->frame->isAncestorOf(QApplication::focusWidget()) &&
                QApplication::focusWidget() != device_table(*_app)->frame);
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(15s).count()));
        QCOMPARE(QApplication::focusWidget(), search_button(*_app));

        // In the table, searching with F5: on the view, and on a row's
        // button, which goes with its row when the search clears the list.
        QWidget* table = device_table(*_app)->frame;
        // The two reasons lead to different places: focus by mouse stays on the view, focus by Tab
        // may land on a button inside a row.
        for (Qt::FocusReason reason : {Qt::MouseFocusReason, Qt::TabFocusReason}) {
            // Needed in each round, because the previous search cleared the list and without a row
            // there is no button to take the focus.
            QTRY_VERIFY(listed("198.18.1.10"));
            table->setFocus(reason);
            QVERIFY(
                QApplication::focusWidget() == table ||
                (reason == Qt::TabFocusReason && table->isAncestorOf(QApplication::focusWidget())));
            QTest::keyClick(_app->window(), Qt::Key_F5);
            QCOMPARE(search_button(*_app)->text(), QStringLiteral("Searching..."));
            QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                     static_cast<int>(scaled(15s).count()));
            // Expected in both rounds: a button that had the focus is gone with its row, so the
            // view takes over and the keyboard user stays in the table.
            QCOMPARE(QApplication::focusWidget(), table);
        }
    }

    void geometryIsRememberedWithinTheScreens() {
        QWidget* root = _app->window();
        // Kept so that the end of the slot can put the window back for the slots that follow.
        const QRect default_place = root->geometry();
        root->resize(640, 480);
        root->move(30, 40);
        QTRY_COMPARE(root->pos(), QPoint(30, 40));
        // Closing the window keeps its size and place.
        QCloseEvent close;
        // Sending the event runs the window's close handling without hiding the window, as close()
        // would, so the test can go on using it.
        QApplication::sendEvent(root, &close);
        // Another size and place, so that the restore has something to change; otherwise the
        // checks after it would pass without it.
        root->resize(580, 400);
        root->move(200, 200);
        _app->restore_geometry();
        QTRY_COMPARE(root->size(), QSize(640, 480));
        QTRY_COMPARE(root->pos(), QPoint(30, 40));

        // A place on a screen that is gone comes back onto one that is there.
        root->move(20000, 15000);
        QTRY_COMPARE(root->pos(), QPoint(20000, 15000));
        _app->save_geometry();
        // Moves to a known place first: a restore that did nothing would leave the window at 0,0,
        // and the next check would fail.
        root->move(0, 0);
        _app->restore_geometry();
        QTRY_VERIFY(root->pos() != QPoint(0, 0));
        bool on_a_screen = false;
        // One screen that overlaps the window's frame is enough; the window need not lie wholly
        // inside it.
        for (QScreen* screen : QGuiApplication::screens())
            on_a_screen |= screen->availableGeometry().intersects(root->frameGeometry());
        QVERIFY2(on_a_screen, qPrintable(QStringLiteral("at %1,%2")
                                             .arg(root->frameGeometry().x())
                                             .arg(root->frameGeometry().y())));
        QCOMPARE(root->size(), QSize(640, 480));

        // Clears the saved place as well, so that the second window built in a later slot starts
        // from the defaults.
        QSettings().clear();
        root->setGeometry(default_place);
    }

    void optionalColumnsAreRemembered() {
        sondrik::SondrikTable* table = device_table(*_app);
        QCOMPARE(table->shown_columns(), QStringList());
        {
            // The caller owns the menu it is handed, hence the unique_ptr and the block that ends
            // its life before the table is checked again.
            std::unique_ptr<QMenu> menu(table->columns_menu());
            for (QAction* entry : menu->actions())
                if (entry->text() == QStringLiteral("UUID") ||
                    entry->text() == QStringLiteral("Model"))
                    entry->trigger();
        }
        QCOMPARE(table->shown_columns(), (QStringList{"model", "uuid"}));
        // Empties the shown columns but must leave the stored choice alone: the restore on the
        // next line has to bring both back from the settings.
        table->set_shown_columns({});
        _app->restore_columns();
        QCOMPARE(table->shown_columns(), (QStringList{"model", "uuid"}));
        // The window grows to keep the name and link at their minimum
        // beside them, the whole table inside it.
        QVERIFY(_app->window()->minimumWidth() > 500);
        // right() is the last column inside the frame, x + width - 1, so being smaller than the
        // parent's width means that nothing is cut off.
        QTRY_VERIFY(table->frame->width() >= table->frame->minimumWidth() &&
                    table->frame->geometry().right() < table->frame->parentWidget()->width());

        QSettings().clear();
        _app->restore_columns();
        QCOMPARE(table->shown_columns(), QStringList());
        QCOMPARE(_app->window()->minimumSize(), QSize(500, 200));
        // A smaller minimum does not shrink a window that has already grown, so its size is set
        // back by hand.
        _app->window()->resize(580, 400);
    }

    void ctrlSExportsTheListShownAsTheFileNameSays() {
        QTRY_VERIFY(search_button(*_app)->isEnabled());
        _app->start_thread_search();
        // A search under way has nothing to export yet.
        QVERIFY(!export_action(*_app)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(15s).count()));
        QVERIFY(export_action(*_app)->isEnabled());
        // Rows can still arrive after the button is back. The expected texts are built once below,
        // so the list has to be complete before that.
        QTRY_VERIFY(listed("198.18.1.10") && listed("198.18.1.11"));

        QTemporaryDir dir;
        QString next;
        int asked = 0;
        // Takes the place of the file dialog: the path in next is the user's answer, and an empty
        // one stands for a cancelled dialog.
        export_action(*_app)->ask_export_path = [&] {
            ++asked;
            return next;
        };
        auto read = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
        };
        const sondrik::SondrikTable& table = *device_table(*_app);
        const sondrik::SearchReport& report = _app->last_search();
        activate_window();
        // The expected texts come from the table's own writers, so what is tested here is the
        // choice of format by name: .JSON in capitals still gives JSON, and an ending that is not
        // known, such as .txt, gives CSV.
        const struct {
            QString name;
            std::string text;
        } files[] = {{"devices.json", table.list_json(report)},
                     {"devices.csv", table.list_csv(report)},
                     {"DEVICES.JSON", table.list_json(report)},
                     {"devices.txt", table.list_csv(report)}};
        for (const auto& f : files) {
            next = dir.filePath(f.name);
            QTest::keySequence(_app->window(), QKeySequence(Qt::CTRL | Qt::Key_S));
            QCOMPARE(read(next), f.text);
        }
        // One question for each key press, so no export wrote to a path left from the one before.
        QCOMPARE(asked, 4);

        // The adapters block tells what this search did: the lab's address
        // was searched and answered; the devices say where they answered.
        const QJsonObject json =
            QJsonDocument::fromJson(QByteArray::fromStdString(files[0].text)).object();
        // Answers are summed over the addresses marked as searched. Two devices give at least 2; a
        // device may answer more than once, so no exact number is asked for.
        int answers = 0;
        for (const QJsonValue adapter : json["adapters"].toArray())
            for (const QJsonValue address : adapter["addresses"].toArray())
                if (address["searched"].toBool()) answers += address["answers"].toInt();
        QVERIFY(answers >= 2);
        const QJsonArray devices = json["devices"].toArray();
        QVERIFY(devices.size() >= 2);
        for (const QJsonValue device : devices)
            QVERIFY(!device["adapter_address"].toString().isEmpty());

        // The rows' menu offers it too.
        // (Each menu has entries of its own standing in for the window's
        // actions, which its entries trigger.)
        std::unique_ptr<QMenu> menu(device_table(*_app)->row_menu(1));
        QCOMPARE(menu->actions().constLast()->objectName(), export_action(*_app)->objectName());
        QCOMPARE(menu->actions().constLast()->text(), export_action(*_app)->text());
        // Both menus offer to keep listening between searches: on at first,
        // and remembered as the user leaves it.
        QAction* keep = keep_listening_action(*_app);
        auto entry_of = [&](QMenu* in) -> QAction* {
            for (QAction* action : in->actions())
                if (action->objectName() == keep->objectName()) return action;
            return nullptr;
        };
        QAction* in_row = entry_of(menu.get());
        std::unique_ptr<QMenu> header(device_table(*_app)->columns_menu());
        QAction* in_header = entry_of(header.get());
        QVERIFY(in_row && in_header && in_row->isCheckable() && in_row->isChecked());
        QVERIFY(keep->isCheckable() && keep->isChecked() && _app->live_list().following());
        // One click in the row's menu has to reach three places: the window's action, the live
        // list and the stored setting.
        in_row->trigger();
        QVERIFY(!keep->isChecked() && !_app->live_list().following());
        QCOMPARE(QSettings().value(QStringLiteral("table/keep_listening")), QVariant(false));
        // A menu built after the change has to come up unticked. Triggering its entry also turns
        // listening on again, the state the later slots start from.
        std::unique_ptr<QMenu> again(device_table(*_app)->columns_menu());
        QAction* unchecked = entry_of(again.get());
        QVERIFY(unchecked && !unchecked->isChecked());
        unchecked->trigger();
        QVERIFY(keep->isChecked() && _app->live_list().following());

        // A file that cannot be written gets a box saying so; a cancelled
        // dialog writes nothing.
        QFile blocker(dir.filePath(QStringLiteral("plain")));
        // An ordinary file named "plain" makes the path plain/devices.csv impossible to create.
        // Unlike a folder without write permission, this also fails for a user with full rights.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString box_text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        when_modal(this, [&](QWidget* box) {
            box_text = qobject_cast<QMessageBox*>(box)->text();
            icon = qobject_cast<QMessageBox*>(box)->icon();
            qobject_cast<QMessageBox*>(box)->accept();
        });
        next = dir.filePath(QStringLiteral("plain/devices.csv"));
        QVERIFY(!export_action(*_app)->export_to(next));
        QVERIFY2(box_text.contains(next), qPrintable(box_text));
        QCOMPARE(icon, QMessageBox::Warning);
        next.clear();
        export_action(*_app)->export_list();
        // Four exports and the blocking file make 5, so neither the failed nor the cancelled
        // export left a file. devices.json and DEVICES.JSON count as two, which needs a file
        // system that tells upper from lower case.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 5);
        activate_window();
    }

    void port1900IsSharedWithProgramsThatAllowIt() {
        QVERIFY(_app->hears_notify());
        QVERIFY(!status_line(*_app)->text().contains(QStringLiteral("1900")));
        sondrik::net::UdpSocket sharing;
        // Has to be set before bind to have an effect. The port can be shared because the window's
        // own socket on it allows that too.
        QVERIFY(!sharing.set_reuse_address(true));
        const std::error_code shared = sharing.bind("0.0.0.0", 1900);
        QVERIFY2(!shared, shared.message().c_str());
        // A program that wants the port alone cannot have it.
        sondrik::net::UdpSocket alone;
        // This socket does not ask to share, so the bind has to be refused while the others hold
        // the port.
        QVERIFY(alone.bind("0.0.0.0", 1900) == std::errc::address_in_use);
    }

    // Rows keep coming after the search while descriptions load: the status
    // line counts those still loading until the last is listed.
    void descriptionsStillLoadingAreCounted() {
        // Runs for this slot only, on the second network, which had no device in the searches
        // before.
        ChildProcess stalling(
            devsim_command(lab("LAB_DEV2_NS"), {"ip=198.18.2.10,model=Slow,fault=stall"}));
        QVERIFY(stalling.wait_for("ready", scaled(10s)));
        QTest::mouseClick(search_button(*_app), Qt::LeftButton);
        // The space before the 1 keeps a count such as 11 from matching, and the text also checks
        // the singular form.
        QTRY_VERIFY_WITH_TIMEOUT(
            status_line(*_app)->text().contains(QStringLiteral(" 1 description still loading.")),
            static_cast<int>(scaled(10s).count()));
        // The stalled description must not cost the device its row: it is listed in the end, and
        // the count then goes.
        QTRY_VERIFY_WITH_TIMEOUT(listed("198.18.2.10") && search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(20s).count()));
        QTRY_VERIFY2(!status_line(*_app)->text().contains(QStringLiteral("loading")),
                     qPrintable(status_line(*_app)->text()));
    }

    // The export's own dialog (the tests have put theirs in the place of
    // _app's): it opens where the last export went (the documents at first, and when
    // that folder has gone), suggests a name of the moment with the chosen
    // type's extension, and says what a filter leaves out.
    void exportDialogStartsWhereTheLastExportWent() {
        // A native dialog is not a Qt widget, so neither activeModalWidget nor findChild could
        // reach it. The attribute has to be set before the dialog is made.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        Sondrik2 window;
        for (const char* ip : {"198.18.9.20", "198.18.9.21", "198.18.9.30"})
            window.devices().insert(sondrik::ListedDevice::legacy(ip));
        QTRY_COMPARE(device_table(window)->model->legacy_row_count(), 3);
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString first = QDir(documents).exists() ? documents : QDir::homePath();
        // Resolves symbolic links, so that two spellings of one folder compare equal; a temporary
        // folder may be reached through such a link.
        auto folder_of = [](const QString& path) { return QFileInfo(path).canonicalFilePath(); };
        QSettings().remove(QStringLiteral("export/folder"));
        QTemporaryDir dir;

        struct Seen {
            QString title, folder, name, json_name;
        } seen;
        // Looks at the next dialog, picks the JSON type, then saves under the
        // name suggested in `path` or cancels (empty path).
        auto export_to = [&](const QString& path) {
            // Cleared each time, so that what the previous dialog showed cannot satisfy the checks
            // for this one.
            seen = {};
            when_modal(this, [&seen, path](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QWidget* types =
                    dialog ? dialog->findChild<QWidget*>(QStringLiteral("fileTypeCombo")) : nullptr;
                if (types == nullptr) {
                    // Closes the unexpected dialog before reporting, because QFAIL returns from
                    // this handler and the blocked export would otherwise go on waiting for an
                    // answer.
                    modal->close();
                    QFAIL("not the export's file dialog");
                }
                seen.title = dialog->windowTitle();
                seen.folder = dialog->directory().absolutePath();
                seen.name = QFileInfo(dialog->selectedFiles().value(0)).fileName();
                // One step down moves from CSV, the type chosen at first, to JSON; the name is
                // read again to see its extension follow.
                QTest::keyClick(types, Qt::Key_Down);
                seen.json_name = QFileInfo(dialog->selectedFiles().value(0)).fileName();
                if (path.isEmpty()) {
                    dialog->reject();
                    return;
                }
                dialog->setDirectory(path);
                // Called by name because QFileDialog declares accept as protected, while the
                // meta-object system can still reach it as a slot.
                QMetaObject::invokeMethod(dialog, "accept");
            });
            export_action(window)->export_list();
        };

        device_table(window)->model->set_filter(QStringLiteral("9.2"));
        export_to(dir.path());
        QCOMPARE(seen.title, QStringLiteral("Export the 2 rows shown (the filter hides 1)"));
        QCOMPARE(folder_of(seen.folder), folder_of(first));
        // devices-YYYY-MM-DD-HHMM.csv, this minute's (or the one before).
        const QDateTime named =
            QDateTime::fromString(seen.name.mid(8, 15), QStringLiteral("yyyy-MM-dd-HHmm"));
        // "devices-" has 8 characters, the time 15 and ".csv" 4, together 27. The name holds no
        // seconds, so one made at 10:05:50 and checked at 10:06:10 already reads as 70 seconds
        // old; 120 leaves room for that.
        QVERIFY2(seen.name.startsWith(QStringLiteral("devices-")) &&
                     seen.name.endsWith(QStringLiteral(".csv")) && seen.name.size() == 27 &&
                     named.isValid() && named.secsTo(QDateTime::currentDateTime()) < 120,
                 qPrintable(seen.name));
        QCOMPARE(seen.json_name, seen.name.chopped(4) + QStringLiteral(".json"));
        QFile saved(dir.filePath(seen.json_name));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The file holds the two rows the filter shows, not the three in the list.
        QCOMPARE(QJsonDocument::fromJson(saved.readAll())["devices"].toArray().size(), 2);
        QCOMPARE(folder_of(QSettings().value(QStringLiteral("export/folder")).toString()),
                 folder_of(dir.path()));

        // Without a filter, the usual title; a cancelled dialog leaves the
        // folder remembered.
        device_table(window)->model->set_filter({});
        export_to({});
        QCOMPARE(seen.title, QStringLiteral("Export list"));
        QCOMPARE(folder_of(seen.folder), folder_of(dir.path()));
        QCOMPARE(folder_of(QSettings().value(QStringLiteral("export/folder")).toString()),
                 folder_of(dir.path()));
        // With the remembered folder gone, the next dialog has to fall back to the folder used
        // when nothing was remembered.
        QVERIFY(dir.remove());
        export_to({});
        QCOMPARE(folder_of(seen.folder), folder_of(first));

        window.shutdown();
        // The attribute belongs to the whole application, so it is put back for dialogs opened
        // later.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
        activate_window();
    }

  private:
    void activate_window() {
        _app->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_app->window()));
    }

    bool listed(const std::string& address) const { return _app->devices().lists_address(address); }

    // Members are destroyed in reverse order, so a window still there at the end goes before the
    // simulator it talks to.
    std::unique_ptr<ChildProcess> _sim;
    std::unique_ptr<Sondrik2> _app;
};

// Supplies main with the application object that widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSondrik2)
#include "test_sondrik2.moc"
