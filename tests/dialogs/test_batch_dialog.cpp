// The batch settings dialog driven by keyboard and mouse, offscreen, with a
// made-up network (listed devices, subnets and a probe for hosts) and a
// made-up exchange behind start().
#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <mutex>
#include <set>

#include "dialogs/batch_dialog.h"
#include "mipas/texts.h"
#include "ui/app_style.h"

using namespace sondrik;

namespace {

// Every unit made by units() starts at this one address, and FakeNetwork lists it as well, so rows
// differ in uuid and name but not in where they are now.
constexpr const char* FACTORY_ADDRESS = "198.18.0.100";
// Seven characters long. The tests that count the stars of the masked field and the selected text
// expect 7, so a change of length has to reach them too.
constexpr const char* PASSWORD = "s3cr;et";

// The index is appended as the last digit of the uuid, so the final group keeps its 12 digits for
// counts up to 10: unit 2 ends in 000000000002, which is what the UUID column is later compared
// with.
std::vector<PlannedChange> units(int count) {
    std::vector<PlannedChange> plan;
    for (int i = 0; i < count; ++i) {
        PlannedChange unit;
        unit.uuid = "5d3f0a10-0000-4000-8000-00000000000" + std::to_string(i);
        unit.name = "Unit " + std::to_string(i);
        unit.current_address = FACTORY_ADDRESS;
        unit.current_location = std::string("http://") + FACTORY_ADDRESS + ":80/desc.xml";
        plan.push_back(unit);
    }
    return plan;
}

// The network the checks see: this computer on 198.18.0.0/24, a printer
// listed at .20, a host that answers at .30 but is not listed.
struct FakeNetwork {
    // Held while the probe reads answering and appends to asked, because the dialog is expected to
    // call the probe away from the UI thread. A test that changes answering while a dialog is open
    // has to take it too.
    std::mutex lock;
    // One entry per probe call, holding the addresses of that call. An entry may be empty, and no
    // entry at all means the probe was not called.
    std::vector<std::vector<std::string>> asked;
    std::set<std::string> answering{"198.18.0.30"};
    // Set by the first probe call on the UI thread and not cleared afterwards, so one look at the
    // end of a test covers all the calls before it.
    bool on_ui_thread = false;

    // The probe keeps a pointer to this object, so a FakeNetwork must outlive the dialog that uses
    // it. The tests get this by declaring the network before the dialog, as locals are destroyed
    // in reverse order.
    BatchDialog::Network network() {
        BatchDialog::Network n;
        n.listed = {{FACTORY_ADDRESS, "Unit 0"}, {"198.18.0.20", "Printer"}};
        // The /24 is the subnet that holds the units, and the mask field is expected to be filled
        // from it as 255.255.255.0. The loopback subnet stands beside it as one that must not be
        // picked.
        n.subnets = {{"198.18.0.1", 24}, {"127.0.0.1", 8}};
        n.probe = [this](const std::vector<std::string>& addresses) {
            std::vector<std::string> found;
            std::lock_guard<std::mutex> hold(lock);
            for (const std::string& a : addresses)
                if (answering.count(a)) found.push_back(a);
            // Recorded whether or not a host was found, so a test can check what was asked as well
            // as what was answered.
            asked.push_back(addresses);
            // It takes a while on a real network: never on the UI thread.
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                on_ui_thread = true;
            return found;
        };
        return n;
    }
};

// What start() and cancel() were given.
struct FakeExchange {
    std::vector<std::vector<ChangeTarget>> started;
    int cancels = 0;
    // The callbacks only record their calls and report nothing back. After start() the dialog
    // therefore stays in its running state until the test itself calls set_state() and finished().
    // They hold a pointer to this object, which must outlive the dialog's use of them.
    void attach(BatchDialog& dialog) {
        dialog.start = [this](std::vector<ChangeTarget> targets) {
            started.push_back(std::move(targets));
        };
        dialog.cancel = [this] { ++cancels; };
    }
};

// The script is queued before dialog.run() and runs inside the event loop that run() starts, so
// the keys and clicks reach a dialog that is really open. A failed QVERIFY in the script returns
// from the script alone, and done() still follows. If the window does not become active, script
// and done() are both skipped and the later timer does the closing.
void run_with(BatchDialog& dialog, std::function<void()> script) {
    // The dialog is the timer's context object, so a timer still pending when the dialog is
    // destroyed is dropped. The 30 second timer depends on this, as most scripts end long before
    // it is due.
    QTimer::singleShot(0, &dialog, [script, &dialog] {
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        script();
        dialog.done(QDialog::Rejected);
    });
    // A script that failed half-way leaves the dialog open: close it.
    QTimer::singleShot(30000, &dialog, [&dialog] { dialog.done(QDialog::Rejected); });
    dialog.run();
}

// The item is used without a check, so row and column must name a cell that the dialog has filled.
QString cell(const BatchDialog& dialog, int row, int column) {
    return dialog.table->item(row, column)->text();
}

// Reads the rows from top to bottom, so comparing the result with a list checks the number of rows
// along with their texts.
QStringList column(const BatchDialog& dialog, int column) {
    QStringList out;
    for (int row = 0; row < dialog.table->rowCount(); ++row) out << cell(dialog, row, column);
    return out;
}

// Sends real key events, so the text passes through the field's own input handling as a user's
// would. The old text is selected and deleted first, and an empty text therefore leaves the field
// empty.
void type_into(QLineEdit* entry, const QString& text) {
    entry->setFocus();
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Delete);
    QTest::keyClicks(entry, text);
}

