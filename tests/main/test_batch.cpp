// A box of six of the maker's units at their factory address (one namespace
// each), given their own addresses in one batch from the window: the units
// take the settings as real ones do (they move and announce themselves from
// the new address), one of them holds another password until it is tried
// again; then a plan that the checks refuse sends nothing.
#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/batch_dialog.h"
#include "main/sondrik2.h"
#include "support/child_process.h"
#include "support/window_support.h"

using namespace std::chrono_literals;
using sondrik::BatchDialog;
using sondrik::DeviceIdentity;
using sondrik::Sondrik2;
using sondrik::SondrikTableModel;
using sondrik::testing::ChildProcess;
using sondrik::testing::device_table;
using sondrik::testing::devsim_command;
using sondrik::testing::lab;
using sondrik::testing::scaled;
using sondrik::testing::search_button;

namespace {

// All six units answer here until the batch moves them, so the tests tell them apart by UUID and
// not by address.
const std::string TWIN_IP = "198.18.1.64";
// One digit short of a full UUID: initTestCase appends i + 1, so the units end in b0a1 to b0a6. A
// tenth unit would make the last group too long.
const std::string TWIN_UUID_START = "5d3f0000-0000-4000-8000-00000006b0a";
// Goes into a comma-separated option string in initTestCase, so it must not hold a comma itself.
const std::string PASSWORD = "pw;1";
// The sixth unit's, which the first try does not know.
const std::string OTHER_PASSWORD = "other";
// A listed device of the lab, and a host that answers without being listed.
const std::string PRINTER_IP = "198.18.1.10";
const std::string HOST_IP = "198.18.1.250";

// Splits at any run of white space, so doubled blanks give no empty words and an empty text gives
// an empty list.
std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Qt's waits take plain int milliseconds, hence the narrowing after the scaling.
int ms(std::chrono::milliseconds wait) {
    return static_cast<int>(scaled(wait).count());
}

// Acts on the next modal dialog once it is active, from inside its own
// event loop.
void when_modal(QObject* context, std::function<void(QWidget*)> act) {
    // Polling is needed because the call that opens the dialog does not return while the dialog
    // runs; the caller therefore arms this first. As a child of the context, the timer goes with
    // it if no dialog ever shows.
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
        // An active window is required because type_into sets the keyboard focus, which a widget
        // only gets in the active window.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isActiveWindow()) {
            // Stopped before acting: the script waits in nested event loops, where a running timer
            // would fire again and start the script a second time. The timer is still emitting its
            // signal here, so it is deleted later, not at once.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(20);
}

// Key events make the entry emit its editing signals as for a user; setText would not emit
// textEdited. Whatever was filled in before is selected and deleted first.
void type_into(QLineEdit* entry, const std::string& text) {
    entry->setFocus();
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Delete);
    QTest::keyClicks(entry, QString::fromStdString(text));
}

// Closes the dialog when the script ends, a failed check included: the test
// goes on instead of waiting for it.
struct CloseAtEnd {
    // Null when the modal widget is no QDialog; the destructor then does nothing.
    QDialog* dialog;
    ~CloseAtEnd() {
        // A failed QVERIFY returns from the script's lambda, and this destructor runs on that way
        // out too. Without it the dialog's event loop would keep the test function from going on.
        if (dialog && dialog->isVisible()) dialog->done(QDialog::Rejected);
    }
};

// Goes by the start of the status text alone, so it is also true before a probe has begun. The
// scripts pair it with a second condition, such as an enabled OK button or a filled state cell.
bool settled(const BatchDialog& dialog) {
    return !dialog.status_label->text().startsWith(QStringLiteral("Looking for hosts"));
}

}  // namespace

// The slots run in the order they stand and share one window and one set of simulators. The first
// finds the six units and moves them; the second relies on them still being listed, whatever their
// addresses are by then.
class TestBatch : public QObject {
    Q_OBJECT

    struct Twin {
        // The key for every lookup in the model, since the address is shared at first and changes
        // later.
        std::string uuid;
        std::unique_ptr<ChildProcess> sim;
    };
    // Filled once in initTestCase and not resized afterwards, which keeps the pointers handed to
    // select() valid. The last entry is the unit with the other password.
    std::vector<Twin> _twins;
    std::unique_ptr<ChildProcess> _printer;
    std::unique_ptr<Sondrik2> _app;
    // Holds the saved report and is removed with its contents when the test object goes.
    QTemporaryDir _folder;

