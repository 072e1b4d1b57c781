// The window's adapters in a lab of two (eth0 198.18.1.1 and eth1
// 198.18.2.1), a device behind each: the adapter column names where each
// device was found, and an adapter the user leaves out is not searched.
#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <memory>
#include <string>

#include "main/sondrik2.h"
#include "support/child_process.h"
#include "support/window_support.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::SondrikTableModel;
using sondrik::testing::ChildProcess;
using sondrik::testing::device_table;
using sondrik::testing::devsim_command;
using sondrik::testing::lab;
using sondrik::testing::scaled;
using sondrik::testing::search_button;
using sondrik::testing::status_line;

namespace {

QAction* entry_named(const QMenu& menu, const QString& start) {
    for (QAction* action : menu.actions())
        if (action->text().startsWith(start)) return action;
    return nullptr;
}

// How many lines the simulator printed from `from` on that start with `prefix`.
int lines_from(const std::vector<std::string>& lines, std::size_t from, const std::string& prefix) {
    int found = 0;
    // Passing the number of lines already printed as the start leaves out what earlier searches
    // caused.
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) ++found;
    return found;
}

}  // namespace

// Qt Test runs the private slots in the order declared, and they share one window and two
// simulators. The second test opens the menu of a row that the first one's search found, so the
// order matters. The plain private functions below are helpers and are not run as tests.
class TestAdapters : public QObject {
    Q_OBJECT