// Edits a cell of the new-address column as a keyboard user does: F2,
// the text, Return.
void edit_address(BatchDialog& dialog, int row, const QString& text) {
    dialog.table->setFocus();
    dialog.table->setCurrentCell(row, BatchDialog::NEW_ADDRESS_COLUMN);
    QTest::keyClick(dialog.table, Qt::Key_F2);
    // F2 opens the table's cell editor, which takes the focus. If none opened, the check returns
    // from this helper only, and the calling test goes on with the failure recorded.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // The old address is removed before typing. With an empty text the cell is thus committed
    // empty, which the tests use to hand the row back to the rule.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor may lose the focus only after further events, so this polls until it has.
    // Otherwise the next keys of the test could land in an editor that is closing.
    QTRY_VERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
}

// Fills the rule and waits for the checks, the probe's included.
void plan_fixed(BatchDialog& dialog, const QString& first, const QString& gateway = {}) {
    // The mask is left as the dialog filled it. The fields are filled and the function returns, so
    // a caller that needs the probe's verdict has to poll for it with the QTRY macros, on the OK
    // button, settled() or a state cell.
    type_into(dialog.password_entry, QString::fromLatin1(PASSWORD));
    type_into(dialog.first_entry, first);
    type_into(dialog.gateway_entry, gateway);
}

// Judges by the English status text, so it suits tests that run without a translator. It is also
// true when no probe was begun, so it shows that nothing is pending, not that a probe took place.
bool settled(const BatchDialog& dialog) {
    return !dialog.status_label->text().startsWith(QStringLiteral("Looking for hosts"));
}

// Keeps the two flags in step with the state: found_at_new_address sets both, confirmed sets only
// the first, and states such as not_confirmed or cancelled leave both false.
ChangeOutcome outcome(const std::string& uuid, ChangeState end) {
    ChangeOutcome o;
    o.uuid = uuid;
    o.state = end;
    o.confirmed = end == ChangeState::confirmed || end == ChangeState::found_at_new_address;
    o.found_at_new_address = end == ChangeState::found_at_new_address;
    return o;
}

// Sends with Return and ends the change with one outcome per target.
void send_and_end(BatchDialog& dialog, FakeExchange& exchange,
                  const std::vector<ChangeState>& ends) {
    // OK opens only after the probe has answered, and Return sends nothing while it is shut, so
    // the wait has to come before the key.
    QTRY_VERIFY(dialog.ok_button->isEnabled());
    // A retry starts a second exchange on the same FakeExchange, so the check is for one more
    // start than before and not for a total of one.
    const std::size_t before = exchange.started.size();
    QTest::keyClick(dialog.password_entry, Qt::Key_Return);
    QCOMPARE(exchange.started.size(), before + 1);
    QVERIFY(dialog.running());
    std::vector<ChangeOutcome> outcomes;
    const std::vector<ChangeTarget>& targets = exchange.started.back();
    // The outcomes are matched to the targets by position, so ends needs one state per unit sent.
    // For a retry that is the number of failed units, not the size of the batch.
    QCOMPARE(targets.size(), ends.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
        outcomes.push_back(outcome(targets[i].uuid, ends[i]));
    // Stands for the end of the exchange: the outcomes go straight to the dialog, on the UI
    // thread, and running() must be false as soon as the call returns.
    dialog.finished(outcomes);
    QVERIFY(!dialog.running());
}

}  // namespace

// Each private slot but initTestCase() and the ones ending in _data is one test, with its own
// network and dialogs. A _data slot supplies the rows for the slot of the same name, which then
// runs once per row. What a test changes in the application, such as a translator, it has to undo
// itself.
class TestBatchDialog : public QObject {
    Q_OBJECT

  private slots:
    // The program's style, as the program sets it.
    void initTestCase() { QApplication::setStyle(new AppStyle); }

