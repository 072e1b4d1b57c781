// The settings dialog driven by keyboard and mouse, offscreen.
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <tuple>

#include "dialogs/mipas_dialog.h"
#include "mipas/texts.h"
#include "ui/app_style.h"
#include "ui/contrast.h"

using namespace sondrik;

// These tests work a live settings dialog with synthetic keys and clicks and then check what it
// left in `settings`. A test builds the dialog and passes a lambda to run_with, which queues it
// before entering the blocking run(). Checks on live widgets therefore sit inside the lambda, and
// checks on the outcome follow it. A warning box blocks the call that raised it, so a BoxCatcher
// has to be armed before the key or click. The last test calls the static settings_warning without
// a dialog. The declaration here lets a list of problems be a test data column.
Q_DECLARE_METATYPE(std::vector<sondrik::SettingsProblem>)

namespace {

// Runs the dialog; `script` acts on it once it is shown.
void run_with(MIPASDialog& dialog, std::function<void()> script) {
    // The zero timer fires once an event loop runs, which happens inside run(); a direct call here
    // would act on a dialog not yet shown. The lambda keeps its own copy of the script.
    QTimer::singleShot(0, &dialog, [script, &dialog] {
        // Key clicks and focus checks need an active window. A failed QVERIFY returns from this
        // lambda alone, so the script is skipped and the dialog stays open until the timer below
        // closes it.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        script();
    });
    // A script that failed half-way leaves the dialog open: close it.
    QTimer::singleShot(10000, &dialog, [&dialog] {
        // An open message box runs its own loop above the dialog, so it is rejected first. The
        // cast gives null when the active modal widget is the dialog itself or there is none.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->reject();
        // The dialog is the timer's context object, so this call is dropped if the dialog is
        // destroyed before the ten seconds are over.
        dialog.reject();
    });
    // Blocks until the dialog closes. The scripts capture locals of their test by reference and
    // rely on this.
    dialog.run();
}

// Closes the next message box that appears, keeping its title and text.
struct BoxCatcher {
    // Both stay empty until a box is caught, so comparing them with a real title or text also
    // fails when no box came.
    QString title, text;
    bool seen = false;
    // Taken from the box's window icon, the one for its title bar, not from the symbol beside its
    // text.
    bool has_icon = false;
    // Polls every 10 ms, because the box appears at some later moment inside a call that does not
    // return until the box is closed. The timer keeps a plain pointer to this catcher, which must
    // therefore stay alive while events are still handled and no box has come. One call to arm
    // catches one box.
    void arm(QObject* context) {
        auto* timer = new QTimer(context);
        QObject::connect(timer, &QTimer::timeout, context, [this, timer] {
            // While no message box is the active modal widget the cast gives null, and the timer
            // simply tries again at its next tick.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Title, text and icon state are copied out while the box is still open, since the
                // catcher is read after it has closed.
                title = box->windowTitle();
                text = box->text();
                has_icon = !box->windowIcon().isNull();
                seen = true;
                timer->stop();
                // The timer is deleted later and not at once, because this code runs inside its
                // own timeout signal.
                timer->deleteLater();
                // Ends the box's loop, so the key or click that raised it returns and the script
                // goes on.
                box->accept();
            }
        });
        timer->start(10);
    }
};

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test that needs a dialog builds its own, but the style set in
// networkTextIsPlainAndThePasswordMaskedWithStars stays on the application for the tests that run
// after it.
class TestMipasDialog : public QObject {
    Q_OBJECT