    SondrikTableModel* model() const { return device_table(*_app)->model; }
    // An unlisted unit gives an empty string. Row 0 counts as not found too, because the units'
    // rows start below it.
    QString address_of(const Twin& twin) const {
        const int row = model()->row_of({DeviceIdentity::Kind::uuid, twin.uuid});
        return row > 0 ? model()->index(row, SondrikTableModel::ADDRESS_COLUMN).data().toString()
                       : QString();
    }
    // Being a set, it holds one entry while six units share an address and six once each has its
    // own. An unlisted unit adds an empty string, so comparing with the wanted set fails then as
    // well.
    std::set<QString> unit_addresses() const {
        std::set<QString> addresses;
        for (const Twin& twin : _twins) addresses.insert(address_of(twin));
        return addresses;
    }
    // Waits for the button three times: free of an earlier search, disabled once this one has
    // begun, enabled when it has ended. Without the middle wait the last could pass before the
    // search had started.
    void search() {
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(), ms(15s));
        QTest::mouseClick(search_button(*_app), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!search_button(*_app)->isEnabled(), ms(2s));
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(), ms(20s));
    }
    // Selects the rows of these units, as Ctrl+click would.
    void select(const std::vector<const Twin*>& twins) {
        QItemSelectionModel* selection = device_table(*_app)->frame->selectionModel();
        selection->clearSelection();
        for (const Twin* twin : twins) {
            const int row = model()->row_of({DeviceIdentity::Kind::uuid, twin->uuid});
            QVERIFY(row > 0);
            // Select adds to what is already selected; ClearAndSelect would leave only the last
            // unit.
            selection->select(model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Each unit's row, for a failure's message.
    QString listed() const {
        QStringList rows;
        for (const Twin& twin : _twins) {
            const int row = model()->row_of({DeviceIdentity::Kind::uuid, twin.uuid});
            // The last four characters, such as b0a3, are enough to tell the units apart.
            rows << QStringLiteral("%1: row %2 at %3, %4")
                        .arg(QString::fromStdString(twin.uuid.substr(twin.uuid.size() - 4)))
                        .arg(row)
                        .arg(address_of(twin))
                        .arg(row > 0 ? model()->index(row, 0).data(Qt::ToolTipRole).toString()
                                     : QString());
        }
        // The device list's own entries follow the table's rows, so the message shows whether a
        // wrong address sits in the list or only in the table.
        for (const auto& device : _app->devices().section(sondrik::DeviceSection::ssdp))
            rows << QStringLiteral("list: %1 at %2")
                        .arg(QString::fromStdString(device->record.uuid))
                        .arg(QString::fromStdString(device->record.host));
        return rows.join(QLatin1Char('\n'));
    }
    // Counts over all units the output lines that begin with "mipas"; rfind from position 0 can
    // only match at the start. The figure means something only as a difference between two calls.
    std::size_t mipas_lines() const {
        std::size_t count = 0;
        for (const Twin& twin : _twins)
            for (const std::string& line : twin.sim->lines()) count += line.rfind("mipas", 0) == 0;
        return count;
    }

  private slots:
    void initTestCase() {
        const std::vector<std::string> nses = split(lab("LAB_TWIN_NSES"));
        // The loop gives the other password to index 5, so with fewer than six namespaces no unit
        // would refuse the first try.
        QCOMPARE(nses.size(), std::size_t{6});
        for (std::size_t i = 0; i < nses.size(); ++i) {
            const std::string uuid = TWIN_UUID_START + std::to_string(i + 1);
            const std::string password = i == 5 ? OTHER_PASSWORD : PASSWORD;
            // Only UUID and password differ between the units; name, model, firmware and address
            // are the same, as in a box of new ones.
            _twins.push_back({uuid, std::make_unique<ChildProcess>(devsim_command(
                                        nses[i], {"ip=" + TWIN_IP + ",model=XQ7-AX,fw=4.7.9,uuid=" +
                                                  uuid + ",password=" + password +
                                                  ",friendly=IP Camera,confirm=answer,apply=1"}))});
        }
        _printer = std::make_unique<ChildProcess>(
            devsim_command(lab("LAB_DEV1_NS"), {"ip=" + PRINTER_IP + ",friendly=Printer"}));
        QVERIFY(_printer->wait_for("ready", scaled(10s)));
        // All simulators are started before any is waited for, so their start-up times overlap.
        // The window comes after them, so that a search finds them answering.
        for (Twin& twin : _twins) QVERIFY(twin.sim->wait_for("ready", scaled(10s)));

        // Test mode comes first, so that clear() empties the test's settings and not the user's
        // own. Both precede the window, which thus starts without stored settings.
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        _app = std::make_unique<Sondrik2>();
        _app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->window()));
        QVERIFY(_folder.isValid());
    }

    void cleanupTestCase() {
        // The order matters: the workers are told to stop, then waited for, and only then is the
        // object they belong to destroyed.
        _app->shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(_app->workers().alive() == 0, ms(10s));
        _app.reset();
    }

    void oneBatchGivesTheBoxItsAddressesAndTriesTheFailedAgain() {
        search();
        QTRY_VERIFY_WITH_TIMEOUT(model()->maker_row_count() == 6, ms(10s));
        // One address in the set proves two things: all six are listed, and none has moved yet.
        QCOMPARE(unit_addresses(), std::set<QString>{QString::fromStdString(TWIN_IP)});

        // "Select the units at one address" from one of them.
        const int first_row = model()->row_of({DeviceIdentity::Kind::uuid, _twins[0].uuid});
        device_table(*_app)->select_units_at(first_row);
        QCOMPARE(device_table(*_app)->selected_units().first.size(), std::size_t{6});

        const QString report_path = _folder.filePath(QStringLiteral("report.csv"));
        QString first_summary, second_summary;
        std::vector<sondrik::ChangeReportEntry> report;
        std::map<std::string, std::string> planned;  // UUID -> new address
        // Set as the script's last step. A check that fails inside the lambda returns only from
        // the lambda, so the test function needs this to know that the script got through.
        bool ended = false;
        when_modal(this, [&](QWidget* shown) {
            auto* dialog = qobject_cast<BatchDialog*>(shown);
            // Made before the type is checked and from the widget itself, so a dialog of another
            // kind is closed as well.
            const CloseAtEnd close{qobject_cast<QDialog*>(shown)};
            QVERIFY(dialog);
            QCOMPARE(dialog->table->rowCount(), 6);
            QCOMPARE(dialog->mask_entry->text(), QStringLiteral("255.255.255.0"));
            type_into(dialog->password_entry, PASSWORD);
            // Only the first address is typed; the dialog counts on from it for the other rows,
            // which gives 101 to 106.
            type_into(dialog->first_entry, "198.18.1.101");
            QTRY_VERIFY_WITH_TIMEOUT(settled(*dialog) && dialog->ok_button->isEnabled(), ms(10s));
            // Kept by UUID, so the later checks do not depend on the order of the dialog's rows.
            for (const sondrik::PlannedChange& change : dialog->plan())
                planned[change.uuid] = change.settings.ip;
            QTest::mouseClick(dialog->ok_button, Qt::LeftButton);
            QVERIFY(dialog->running());
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->running(), ms(20s));
            // Read now, because the second try gives a summary of its own.
            first_summary = dialog->summary();

            // The sixth with its own password.
            QVERIFY(dialog->retry_button->isEnabled());
            QTest::mouseClick(dialog->retry_button, Qt::LeftButton);
            // The five units that changed are out of the second try, so the other password goes to
            // the sixth alone.
            QCOMPARE(dialog->rows_in_play().size(), std::size_t{1});
            type_into(dialog->password_entry, OTHER_PASSWORD);
            QTRY_VERIFY_WITH_TIMEOUT(settled(*dialog) && dialog->ok_button->isEnabled(), ms(10s));
            QTest::mouseClick(dialog->ok_button, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->running(), ms(20s));
            second_summary = dialog->summary();
            report = dialog->report();
            // Answers in place of a file chooser, which would wait for a user.
            dialog->ask_report_path = [&] { return report_path; };
            QTest::mouseClick(dialog->save_button, Qt::LeftButton);
            ended = true;
        });
        // Returns only once the dialog has closed, with the script run in between; that is why the
        // script was armed before.
        device_table(*_app)->batch_action->trigger();
        QVERIFY(ended);

        QVERIFY2(first_summary.startsWith(QStringLiteral("5 of 6 changed; 1 did not confirm")),
                 qPrintable(first_summary));
        QVERIFY2(!second_summary.isEmpty(), qPrintable(second_summary));
        // Six entries after seven attempts: the retry replaces the sixth unit's first result and
        // adds no line.
        QCOMPARE(report.size(), std::size_t{6});
        for (const sondrik::ChangeReportEntry& entry : report) {
            // Either the unit answered, or it was seen at its new address; both prove the change.
            QVERIFY2(entry.result == "confirmed" || entry.result == "found at the new address",
                     entry.result.c_str());
            QCOMPARE(entry.old_address, TWIN_IP);
            // For a UUID that was never planned, operator[] yields an empty string, so a stray
            // entry with an address fails here.
            QCOMPARE(entry.new_address, planned[entry.uuid]);
        }

        // The list follows each unit to its new address.
        std::set<QString> wanted;
        for (int i = 101; i <= 106; ++i) wanted.insert(QStringLiteral("198.18.1.%1").arg(i));
        // qWaitFor in place of a QTRY macro leaves room to print the rows before the test fails.
        if (!QTest::qWaitFor([&] { return unit_addresses() == wanted; }, ms(15s))) {
            for (const QString& line : listed().split(QLatin1Char('\n')))
                qInfo("%s", qPrintable(line.left(160)));
            QFAIL("the rows did not follow every unit to its new address");
        }
        // Equal sets do not show which unit has which address; this does, unit by unit.
        for (const Twin& twin : _twins)
            QCOMPARE(address_of(twin), QString::fromStdString(planned[twin.uuid]));
        // A seventh row would mean that a unit is still listed at its old address too.
        QCOMPARE(model()->maker_row_count(), 6);

        // The report as saved: a header and one line per unit, no password.
        QFile file(report_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Skipping empty parts drops the piece after a final line break, which leaves 1 header + 6
        // units = 7.
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 7);
        for (const Twin& twin : _twins)
            QVERIFY2(text.contains(QString::fromStdString(twin.uuid)), qPrintable(text));
        QVERIFY(!text.contains(QString::fromStdString(PASSWORD)));
        // Searches the whole file, so a heading or result text containing "other", even inside
        // "another", would fail here.
        QVERIFY(!text.contains(QString::fromStdString(OTHER_PASSWORD)));
    }

    void aPlanTheChecksRefuseSendsNothing() {
        // The rows come from the slot before; run alone, this one is skipped.
        if (model()->maker_row_count() != 6) QSKIP("the units were not listed");
        search();
        QTRY_VERIFY_WITH_TIMEOUT(model()->maker_row_count() == 6, ms(10s));
        std::vector<const Twin*> all;
        for (const Twin& twin : _twins) all.push_back(&twin);
        select(all);
        // Takes in what the units still had to print about the first batch, so that it is not
        // counted against this plan.
        for (Twin& twin : _twins) twin.sim->drain(200ms);
        const std::size_t mipas_before = mipas_lines();

        bool checked = false;
        when_modal(this, [&](QWidget* shown) {
            auto* dialog = qobject_cast<BatchDialog*>(shown);
            const CloseAtEnd close{qobject_cast<QDialog*>(shown)};
            QVERIFY(dialog);
            type_into(dialog->password_entry, PASSWORD);
            type_into(dialog->first_entry, "198.18.1.120");
            // Row 1 the same as row 0, row 2 the printer's, row 3 a host's.
            const std::string wanted[] = {"198.18.1.120", "198.18.1.120", PRINTER_IP, HOST_IP};
            // Starts at 1 because row 0 already has its address from the entry above; the array's
            // first element only keeps the indexes equal to the rows.
            for (int row = 1; row < 4; ++row) {
                QTableWidgetItem* item = dialog->table->item(row, BatchDialog::NEW_ADDRESS_COLUMN);
                item->setText(QString::fromStdString(wanted[row]));
            }
            // The probe asks once the typing has paused.
            QTRY_VERIFY_WITH_TIMEOUT(
                !dialog->table->item(3, BatchDialog::STATE_COLUMN)->text().isEmpty(), ms(10s));
            QTRY_VERIFY_WITH_TIMEOUT(settled(*dialog), ms(10s));
            // Row 0 needs a reason as well: row 1 repeats its address, and a duplicate is marked
            // on both rows.
            for (int row = 0; row < 4; ++row) {
                const QString reason = dialog->table->item(row, BatchDialog::STATE_COLUMN)->text();
                QVERIFY2(!reason.isEmpty(), qPrintable(QStringLiteral("row %1").arg(row)));
            }
            QVERIFY(dialog->table->item(3, BatchDialog::STATE_COLUMN)
                        ->text()
                        .contains(QStringLiteral("host")));
            QVERIFY(!dialog->ok_button->isEnabled());
            // Return does not send either.
            QTest::keyClick(dialog->password_entry, Qt::Key_Return);
            QVERIFY(!dialog->running());
            checked = true;
        });
        device_table(*_app)->batch_action->trigger();
        QVERIFY(checked);
        // Nothing sent leaves nothing to wait for, so a fixed pause and another drain give a
        // wrongly sent change time to show up in the count.
        QTest::qWait(500);
        for (Twin& twin : _twins) twin.sim->drain(200ms);
        QCOMPARE(mipas_lines(), mipas_before);
    }
};

QTEST_MAIN(TestBatch)
#include "test_batch.moc"