    // Follows one plan from the empty form to the send: the rule gives row i the first address
    // plus i, a typed cell overrides its own row, and emptying that cell drops the override.
    void theRuleFillsTheRowsAndAnEditedCellKeepsItsAddress() {
        FakeNetwork net;
        FakeExchange exchange;
        BatchDialog dialog(QStringLiteral("Change settings"), units(3), net.network(), nullptr);
        exchange.attach(dialog);
        run_with(dialog, [&] {
            // The mask of this computer's subnet that holds the units; no
            // made-up first address, so nothing can be sent yet.
            QCOMPARE(QApplication::focusWidget(), dialog.password_entry);
            QCOMPARE(dialog.mask_entry->text(), QStringLiteral("255.255.255.0"));
            QCOMPARE(dialog.first_entry->text(), QString());
            QCOMPARE(dialog.gateway_entry->text(), QString());
            QVERIFY(!dialog.ok_button->isEnabled());
            QCOMPARE(column(dialog, BatchDialog::NAME_COLUMN),
                     (QStringList{"Unit 0", "Unit 1", "Unit 2"}));
            // The column shows an ellipsis and the last 12 digits of the uuid, the part in which
            // these units differ.
            QCOMPARE(cell(dialog, 2, BatchDialog::UUID_COLUMN),
                     QStringLiteral("\u2026000000000002"));
            QCOMPARE(cell(dialog, 1, BatchDialog::CURRENT_COLUMN), QLatin1String(FACTORY_ADDRESS));
            QVERIFY(cell(dialog, 0, BatchDialog::STATE_COLUMN)
                        .startsWith(QStringLiteral("Please insert new IP address")));

            plan_fixed(dialog, QStringLiteral("198.18.0.50"));
            // Compared without waiting, because the addresses are worked out while the field is
            // typed in: .50 plus 0, 1 and 2. OK is polled below, as it also depends on the probe.
            QCOMPARE(column(dialog, BatchDialog::NEW_ADDRESS_COLUMN),
                     (QStringList{"198.18.0.50", "198.18.0.51", "198.18.0.52"}));
            QTRY_VERIFY(dialog.ok_button->isEnabled());
            QCOMPARE(dialog.ok_button->text(), QStringLiteral("Change 3 devices"));
            QCOMPARE(column(dialog, BatchDialog::STATE_COLUMN), (QStringList{"", "", ""}));

            // Return in a cell being edited ends the edit and sends nothing.
            edit_address(dialog, 1, QStringLiteral("198.18.0.60"));
            QVERIFY(exchange.started.empty());
            QVERIFY(!dialog.running());
            QCOMPARE(dialog.plan()[1].settings.ip, std::string("198.18.0.60"));
            // A new first address moves the others; the typed one stays.
            type_into(dialog.first_entry, QStringLiteral("198.18.0.70"));
            // The offset is the row's own index, not a count of the rows that follow the rule. Row
            // 2 gets .70 + 2 = .72 even though row 1 keeps its typed .60.
            QCOMPARE(column(dialog, BatchDialog::NEW_ADDRESS_COLUMN),
                     (QStringList{"198.18.0.70", "198.18.0.60", "198.18.0.72"}));
            // An emptied cell takes the rule's address again.
            edit_address(dialog, 1, QString());
            QCOMPARE(cell(dialog, 1, BatchDialog::NEW_ADDRESS_COLUMN),
                     QStringLiteral("198.18.0.71"));
            // Typing into a cell starts its edit too.
            dialog.table->setFocus();
            dialog.table->setCurrentCell(2, BatchDialog::NEW_ADDRESS_COLUMN);
            QTest::keyClick(dialog.table, '1');
            QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("98.18.0.90"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(cell(dialog, 2, BatchDialog::NEW_ADDRESS_COLUMN),
                         QStringLiteral("198.18.0.90"));
            // Other cells cannot be edited.
            for (int c : {BatchDialog::NAME_COLUMN, BatchDialog::UUID_COLUMN,
                          BatchDialog::CURRENT_COLUMN, BatchDialog::STATE_COLUMN})
                QVERIFY(!(dialog.table->item(0, c)->flags() & Qt::ItemIsEditable));

            QTRY_VERIFY(dialog.ok_button->isEnabled());
            // No cell editor is open now, so Return in the table reaches the dialog and sends.
            // Above, the same key in an open editor only closed the edit.
            QTest::keyClick(dialog.table, Qt::Key_Return);
            QCOMPARE(exchange.started.size(), std::size_t{1});
            const std::vector<ChangeTarget>& targets = exchange.started.front();
            QCOMPARE(targets.size(), std::size_t{3});
            for (std::size_t i = 0; i < 3; ++i) {
                QCOMPARE(targets[i].uuid, dialog.plan()[i].uuid);
                QCOMPARE(targets[i].current_address, std::optional<std::string>(FACTORY_ADDRESS));
                QCOMPARE(targets[i].current_location, dialog.plan()[i].current_location);
                QCOMPARE(targets[i].settings.password, std::string(PASSWORD));
                QCOMPARE(targets[i].settings.netmask, std::string("255.255.255.0"));
                // The gateway field was left empty, and an empty gateway is sent as 0.0.0.0.
                QCOMPARE(targets[i].settings.gateway, std::string("0.0.0.0"));
            }
            QCOMPARE(targets[2].settings.ip, std::string("198.18.0.90"));
            // The dialog stays to follow the change, its plan shut.
            QVERIFY(dialog.isVisible());
            QVERIFY(!dialog.first_entry->isEnabled() && !dialog.password_entry->isEnabled());
            // The table itself stays readable during the change. Its address cells lose their
            // editable flag, so the plan on screen cannot drift from what was sent.
            QVERIFY(!(dialog.table->item(0, BatchDialog::NEW_ADDRESS_COLUMN)->flags() &
                      Qt::ItemIsEditable));
        });
    }

    // Each check keeps OK shut and says why on the row it concerns.
    void eachCheckNamesItsRowAndKeepsOkShut_data() {
        // An edited_row of -1 means that no cell is typed over. The reasons hold the expected
        // state text of rows 0 to 2, with an empty string for a row that passes.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<int>("edited_row");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QStringList>("reasons");
        const QString outside = QStringLiteral(
            "Gateway Address is outside the subnet of the IP Address and Network Mask.");
        // The rule gives .50, .51 and .52, and typing .50 into row 2 makes it clash with row 0.
        // Both rows of the pair are marked, the untouched one too, and row 1 stays clear.
        QTest::newRow("given twice")
            << "198.18.0.50"
            << "" << 2 << "198.18.0.50"
            << QStringList{"given to another unit too", "", "given to another unit too"};
        // Starts at .19 so that row 1 falls on .20, the listed printer, and the reason gives the
        // printer's name.
        QTest::newRow("listed device")
            << "198.18.0.19"
            << "" << -1 << "" << QStringList{"", "already used by Printer", ""};
        // Starts at .29 so that row 1 falls on .30, which answers the probe but is not listed.
        // This reason can appear only after the probe has returned.
        QTest::newRow("host answers")
            << "198.18.0.29"
            << "" << -1 << "" << QStringList{"", "a host answers there", ""};
        QTest::newRow("broadcast and beyond")
            << "198.18.0.254"
            << "" << -1 << ""
            << QStringList{"", "IP Address can't be the broadcast address of its subnet.",
                           "IP Address can't be the network address of its subnet."};
        // The gateway belongs to the rule and not to one row, so a wrong one is reported on all
        // three rows.
        QTest::newRow("gateway outside")
            << "198.18.0.50"
            << "10.0.0.1" << -1 << "" << QStringList{outside, outside, outside};
        // 256 does not fit an octet. The typed text is kept and reported on its own row, and the
        // others keep their valid addresses from the rule.
        QTest::newRow("wrong format typed")
            << "198.18.0.50"
            << "" << 0 << "198.18.0.256" << QStringList{"IP Address format is incorrect.", "", ""};
    }
    void eachCheckNamesItsRowAndKeepsOkShut() {
        QFETCH(QString, first);
        QFETCH(QString, gateway);
        QFETCH(int, edited_row);
        QFETCH(QString, edited);
        QFETCH(QStringList, reasons);
        FakeNetwork net;
        FakeExchange exchange;
        BatchDialog dialog(QString(), units(3), net.network(), nullptr);
        exchange.attach(dialog);
        run_with(dialog, [&] {
            plan_fixed(dialog, first, gateway);
            if (edited_row >= 0) edit_address(dialog, edited_row, edited);
            // Waits until the status no longer speaks of looking for hosts, since the checks below
            // need the probe's result and the final status text.
            QTRY_VERIFY(settled(dialog));
            QTRY_COMPARE(column(dialog, BatchDialog::STATE_COLUMN), reasons);
            QVERIFY(!dialog.ok_button->isEnabled());
            QVERIFY(!net.on_ui_thread);
            // The status line must begin with the number of blocked rows, so it is counted from
            // the expected reasons: 2 for "given twice", 3 for "gateway outside".
            const int blocked = static_cast<int>(std::count_if(
                reasons.begin(), reasons.end(), [](auto& r) { return !r.isEmpty(); }));
            QVERIFY(dialog.status_label->text().startsWith(QString::number(blocked) +
                                                           QStringLiteral(" device")));
            // Return does not send past the checks either.
            QTest::keyClick(dialog.password_entry, Qt::Key_Return);
            QVERIFY(exchange.started.empty());
            QVERIFY(dialog.isVisible());
        });
    }

    // Nothing is sent here, so no exchange is attached. The plan is made valid first, which leaves
    // the password as the one thing that can shut OK afterwards.
    void aPasswordOverTwentyCharactersKeepsOkShut() {
        FakeNetwork net;
        BatchDialog dialog(QString(), units(2), net.network(), nullptr);
        run_with(dialog, [&] {
            plan_fixed(dialog, QStringLiteral("198.18.0.50"));
            QTRY_VERIFY(dialog.ok_button->isEnabled());
            QVERIFY(dialog.password_problem_label->isHidden());
            // Masked with stars, never shown.
            QCOMPARE(dialog.password_entry->displayText(), QString(7, QLatin1Char('*')));
            type_into(dialog.password_entry, QString(21, QLatin1Char('x')));
            QVERIFY(!dialog.ok_button->isEnabled());
            QVERIFY(dialog.password_problem_label->isVisible());
            QCOMPARE(dialog.password_problem_label->text(),
                     QStringLiteral("Password of this device can be 20 or less symbols long."));
            // 20 characters of two bytes each are within the bound.
            dialog.password_entry->setText(QString(20, QChar(0x00E9)));
            QVERIFY(dialog.ok_button->isEnabled());
            // Only four characters long, so the length bound cannot be what shuts OK here. The
            // line feed in the middle is the cause.
            dialog.password_entry->setText(QStringLiteral("pw\nX"));
            QVERIFY(!dialog.ok_button->isEnabled());
            QVERIFY(dialog.password_problem_label->text().startsWith(
                QStringLiteral("Password can't contain control characters")));
        });
    }

    void dhcpForAllShutsTheRuleAndSendsTheFillerValues() {
        FakeNetwork net;
        FakeExchange exchange;
        BatchDialog dialog(QString(), units(3), net.network(), nullptr);
        exchange.attach(dialog);
        run_with(dialog, [&] {
            type_into(dialog.password_entry, QString::fromLatin1(PASSWORD));
            // With this first address row 1 would be at .20, the printer, and would be blocked.
            // The empty state cells after the switch to DHCP show that the address checks no
            // longer apply.
            type_into(dialog.first_entry, QStringLiteral("198.18.0.19"));
            // Clicks near the corner, where the box is drawn. The middle of a wide checkbox may
            // lie outside the part that reacts to the mouse.
            QTest::mouseClick(dialog.dhcp_check, Qt::LeftButton, {}, QPoint(5, 5));
            QVERIFY(dialog.dhcp_check->isChecked());
            for (QLineEdit* e : {dialog.first_entry, dialog.mask_entry, dialog.gateway_entry})
                QVERIFY(!e->isEnabled());
            QCOMPARE(column(dialog, BatchDialog::NEW_ADDRESS_COLUMN),
                     (QStringList{"DHCP", "DHCP", "DHCP"}));
            QCOMPARE(column(dialog, BatchDialog::STATE_COLUMN), (QStringList{"", "", ""}));
            QVERIFY(!(dialog.table->item(1, BatchDialog::NEW_ADDRESS_COLUMN)->flags() &
                      Qt::ItemIsEditable));
            QTRY_VERIFY(dialog.ok_button->isEnabled());
            dialog.ok_button->click();
            QCOMPARE(exchange.started.size(), std::size_t{1});
            for (const ChangeTarget& target : exchange.started.front()) {
                QVERIFY(target.settings.dhcp);
                // The first address typed earlier must not be sent along with DHCP: the address
                // and mask fields carry the shared filler constants instead.
                QCOMPARE(target.settings.ip, std::string(DHCP_FILLER_IP));
                QCOMPARE(target.settings.netmask, std::string(DHCP_FILLER_NETMASK));
                QCOMPARE(target.settings.password, std::string(PASSWORD));
            }
        });
    }

    // An address this computer cannot reach afterwards is asked about once
    // for the batch; Cancel sends nothing.
    void unreachableAddressesAreAskedAboutOnce() {
        FakeNetwork net;
        FakeExchange exchange;
        BatchDialog dialog(QString(), units(3), net.network(), nullptr);
        exchange.attach(dialog);
        // One question adds two entries, the title and then the text, so a size of 2 means asked
        // once and 4 means asked twice.
        QStringList asked;
        bool answer = false;
        // Replaces the message box with a recorded answer. It returns the current value of answer,
        // which lets the script change its reply between two attempts.
        dialog.ask = [&](const QString& title, const QString& text) {
            asked << title << text;
            return answer;
        };
        run_with(dialog, [&] {
            plan_fixed(dialog, QStringLiteral("10.0.0.5"));
            type_into(dialog.mask_entry, QStringLiteral("255.0.0.0"));
            // Being out of reach does not block the plan. OK opens, and the question comes only
            // when the user sends.
            QTRY_VERIFY(dialog.ok_button->isEnabled());
            // Nothing is asked of the probe for addresses off this computer's subnets.
            for (const auto& addresses : net.asked) QVERIFY(addresses.empty());
            QTest::keyClick(dialog.password_entry, Qt::Key_Return);
            QCOMPARE(asked.size(), 2);
            QCOMPARE(asked[0], QStringLiteral("Device out of reach"));
            QCOMPARE(asked[1], QStringLiteral("3 devices will not be reachable from this computer "
                                              "afterwards: 10.0.0.5, 10.0.0.6, 10.0.0.7 are on "
                                              "none of its networks.\n\nSend the settings "
                                              "anyway?"));
            QVERIFY(exchange.started.empty());
            QVERIFY(!dialog.running());
            answer = true;
            // The refusal is not remembered: the same plan sent again asks again, and this time
            // the answer lets the exchange start.
            QTest::keyClick(dialog.password_entry, Qt::Key_Return);
            QCOMPARE(asked.size(), 4);
            QCOMPARE(exchange.started.size(), std::size_t{1});
        });
        // One address alone is asked about as the single change asks.
        BatchDialog one(QString(), units(1), net.network(), nullptr);
        asked.clear();
        answer = false;
        // The copied callback still refers to the local asked and answer, so both are reset above
        // before this second dialog uses them.
        one.ask = dialog.ask;
        run_with(one, [&] {
            plan_fixed(one, QStringLiteral("10.0.0.5"));
            QTRY_VERIFY(one.ok_button->isEnabled());
            QCOMPARE(one.ok_button->text(), QStringLiteral("Change 1 device"));
            one.ok_button->click();
            QCOMPARE(asked.size(), 2);
            // Compared with the shared text function and not with a literal, so the wording for
            // one unit stays tied to that function.
            QCOMPARE(asked[1], QString::fromStdString(texts::unreachable_warning("10.0.0.5")));
        });
    }

    void statesAndProgressFollowTheChangeAndCancelWaitsForItsEnd() {
        FakeNetwork net;
        FakeExchange exchange;
        BatchDialog dialog(QString(), units(3), net.network(), nullptr);
        exchange.attach(dialog);
        run_with(dialog, [&] {
            plan_fixed(dialog, QStringLiteral("198.18.0.50"));
            QTRY_VERIFY(dialog.ok_button->isEnabled());
            // Return in any of the plan's fields sends, not just in the password field.
            QTest::keyClick(dialog.first_entry, Qt::Key_Return);
            QVERIFY(dialog.running());
            QCOMPARE(column(dialog, BatchDialog::STATE_COLUMN),
                     (QStringList{"waiting", "waiting", "waiting"}));
            QVERIFY(dialog.progress_bar->isVisible());
            // The bar counts units that have reached an end, out of all units sent. A unit that is
            // only "sent" adds nothing, so after three sends and one confirmation the value is 1.
            QCOMPARE(dialog.progress_bar->maximum(), 3);
            QCOMPARE(dialog.progress_bar->value(), 0);
            QCOMPARE(dialog.status_label->text(), QStringLiteral("Changing 3 devices…"));
            QVERIFY(!dialog.ok_button->isEnabled());
            QCOMPARE(dialog.ok_button->text(), QStringLiteral("Change 3 devices"));
            for (std::size_t i = 0; i < 3; ++i) dialog.set_state(i, ChangeState::sent);
            dialog.set_state(1, ChangeState::confirmed);
            QCOMPARE(column(dialog, BatchDialog::STATE_COLUMN),
                     (QStringList{"sent", "confirmed", "sent"}));
            QCOMPARE(dialog.progress_bar->value(), 1);
            // A look that follows the confirmation ends nothing twice.
            dialog.set_state(1, ChangeState::found_at_new_address);
            QCOMPARE(cell(dialog, 1, BatchDialog::STATE_COLUMN),
                     QStringLiteral("found at the new address"));
            QCOMPARE(dialog.progress_bar->value(), 1);
            dialog.set_state(0, ChangeState::not_confirmed);
            // A failure is an end as well, so the bar moves on to 2 although just one unit has
            // changed.
            QCOMPARE(dialog.progress_bar->value(), 2);
            // Cancel (and Escape) stop what runs once, and wait for its end.
            QVERIFY(dialog.cancel_button->isEnabled());
            // The button, Escape and closing the window all lead to the same cancel. Three
            // requests must give one call of cancel(), and the dialog must stay open until
            // finished() reports how the units ended.
            dialog.cancel_button->click();
            QTest::keyClick(&dialog, Qt::Key_Escape);
            dialog.close();
            QCOMPARE(exchange.cancels, 1);
            QVERIFY(dialog.isVisible());
            QVERIFY(dialog.running());
            // Unit 2 had no end state of its own and gets one here as cancelled, which fills the
            // bar to 3.
            dialog.finished({outcome(dialog.plan()[0].uuid, ChangeState::not_confirmed),
                             outcome(dialog.plan()[1].uuid, ChangeState::found_at_new_address),
                             outcome(dialog.plan()[2].uuid, ChangeState::cancelled)});
            QCOMPARE(column(dialog, BatchDialog::STATE_COLUMN),
                     (QStringList{"not confirmed", "found at the new address", "cancelled"}));
            QCOMPARE(dialog.progress_bar->value(), 3);
            // A unit found at its new address counts as changed, although its last look replaced
            // the plain confirmation. The three units therefore fall into one changed, one
            // unconfirmed and one cancelled.
            QCOMPARE(dialog.status_label->text(),
                     QStringLiteral("1 of 3 changed; 1 did not confirm: a wrong password or a "
                                    "unit out of reach are the likely causes; 1 cancelled."));
            QVERIFY(!dialog.ok_button->isVisible());
            QVERIFY(dialog.retry_button->isVisible());
            QVERIFY(dialog.save_button->isVisible());
            QCOMPARE(dialog.cancel_button->text(), QStringLiteral("Close"));
            // The focused OK button would be gone, so the focus moves to the step most likely to
            // follow, and a keyboard user is not left without one.
            QCOMPARE(QApplication::focusWidget(), dialog.retry_button);
            // Now Close closes.
            dialog.cancel_button->click();
            QVERIFY(!dialog.isVisible());
            // Still 1: once the change has ended, the button only closes the dialog and does not
            // call cancel() again.
            QCOMPARE(exchange.cancels, 1);
        });
    }

    void summaryTexts_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("summary");
        // A batch without failures has its own sentence, and a batch of one drops the number
        // altogether. The "x of y" form appears as soon as one unit fails, even when none has
        // changed.
        QTest::newRow("all") << 6 << 0 << "All 6 devices changed.";
        QTest::newRow("one alone") << 1 << 0 << "The device changed.";
        QTest::newRow("five of six") << 6 << 1
                                     << "5 of 6 changed; 1 did not confirm: a wrong password or a "
                                        "unit out of reach are the likely causes.";
        QTest::newRow("none of two") << 2 << 2
                                     << "0 of 2 changed; 2 did not confirm: a wrong password or a "
                                        "unit out of reach are the likely causes.";
    }
    void summaryTexts() {
        QFETCH(int, count);
        QFETCH(int, failed);
        QFETCH(QString, summary);
        FakeNetwork net;
        FakeExchange exchange;
        BatchDialog dialog(QString(), units(count), net.network(), nullptr);
        exchange.attach(dialog);
        run_with(dialog, [&] {
            // DHCP makes the plan valid without a first address, and no password is typed: an
            // empty one does not keep OK shut.
            QTest::mouseClick(dialog.dhcp_check, Qt::LeftButton, {}, QPoint(5, 5));
            std::vector<ChangeState> ends(static_cast<std::size_t>(count), ChangeState::confirmed);
            // Marks the last units as failed, counting back from the end: with 6 units and 1
            // failure that is index 5.
            for (int i = 0; i < failed; ++i)
                ends[static_cast<std::size_t>(count - 1 - i)] = ChangeState::not_confirmed;
            send_and_end(dialog, exchange, ends);
            QCOMPARE(dialog.summary(), summary);
            QCOMPARE(dialog.status_label->text(), summary);
            QCOMPARE(dialog.retry_button->isVisible(), failed > 0);
        });
    }