  private slots:
    // Both simulators must report ready before the window exists, so that the first search finds
    // devices able to answer.
    void initTestCase() {
        _first = std::make_unique<ChildProcess>(
            devsim_command(lab("LAB_DEV1_NS"), {"ip=198.18.1.10,legacy=1"}));
        _second = std::make_unique<ChildProcess>(
            devsim_command(lab("LAB_DEV2_NS"), {"ip=198.18.2.10,legacy=1"}));
        QVERIFY(_first->wait_for("ready", scaled(10s)));
        QVERIFY(_second->wait_for("ready", scaled(10s)));
        QStandardPaths::setTestModeEnabled(true);
        // Cleared before the window is built: the tests expect the Adapter column to be off and no
        // adapter left out at first, which settings kept from an earlier run could upset.
        QSettings().clear();
        _app = std::make_unique<Sondrik2>();
        _app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->window()));
    }

    void cleanupTestCase() {
        // When initTestCase fails, Qt Test still calls this slot, possibly before there is a
        // window.
        if (!_app) return;
        _app->shutdown();
        // The wait keeps the event loop turning while the workers end; the window is destroyed
        // only once none is alive.
        QTRY_VERIFY_WITH_TIMEOUT(_app->workers().alive() == 0,
                                 static_cast<int>(scaled(10s).count()));
        _app.reset();
    }

    void theAdapterColumnNamesWhereEachDeviceWasFound() {
        search();
        // Device rows begin at 1 and row_of gives -1 for an absent one, so above 0 means listed.
        QTRY_VERIFY(row_of("198.18.1.10") > 0 && row_of("198.18.2.10") > 0);
        QTRY_COMPARE(model()->legacy_row_count(), 2);
        // Offered beside the other optional columns, and remembered.
        sondrik::SondrikTable* table = device_table(*_app);
        {
            std::unique_ptr<QMenu> menu(table->columns_menu());
            QAction* column = entry_named(*menu, QStringLiteral("Adapter"));
            QVERIFY(column && column->isCheckable() && !column->isChecked());
            column->trigger();
        }
        QCOMPARE(table->shown_columns(), QStringList{"adapter"});
        // Hiding the column this way does not touch what the menu entry saved: restore_columns has
        // to bring it back from there.
        table->set_shown_columns({});
        _app->restore_columns();
        QCOMPARE(table->shown_columns(), QStringList{"adapter"});

        // SSDP rows, legacy rows, and a device heard only by its NOTIFY
        // after the search, whose adapter is where the routes lead.
        ChildProcess late(devsim_command(
            lab("LAB_DEV2_NS"),
            {"ip=198.18.2.11,model=XQ7-AX,fw=4.7.9,uuid=5d3f0000-0000-4000-8000-00000000bb11"}));
        QVERIFY(late.wait_for("ready", scaled(10s)));
        late.write_line("notify alive 198.18.2.11");
        QTRY_VERIFY_WITH_TIMEOUT(row_of("198.18.2.11") > 0, static_cast<int>(scaled(10s).count()));
        // Taken only after the late device has its row, since that row moves the ones below it.
        // The two legacy rows come last, eth0's device before eth1's.
        const int last = model()->rowCount() - 1;
        const struct {
            int row;
            const char* adapter;
        } cases[] = {{row_of("198.18.1.10"), "eth0 198.18.1.1"},
                     {row_of("198.18.2.10"), "eth1 198.18.2.1"},
                     {row_of("198.18.2.11"), "eth1 198.18.2.1"},
                     {last - 1, "eth0 198.18.1.1"},
                     {last, "eth1 198.18.2.1"}};
        // The accessible table: name, link, actions, adapter.
        QAccessibleTableInterface* grid =
            QAccessible::queryAccessibleInterface(table->frame)->tableInterface();
        QCOMPARE(grid->columnDescription(3), QStringLiteral("Adapter"));
        for (const auto& c : cases) {
            const QModelIndex cell = model()->index(c.row, SondrikTableModel::ADAPTER_COLUMN);
            QCOMPARE(cell.data().toString(), QString::fromLatin1(c.adapter));
            // The accessible table is addressed by the device's index, not by the row in the
            // model, so the row has to be converted first.
            const int accessible_row = model()->device_index(c.row);
            QCOMPARE(grid->cellAt(accessible_row, 3)->text(QAccessible::Name),
                     QString::fromLatin1(c.adapter));
        }
        table->set_shown_columns({});
    }

    void anAdapterLeftOutIsNotSearchedAndTheStatusLineSaysSo() {
        // An empty list stands for every adapter. Once one is left out, the list names those still
        // searched, while the saved setting names those left out: here "eth0" against "eth1".
        QCOMPARE(_app->chosen_adapters(), std::vector<std::string>{});
        // In the header rows' menu (and each row's): every adapter, with
        // its address, searched at first.
        {
            std::unique_ptr<QMenu> menu(device_table(*_app)->columns_menu());
            auto* adapters = menu->findChild<QMenu*>(QStringLiteral("adapters_submenu"));
            QVERIFY(adapters);
            QAction* eth0 = entry_named(*adapters, QStringLiteral("eth0 (198.18.1.1)"));
            QAction* eth1 = entry_named(*adapters, QStringLiteral("eth1 (198.18.2.1)"));
            QVERIFY(eth0 && eth1 && eth0->isChecked() && eth1->isChecked());
            QVERIFY(eth0->isEnabled() && eth1->isEnabled());
            // The entry is checked, so triggering it takes eth1 out of the search.
            eth1->trigger();
        }
        QCOMPARE(_app->chosen_adapters(), std::vector<std::string>{"eth0"});
        QCOMPARE(QSettings().value(QStringLiteral("search/left_out_adapters")).toStringList(),
                 QStringList{"eth1"});
        const QString note =
            QStringLiteral("Adapter left out of the search: eth1 (1 of 2 searched).");
        QVERIFY2(status().contains(note), qPrintable(status()));
        {
            // The last adapter searched cannot be left out as well.
            std::unique_ptr<QMenu> menu(device_table(*_app)->row_menu(row_of("198.18.1.10")));
            auto* adapters = menu->findChild<QMenu*>(QStringLiteral("adapters_submenu"));
            QVERIFY(adapters);
            QAction* eth0 = entry_named(*adapters, QStringLiteral("eth0"));
            QAction* eth1 = entry_named(*adapters, QStringLiteral("eth1"));
            // Still checked but disabled, because unchecking it would leave nothing to search;
            // eth1 stays enabled so that it can be chosen again.
            QVERIFY(eth0 && eth0->isChecked() && !eth0->isEnabled());
            QVERIFY(eth1 && !eth1->isChecked() && eth1->isEnabled());
        }

        // The number of lines printed so far marks where this search begins. Without it the
        // requests of the first test's search would be counted as well.
        const std::size_t first_from = _first->drain(200ms).size();
        const std::size_t second_from = _second->drain(200ms).size();
        search();
        QTRY_VERIFY(row_of("198.18.1.10") > 0);
        QTRY_COMPARE(model()->legacy_row_count(), 1);
        _first->drain(500ms);
        // Half a second is given for late output, since the checks below are about lines that must
        // not come.
        const auto& second = _second->drain(500ms);
        // Nothing reached the adapter left out: no search, no legacy request.
        QCOMPARE(lines_from(second, second_from, "search "), 0);
        QCOMPARE(lines_from(second, second_from, "legacy-request "), 0);
        // The same prefixes do turn up on the adapter that was searched, which shows that the
        // zeros above are not just a search that never ran.
        QVERIFY(lines_from(_first->lines(), first_from, "search ") > 0);
        QVERIFY(lines_from(_first->lines(), first_from, "legacy-request ") > 0);
        QCOMPARE(row_of("198.18.2.10"), -1);
        // Stays false when the address is missing from the report too, so the address left out
        // must be listed with its reason, not dropped.
        bool reported = false;
        for (const sondrik::AdapterReport& adapter : _app->last_search().adapters())
            for (const sondrik::AddressReport& address : adapter.addresses)
                if (address.address == "198.18.2.1")
                    reported =
                        !address.searched && address.skipped == sondrik::SkipReason::not_chosen;
        QVERIFY(reported);
        QVERIFY2(status().contains(note), qPrintable(status()));

        // Chosen again: every adapter is searched, and the line says no more.
        {
            std::unique_ptr<QMenu> menu(device_table(*_app)->columns_menu());
            auto* adapters = menu->findChild<QMenu*>(QStringLiteral("adapters_submenu"));
            // The menu is built anew and eth1 is unchecked in it, so the trigger puts the adapter
            // back.
            entry_named(*adapters, QStringLiteral("eth1"))->trigger();
        }
        QCOMPARE(_app->chosen_adapters(), std::vector<std::string>{});
        QVERIFY2(!status().contains(QStringLiteral("left out")), qPrintable(status()));
    }

  private:
    // The button being enabled again is taken as the end of the search. Callers still poll for the
    // rows they expect.
    void search() {
        QTest::mouseClick(search_button(*_app), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(15s).count()));
    }
    SondrikTableModel* model() const { return device_table(*_app)->model; }
    // Looks through the SSDP rows only, from 1 to their count, so a device listed just as a legacy
    // row gives -1. Rows without a device are passed over.
    int row_of(const std::string& address) const {
        for (int row = 1; row <= model()->ssdp_row_count(); ++row)
            if (const auto device = model()->device_at(row); device && device->address() == address)
                return row;
        return -1;
    }
    QString status() const { return status_line(*_app)->text(); }

    // Declared before the window, so the simulators are destroyed after it.
    std::unique_ptr<ChildProcess> _first;
    std::unique_ptr<ChildProcess> _second;
    std::unique_ptr<Sondrik2> _app;
};

// The Q_OBJECT class is defined in this source file, so its generated code has to be included here
// as well.
QTEST_MAIN(TestAdapters)
#include "test_adapters.moc"