  private slots:
    // Follows the keyboard path from password to mask with one click in between. The semicolon in
    // the password must come through unchanged.
    void typedSettingsAreAcceptedWithReturn() {
        MIPASDialog dialog(QStringLiteral("Change settings..."), QStringLiteral("Kitchen"),
                           QStringLiteral("U-1"), nullptr);
        run_with(dialog, [&] {
            QCOMPARE(QApplication::focusWidget(), dialog.password_entry);
            QCOMPARE(dialog.password_entry->echoMode(), QLineEdit::Password);
            QTest::keyClicks(dialog.password_entry, QStringLiteral("se;cret"));
            // A click on the IP entry takes its example away; nothing is typed yet.
            QTest::mouseClick(dialog.ip_entry, Qt::LeftButton);
            QCOMPARE(dialog.ip_entry->placeholderText(), QString());
            // is_default() reports that nothing has been entered. It stays true here although the
            // example is already gone, so it does not depend on the placeholder being visible.
            QVERIFY(dialog.ip_entry->is_default());
            QCOMPARE(dialog.ip_entry->text(), QString());
            QTest::keyClicks(dialog.ip_entry, QStringLiteral("10.0.0.7"));
            QTest::keyClick(dialog.ip_entry, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), dialog.mask_entry);
            QTest::keyClicks(dialog.mask_entry, QStringLiteral("255.255.255.0"));
            // Return in an address entry accepts the dialog just as the OK button would.
            QTest::keyClick(dialog.mask_entry, Qt::Key_Return);
        });
        // Guards the dereference on the next line: without an accepted result `settings` is empty.
        QVERIFY(dialog.settings);
        EXPECT_RESULT(*dialog.settings, "se;cret", false, "10.0.0.7", "255.255.255.0", "0.0.0.0");
    }

    void untouchedEntriesAskForAnAddressAndKeepTheDialogOpen() {
        MIPASDialog dialog(QStringLiteral("Change settings..."), QStringLiteral("Kitchen"),
                           QStringLiteral("U-1"), nullptr);
        BoxCatcher box;
        run_with(dialog, [&] {
            box.arm(&dialog);
            // Return raises the warning inside this call, and the armed catcher closes it. That is
            // why `seen` can be checked on the very next line without waiting.
            QTest::keyClick(dialog.password_entry, Qt::Key_Return);
            QVERIFY(box.seen);
            QCOMPARE(box.title, QStringLiteral("Warning"));
            QCOMPARE(box.text, QStringLiteral("\nPlease insert new IP address and Network Mask or "
                                              "choose DHCP server for IP configuration."));
            QVERIFY(dialog.isVisible());
            // Focus comes back through events after the box has closed, so the comparison is
            // retried until it holds or times out.
            QTRY_COMPARE(QApplication::focusWidget(), dialog.password_entry);
            QVERIFY(dialog.ip_entry->is_default());
            // Escape leaves the dialog without a result, which the check after run_with confirms.
            QTest::keyClick(dialog.password_entry, Qt::Key_Escape);
        });
        QVERIFY(!dialog.settings);
    }

    // Takes the gateway entry through focus without typing, leaving it empty, and leaving it
    // filled. The example must return in the second case, and the typed value must stay in the
    // third.
    void placeholdersComeBackOnlyWhenLeftEmpty() {
        MIPASDialog dialog(QString(), QStringLiteral("Kitchen"), QStringLiteral("U-1"), nullptr);
        run_with(dialog, [&] {
            // The examples are Qt's placeholder texts: the entries' text, and
            // what a screen reader reads as their content, is empty.
            for (const auto& [entry, example] : {std::pair{dialog.ip_entry, "192.168.1.1"},
                                                 std::pair{dialog.mask_entry, "255.255.0.0"},
                                                 std::pair{dialog.gateway_entry, "192.168.1.1"}}) {
                QCOMPARE(entry->placeholderText(), QLatin1String(example));
                QCOMPARE(entry->text(), QString());
                QVERIFY(entry->is_default());
                QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(entry);
                QVERIFY(reader && reader->textInterface());
                // If the example were stored as ordinary text, it would show up in this value and
                // in the character count below.
                QCOMPARE(reader->text(QAccessible::Value), QString());
                QCOMPARE(reader->textInterface()->characterCount(), 0);
                QCOMPARE(reader->textInterface()->text(0, -1), QString());
            }
            auto* gateway = dialog.gateway_entry;
            // The example in the theme's placeholder colour, readable; what
            // is typed in the theme's text colour.
            const QPalette theme = QApplication::palette(gateway);
            // Read from the entry's own palette and compared with the application's palette for
            // that widget, so a colour set on the entry itself would be noticed.
            const QColor example = gateway->palette().color(QPalette::PlaceholderText);
            QVERIFY(example != theme.color(QPalette::Text));
            // The example has to look different from typed text and still reach the TEXT_CONTRAST
            // ratio against the entry's background.
            QVERIFY(contrast_ratio(example, theme.color(QPalette::Base)) >= TEXT_CONTRAST);
            QCOMPARE(gateway->palette().color(QPalette::Text), theme.color(QPalette::Text));
            gateway->setFocus();
            // The example goes as soon as the entry has focus, before any key is pressed. Focus
            // changes arrive as events, hence the retry.
            QTRY_COMPARE(gateway->placeholderText(), QString());
            QVERIFY(gateway->is_default());
            dialog.password_entry->setFocus();
            QTRY_COMPARE(gateway->placeholderText(), QStringLiteral("192.168.1.1"));
            QCOMPARE(gateway->text(), QString());
            gateway->setFocus();
            QTest::keyClicks(gateway, QStringLiteral("10.0.0.1"));
            dialog.password_entry->setFocus();
            QTRY_VERIFY(!gateway->is_default());
            // value() and the accessible value agree once something has been typed.
            QCOMPARE(gateway->value(), QStringLiteral("10.0.0.1"));
            QCOMPARE(QAccessible::queryAccessibleInterface(gateway)->text(QAccessible::Value),
                     QStringLiteral("10.0.0.1"));
            dialog.cancel_button->click();
        });
        QVERIFY(!dialog.settings);
    }

    // Reopened after a failed change: the values typed last, and one
    // correction of the password before OK.
    void valuesKeptForARetryFillTheDialog_data() {
        // The column names must match the names passed to QFETCH in the test, which looks the
        // values up by name.
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("gateway");
        QTest::newRow("fixed, no gateway") << false << "198.18.1.50"
                                           << "255.255.255.0"
                                           << "";
        QTest::newRow("fixed with gateway") << false << "198.18.1.50"
                                            << "255.255.255.0"
                                            << "198.18.1.1";
        // With DHCP the three kept addresses are empty, so the examples must still be showing in
        // the disabled entries.
        QTest::newRow("dhcp") << true << ""
                              << ""
                              << "";
    }
    // Follows a retry from set_values through getresult() to `settings`. getresult() hands back
    // the kept values as they are, an empty gateway included, while `settings` holds what
    // validate_settings makes of them after Return.
    void valuesKeptForARetryFillTheDialog() {
        QFETCH(bool, dhcp);
        QFETCH(QString, ip);
        QFETCH(QString, mask);
        QFETCH(QString, gateway);
        const MIPASSettings kept{"wrong", dhcp, ip.toStdString(), mask.toStdString(),
                                 gateway.toStdString()};
        MIPASDialog dialog(QStringLiteral("Change settings..."), QStringLiteral("Kitchen"),
                           QStringLiteral("U-1"), nullptr);
        // The kept values go in before run(), so the script meets a dialog that is already filled.
        dialog.set_values(kept);
        run_with(dialog, [&] {
            QCOMPARE(dialog.getresult(), kept);
            QCOMPARE(dialog.dhcp_check->isChecked(), dhcp);
            for (const auto& [entry, text, example] :
                 {std::tuple{dialog.ip_entry, ip, "192.168.1.1"},
                  std::tuple{dialog.mask_entry, mask, "255.255.0.0"},
                  std::tuple{dialog.gateway_entry, gateway, "192.168.1.1"}}) {
                QCOMPARE(entry->isEnabled(), !dhcp);
                QCOMPARE(entry->text(), text);
                // An empty kept value counts as untouched and a non-empty one as entered, exactly
                // as if the user had typed it.
                QCOMPARE(entry->is_default(), text.isEmpty());
                QCOMPARE(entry->placeholderText(), QLatin1String(example));
            }
            QCOMPARE(QApplication::focusWidget(), dialog.password_entry);
            // The script clears nothing first, yet the expected password is "right" and not
            // "wrongright". Typing into the freshly opened entry must therefore replace the kept
            // "wrong".
            QTest::keyClicks(dialog.password_entry, QStringLiteral("right"));
            QTest::keyClick(dialog.password_entry, Qt::Key_Return);
        });
        QVERIFY(dialog.settings);
        MIPASSettings typed = kept;
        typed.password = "right";
        // The expectation comes from validate_settings itself, so this checks that the dialog
        // returns the validated form, not the rules of validation. std::get throws if the typed
        // values were rejected.
        QCOMPARE(*dialog.settings, std::get<MIPASSettings>(validate_settings(typed)));
    }

    // With DHCP on, OK needs neither a password nor addresses. The result still carries fixed
    // address strings, because the three entries are disabled and were never filled.
    void dhcpDisablesTheEntriesAndSendsTheFillerValues() {
        MIPASDialog dialog(QStringLiteral("Change settings..."), QStringLiteral("Kitchen"),
                           QString(), nullptr);
        run_with(dialog, [&] {
            // No UUID line for a device without one.
            QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("uuid_label")));
            // The position is given because a click goes to the widget's centre by default, and
            // that can lie outside the part of a wide check box that reacts.
            QTest::mouseClick(dialog.dhcp_check, Qt::LeftButton, {}, QPoint(5, 5));
            QVERIFY(dialog.dhcp_check->isChecked());
            QVERIFY(!dialog.ip_entry->isEnabled() && !dialog.mask_entry->isEnabled() &&
                    !dialog.gateway_entry->isEnabled());
            QTest::mouseClick(dialog.ok_button, Qt::LeftButton);
        });
        QVERIFY(dialog.settings);
        EXPECT_RESULT(*dialog.settings, "", true, "192.168.2.1", "255.255.0.0", "192.168.1.1");
    }

    void aWrongAddressWarnsAndAPasswordOverTwentyCharactersFirst() {
        MIPASDialog dialog(QStringLiteral("Change settings..."), QStringLiteral("Kitchen"),
                           QStringLiteral("U-1"), nullptr);
        // Two catchers, since each one stops after its first box.
        BoxCatcher first, second;
        run_with(dialog, [&] {
            // 21 characters is one over the limit. The addresses are missing too, but the title
            // checked below is the one for the password.
            QTest::keyClicks(dialog.password_entry, QString(21, QLatin1Char('x')));
            first.arm(&dialog);
            dialog.ok_button->click();
            QCOMPARE(first.title, QStringLiteral("Password is too long"));
            // The box took activation away from the dialog. The focus changes that follow need it
            // back.
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            // Exactly 20 characters must pass although UTF-8 needs two bytes for each, so the
            // limit counts characters. That the next warning is about the IP address shows the
            // password was accepted.
            dialog.password_entry->setText(QString(20, QChar(0x00E9)));  // 20 characters, 40 bytes
            dialog.ip_entry->setFocus();
            // The last part is one above 255, the highest value a part of an IPv4 address can
            // have.
            QTest::keyClicks(dialog.ip_entry, QStringLiteral("10.0.0.256"));
            dialog.mask_entry->setFocus();
            QTest::keyClicks(dialog.mask_entry, QStringLiteral("255.0.0.0"));
            second.arm(&dialog);
            dialog.ok_button->click();
            QVERIFY(second.text.startsWith(QStringLiteral("IP Address format is incorrect.")));
            dialog.cancel_button->click();
        });
        QVERIFY(!dialog.settings);
    }

    void aPastedLineBreakInThePasswordWarnsAndNothingIsReturned() {
        MIPASDialog dialog(QStringLiteral("Change settings..."), QStringLiteral("Kitchen"),
                           QStringLiteral("U-1"), nullptr);
        BoxCatcher box;
        run_with(dialog, [&] {
            dialog.password_entry->setText(QStringLiteral("pw\r\nX:1"));
            // With DHCP chosen no address is needed, which leaves the password as the one thing to
            // warn about.
            QTest::mouseClick(dialog.dhcp_check, Qt::LeftButton, {}, QPoint(5, 5));
            box.arm(&dialog);
            dialog.ok_button->click();
            QVERIFY(box.seen);
            QCOMPARE(box.title, QStringLiteral("Warning"));
            QCOMPARE(box.text, QStringLiteral("\nPassword can't contain control characters such "
                                              "as line breaks or tabs."));
            QVERIFY(dialog.isVisible());
            dialog.cancel_button->click();
        });
        QVERIFY(!dialog.settings);
    }

    void networkTextIsPlainAndThePasswordMaskedWithStars() {
        // The program's style, as the program sets it.
        QApplication::setStyle(new AppStyle);
        // A main window with an icon of its own, which the dialog and its
        // message boxes do not take.
        QWidget window;
        // Gives the parent an icon, so the null checks on the dialog and the box mean something.
        // The pixels don't matter, only that the icon is not null.
        window.setWindowIcon(QIcon(QPixmap(16, 16)));
        window.show();
        // U+202E reverses the display order of what follows, so this name could be read as ending
        // in "exe" when it ends in ".txt". The tags would turn bold if the label took them as
        // markup.
        const QString name = QStringLiteral("Alpha XQ7 <b>bold</b> evil\u202Eexe.txt");
        const QString uuid = QStringLiteral("<i>5d3f</i>\u200B");
        MIPASDialog dialog(QStringLiteral("Change settings..."), name, uuid, &window);
        BoxCatcher box;
        run_with(dialog, [&] {
            // What is drawn, and what a screen reader reads, is the text as
            // sent, with the characters that hide or reorder text marked.
            const QString shown_name =
                QStringLiteral("Alpha XQ7 <b>bold</b> evil\u27E8U+202E\u27E9exe.txt");
            // U+200B has no width and would go unnoticed, so its code point is expected in angle
            // brackets, while the tags stay as sent.
            const QString shown_uuid = QStringLiteral("<i>5d3f</i>\u27E8U+200B\u27E9");
            for (const auto& [label, text] :
                 {std::pair{"device_label", shown_name}, std::pair{"uuid_label", shown_uuid}}) {
                auto* shown = dialog.findChild<QLabel*>(QLatin1String(label));
                QVERIFY(shown);
                QCOMPARE(QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Name),
                         text);
            }
            QTest::keyClicks(dialog.password_entry, QStringLiteral("abc"));
            // displayText() is what the entry draws. QLineEdit asks the style for its mask
            // character, so the style must be set before this check.
            QCOMPARE(dialog.password_entry->displayText(), QStringLiteral("***"));
            QVERIFY(dialog.windowIcon().isNull());
            box.arm(&dialog);
            // No address was entered, so OK raises the warning. It serves here just to get a box
            // whose icon can be looked at.
            dialog.ok_button->click();
            QVERIFY(box.seen);
            QVERIFY(!box.has_icon);
            dialog.cancel_button->click();
        });
    }

    void controlsCarryAccessibleNames() {
        MIPASDialog dialog(QString(), QStringLiteral("Kitchen"), QStringLiteral("U-1"), nullptr);
        run_with(dialog, [&] {
            QCOMPARE(dialog.dhcp_check->accessibleName(), QStringLiteral("Get IP from DHCP"));
            QCOMPARE(dialog.ip_entry->accessibleName(), QStringLiteral("IP address"));
            QCOMPARE(dialog.mask_entry->accessibleName(), QStringLiteral("Network Mask"));
            QCOMPARE(dialog.gateway_entry->accessibleName(), QStringLiteral("Default Gateway"));
            QCOMPARE(dialog.password_entry->accessibleName(), QStringLiteral("Password"));
            dialog.cancel_button->click();
        });
    }

    // A value that would strand the device is worded on its own, and the
    // focus goes back to its entry; a wrong format still sends it to the
    // password entry.
    void aValueThatStrandsTheDeviceWarnsAndFocusesItsEntry_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<std::vector<SettingsProblem>>("problems");
        QTest::addColumn<QString>("focused");
        using enum SettingsProblem;
        using Problems = std::vector<SettingsProblem>;
        QTest::newRow("broadcast address") << "198.18.1.255"
                                           << "255.255.255.0"
                                           << "" << Problems{ip_broadcast_address} << "ip_entry";
        // The zero part between two parts of 255 breaks the run of one bits that a mask needs.
        QTest::newRow("mask not contiguous")
            << "198.18.1.50"
            << "255.0.255.0"
            << "" << Problems{netmask_not_contiguous} << "mask_entry";
        // The mask compares the first three parts: 198.18.1 for the device and 10.0.0 for the
        // gateway, so the two lie in different networks.
        QTest::newRow("gateway outside")
            << "198.18.1.50"
            << "255.255.255.0"
            << "10.0.0.1" << Problems{gateway_outside_subnet} << "gateway_entry";
        // All three entries are at fault here, and the focus must go to the first of them, the IP
        // address.
        QTest::newRow("the first entry at fault")
            << "127.0.0.1"
            << "255.0.255.0"
            << "127.0.0.1" << Problems{ip_loopback, netmask_not_contiguous, gateway_is_ip}
            << "ip_entry";
        QTest::newRow("format") << "10.0.0.256"
                                << "0.0.0.0"
                                << "" << Problems{ip_format} << "password_entry";
    }
    void aValueThatStrandsTheDeviceWarnsAndFocusesItsEntry() {
        QFETCH(QString, ip);
        QFETCH(QString, mask);
        QFETCH(QString, gateway);
        QFETCH(std::vector<SettingsProblem>, problems);
        QFETCH(QString, focused);
        MIPASDialog dialog(QStringLiteral("Change settings..."), QStringLiteral("Kitchen"),
                           QStringLiteral("U-1"), nullptr);
        BoxCatcher box;
        run_with(dialog, [&] {
            for (auto [entry, text] :
                 {std::pair{dialog.ip_entry, ip}, std::pair{dialog.mask_entry, mask},
                  std::pair{dialog.gateway_entry, gateway}}) {
                entry->setFocus();
                // An empty text sends no keys, so a row without a gateway leaves that entry at its
                // default.
                QTest::keyClicks(entry, text);
            }
            box.arm(&dialog);
            dialog.ok_button->click();
            QVERIFY(box.seen);
            // The wording is built from the problems listed in the row, so the box matches only if
            // the dialog found problems that are worded the same way.
            const texts::Warning expected = texts::settings_warning(problems);
            QCOMPARE(box.title, QString::fromStdString(expected.title));
            QCOMPARE(box.text, QString::fromStdString(expected.text));
            QVERIFY(dialog.isVisible());
            // For a moment after the box closes no widget may have focus, hence the null check
            // before objectName() and the retry.
            QTRY_VERIFY(QApplication::focusWidget() &&
                        QApplication::focusWidget()->objectName() == focused);
            dialog.cancel_button->click();
        });
        QVERIFY(!dialog.settings);
    }

    // The box shows the shared texts as they are, leading line break included.
    void settingsProblemsAreWordedByTheSharedTexts() {
        using enum SettingsProblem;
        // Covers single problems and one list of three, so wording that combines several problems
        // is compared as well.
        const std::vector<std::vector<SettingsProblem>> cases = {
            {password_control_character},
            {password_too_long},
            {addresses_missing},
            {ip_format, netmask_format, gateway_format},
        };
        for (const auto& problems : cases) {
            const texts::Warning shared = texts::settings_warning(problems);
            const MIPASDialog::Warning warning = MIPASDialog::settings_warning(problems);
            QCOMPARE(warning.title, QString::fromStdString(shared.title));
            QCOMPARE(warning.text, QString::fromStdString(shared.text));
        }
    }

  private:
    // A failing QCOMPARE returns from this helper and not from the test that called it, so calls
    // belong at the end of a test. The strings are wrapped in std::string to compare contents, not
    // pointers.
    static void EXPECT_RESULT(const MIPASSettings& s, const char* password, bool dhcp,
                              const char* ip, const char* mask, const char* gateway) {
        QCOMPARE(s.password, std::string(password));
        QCOMPARE(s.dhcp, dhcp);
        QCOMPARE(s.ip, std::string(ip));
        QCOMPARE(s.netmask, std::string(mask));
        QCOMPARE(s.gateway, std::string(gateway));
    }
};

// Creates the QApplication the widgets need and runs the slots. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMipasDialog)
#include "test_mipas_dialog.moc"