    // The counted texts take each language's plural forms.
    void countedTextsInGerman() {
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/i18n/sondrik2_de.qm")));
        // Installed before the dialog is built, so that texts set in its constructor are
        // translated too. The translator belongs to the whole application and has to be removed at
        // the end, or later tests would compare English texts with German ones.
        QCoreApplication::installTranslator(&german);
        FakeNetwork net;
        FakeExchange exchange;
        BatchDialog dialog(QString(), units(6), net.network(), nullptr);
        exchange.attach(dialog);
        run_with(dialog, [&] {
            QTest::mouseClick(dialog.dhcp_check, Qt::LeftButton, {}, QPoint(5, 5));
            QTRY_COMPARE(dialog.ok_button->text(), QStringLiteral("6 Geräte ändern"));
            using enum ChangeState;
            // Three confirmed, two not confirmed and one cancelled give each number in the
            // sentence a different value, so a swapped count would show, and the plural and the
            // singular are both used.
            send_and_end(
                dialog, exchange,
                {confirmed, not_confirmed, confirmed, confirmed, not_confirmed, cancelled});
            QCOMPARE(dialog.summary(),
                     QStringLiteral("3 von 6 geändert; 2 haben nicht bestätigt: ein falsches "
                                    "Passwort oder ein nicht erreichbares Gerät sind die "
                                    "wahrscheinlichen Ursachen; 1 abgebrochen."));
        });
        QCoreApplication::removeTranslator(&german);
    }

    // The retry keeps the plan and sends the units that failed, with the
    // password corrected.
    void tryTheFailedAgainSendsOnlyThoseThatFailed() {
        FakeNetwork net;
        FakeExchange exchange;
        BatchDialog dialog(QString(), units(6), net.network(), nullptr);
        exchange.attach(dialog);
        run_with(dialog, [&] {
            plan_fixed(dialog, QStringLiteral("198.18.0.50"));
            // Row 4 gets an address outside the rule's run of .50 to .55, so its typed address can
            // be told from one the rule gives.
            edit_address(dialog, 4, QStringLiteral("198.18.0.80"));
            using enum ChangeState;
            send_and_end(
                dialog, exchange,
                {confirmed, confirmed, confirmed, found_at_new_address, not_confirmed, confirmed});
            QVERIFY(dialog.retry_button->isVisible());
            // The unit took its address without a word: it answers there
            // now, which does not stop its retry.
            {
                // The probe may be reading this set on its own thread, hence the lock. The braces
                // release it before the retry sets off new checks, which need it themselves.
                std::lock_guard<std::mutex> hold(net.lock);
                net.answering.insert("198.18.0.80");
            }
            dialog.retry_button->click();
            // The rows in play are indexes into the full plan. All six rows stay in the table, but
            // just this one can be edited and sent again.
            QCOMPARE(dialog.rows_in_play(), (std::vector<std::size_t>{4}));
            QVERIFY(dialog.ok_button->isVisible());
            QVERIFY(!dialog.retry_button->isVisible());
            QCOMPARE(QApplication::focusWidget(), dialog.password_entry);
            // The whole password, 7 characters, is selected, so typing the corrected one replaces
            // it.
            QCOMPARE(dialog.password_entry->selectedText().size(), 7);
            QCOMPARE(column(dialog, BatchDialog::STATE_COLUMN),
                     (QStringList{"confirmed", "confirmed", "confirmed", "found at the new address",
                                  "", "confirmed"}));
            // The changed units' addresses are theirs now: not given again.
            edit_address(dialog, 4, QStringLiteral("198.18.0.51"));
            QTRY_COMPARE(cell(dialog, 4, BatchDialog::STATE_COLUMN),
                         QStringLiteral("already used by Unit 1"));
            QVERIFY(!dialog.ok_button->isEnabled());
            // Drops the typed .51 so that row 4 follows the rule again. With an override still in
            // place, the new first address below would not move it.
            edit_address(dialog, 4, QString());
            // The rule changes only the failed unit's address.
            type_into(dialog.first_entry, QStringLiteral("198.18.0.150"));
            // The offset is still the index in the full plan: row 4 gets .150 + 4 = .154. The
            // finished rows keep the addresses they were given.
            QCOMPARE(column(dialog, BatchDialog::NEW_ADDRESS_COLUMN),
                     (QStringList{"198.18.0.50", "198.18.0.51", "198.18.0.52", "198.18.0.53",
                                  "198.18.0.154", "198.18.0.55"}));
            type_into(dialog.first_entry, QStringLiteral("198.18.0.50"));
            // Another host's answer still does.
            edit_address(dialog, 4, QStringLiteral("198.18.0.30"));
            QTRY_COMPARE(cell(dialog, 4, BatchDialog::STATE_COLUMN),
                         QStringLiteral("a host answers there"));
            edit_address(dialog, 4, QStringLiteral("198.18.0.80"));
            type_into(dialog.password_entry, QStringLiteral("right"));
            QTRY_VERIFY(dialog.ok_button->isEnabled());
            QCOMPARE(dialog.ok_button->text(), QStringLiteral("Change 1 device"));
            // One outcome, because one unit was sent. The five earlier results stay in the dialog
            // and are not reported again.
            send_and_end(dialog, exchange, {confirmed});
            const std::vector<ChangeTarget>& again = exchange.started.back();
            QCOMPARE(again.front().uuid, dialog.plan()[4].uuid);
            QCOMPARE(again.front().settings.ip, std::string("198.18.0.80"));
            QCOMPARE(again.front().settings.password, std::string("right"));
            // The summary and the report cover the whole batch and not the last round: five units
            // from the first round and one from the second make six.
            QCOMPARE(dialog.summary(), QStringLiteral("All 6 devices changed."));
            QVERIFY(!dialog.retry_button->isVisible());
            QCOMPARE(dialog.report().size(), std::size_t{6});
        });
    }

    void theReportIsSavedAsCsvOrJsonWithoutThePassword() {
        FakeNetwork net;
        FakeExchange exchange;
        BatchDialog dialog(QString(), units(2), net.network(), nullptr);
        exchange.attach(dialog);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QString path;
        // Takes the place of the file dialog. It returns the current value of path, and an empty
        // path means that the user cancelled.
        dialog.ask_report_path = [&] { return path; };
        run_with(dialog, [&] {
            plan_fixed(dialog, QStringLiteral("198.18.0.50"), QStringLiteral("198.18.0.1"));
            send_and_end(dialog, exchange, {ChangeState::confirmed, ChangeState::not_confirmed});
            const std::vector<ChangeReportEntry> report = dialog.report();
            QCOMPARE(report.size(), std::size_t{2});
            QCOMPARE(report[0].uuid, dialog.plan()[0].uuid);
            QCOMPARE(report[0].name, std::string("Unit 0"));
            QCOMPARE(report[0].old_address, std::string(FACTORY_ADDRESS));
            QCOMPARE(report[0].new_address, std::string("198.18.0.50"));
            QCOMPARE(report[0].netmask, std::string("255.255.255.0"));
            QCOMPARE(report[0].gateway, std::string("198.18.0.1"));
            QCOMPARE(report[0].result, std::string("confirmed"));
            QCOMPARE(report[1].result, std::string("not confirmed"));
            QVERIFY(!report[0].time.empty());
            // The file's extension chooses the format, whatever its case: "report.JSON" has to
            // hold JSON. The contents are compared byte for byte with the writer functions'
            // output.
            for (const auto& [name, expected] :
                 {std::pair{QStringLiteral("report.csv"), change_report_csv(report)},
                  std::pair{QStringLiteral("report.JSON"), change_report_json(report)}}) {
                path = folder.filePath(name);
                QVERIFY(dialog.save_button->isVisible());
                dialog.save_button->click();
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QByteArray written = file.readAll();
                QCOMPARE(written.toStdString(), expected);
                QVERIFY(!written.contains(PASSWORD));
            }
            // Cancelled in the file dialog: nothing written.
            path.clear();
            dialog.save_button->click();
            // Still two files, the CSV and the JSON one, so the cancelled save has created
            // nothing, not even an empty file.
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
            // Return on the focused button presses it, as Space does.
            path = folder.filePath(QStringLiteral("by-return.csv"));
            dialog.save_button->setFocus();
            // Elsewhere in the dialog Return means send. On a focused button it has to press that
            // button, so the file appears and the dialog stays open.
            QTest::keyClick(dialog.save_button, Qt::Key_Return);
            QVERIFY(QFile::exists(path));
            QVERIFY(dialog.isVisible());
        });
    }

    void leftOutUnitsAreNamedAboveTheTable() {
        FakeNetwork net;
        BatchDialog dialog(QString(), units(2), net.network(), nullptr);
        // The first name holds U+202E, which would make the text after it run from right to left.
        // The label is expected to show the character's code in brackets instead, so a device's
        // name cannot reorder the line.
        dialog.set_left_out({{QStringLiteral("Old\u202Eunit"),
                              QStringLiteral("Its firmware, 1.0, cannot take the change.")},
                             {QStringLiteral("Other"), QStringLiteral("It gives no UUID.")}});
        run_with(dialog, [&] {
            QVERIFY(dialog.left_out_label->isVisible());
            QCOMPARE(dialog.left_out_label->text(),
                     QStringLiteral("2 selected devices cannot join the batch:\n"
                                    "Old\u27E8U+202E\u27E9unit: Its firmware, 1.0, cannot take "
                                    "the change.\nOther: It gives no UUID."));
            // Tells the order on screen from the two geometries, which can be compared as long as
            // label and table share a parent widget.
            QVERIFY(dialog.left_out_label->geometry().bottom() < dialog.table->geometry().top());
        });
        BatchDialog all_in(QString(), units(2), net.network(), nullptr);
        run_with(all_in, [&] { QVERIFY(all_in.left_out_label->isHidden()); });
    }

    // Read by a screen reader and walked by keyboard: password, the rule,
    // the table, the buttons.
    void controlsAreNamedAndTabWalksThemInOrder() {
        FakeNetwork net;
        FakeExchange exchange;
        BatchDialog dialog(QString(), units(2), net.network(), nullptr);
        exchange.attach(dialog);
        run_with(dialog, [&] {
            plan_fixed(dialog, QStringLiteral("198.18.0.50"));
            // Tab skips disabled widgets, so the plan has to be valid and OK open before the walk,
            // or the button would be missing from it.
            QTRY_VERIFY(dialog.ok_button->isEnabled());
            dialog.password_entry->setFocus();
            QStringList walked;
            // Eight stops, noted before each Tab. The table appears once, so Tab leaves it and
            // does not move from cell to cell. The retry and save buttons are not among the stops
            // before a change has ended.
            for (int i = 0; i < 8; ++i) {
                walked << QApplication::focusWidget()->objectName();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            QCOMPARE(walked,
                     (QStringList{"password_entry", "dhcp_check", "first_entry", "mask_entry",
                                  "gateway_entry", "batch_table", "ok_button", "cancel_button"}));
            // Includes the widgets that are hidden at this point, such as the retry button and the
            // progress bar, since they need a name by the time they are shown.
            QList<QWidget*> controls{dialog.password_entry, dialog.password_problem_label,
                                     dialog.dhcp_check,     dialog.first_entry,
                                     dialog.mask_entry,     dialog.gateway_entry,
                                     dialog.left_out_label, dialog.table,
                                     dialog.progress_bar,   dialog.status_label,
                                     dialog.ok_button,      dialog.retry_button,
                                     dialog.save_button,    dialog.cancel_button};
            for (QWidget* w : controls) {
                QVERIFY(!w->objectName().isEmpty());
                QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(w);
                // The object name is printed on failure, as the loop would otherwise not tell
                // which control lacks its accessible name.
                QVERIFY2(reader && !reader->text(QAccessible::Name).isEmpty(),
                         qPrintable(w->objectName()));
            }
            // Every widget of the body, captions included.
            for (QWidget* w : dialog.findChild<QWidget*>(QStringLiteral("dialog_body"))
                                  ->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                QVERIFY2(!w->objectName().isEmpty() && !w->accessibleName().isEmpty(),
                         qPrintable(w->metaObject()->className()));
            // A caption is found by its object name, so renaming the widget breaks this lookup,
            // and the null result would be used without a check.
            QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("mask_caption"))->accessibleName(),
                     QStringLiteral("Network mask"));
            QCOMPARE(dialog.password_entry->accessibleName(), QStringLiteral("Password"));
            QCOMPARE(dialog.first_entry->accessibleName(), QStringLiteral("First address"));
            // The password is never what a screen reader reads out.
            QAccessibleInterface* reader =
                QAccessible::queryAccessibleInterface(dialog.password_entry);
            QVERIFY(!reader->text(QAccessible::Value).contains(QLatin1String(PASSWORD)));
        });
    }
};

// Supplies main() with a QApplication and runs the slots in the order they are declared. The moc
// output is included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestBatchDialog)
#include "test_batch_dialog.moc"
