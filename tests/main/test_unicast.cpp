// The window's search by address in the routed lab: a unit beyond the
// router is missed by a plain search, whose status line says where nothing
// answered; "Search other networks…" takes its range (refusing what it
// cannot read) and remembers it; the next search lists the unit with
// "unicast" in its adapter column, its settings button disabled with the
// reason and its information dialog saying how it was found, while a unit
// on the host's own network keeps its button.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <string>

#include "dialogs/unicast_dialog.h"
#include "main/sondrik2.h"
#include "support/child_process.h"
#include "support/window_support.h"
#include "table/button_settings.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::testing::ChildProcess;
using sondrik::testing::device_table;
using sondrik::testing::lab;
using sondrik::testing::scaled;
using sondrik::testing::search_button;
using sondrik::testing::status_line;

class TestUnicast : public QObject {
    Q_OBJECT

  private slots:
    // The units start before the first search needs them. The settings are cleared before the
    // window is built, so nothing left by an earlier run can shape the first search.
    void initTestCase() {
        _far = sondrik::testing::start_devsim(lab("LAB_FAR_NS"),
                                              {"ip=198.18.9.10,model=XQ7-AX,fw=4.7.9"});
        _near = sondrik::testing::start_devsim(lab("LAB_DEV1_NS"),
                                               {"ip=198.18.1.10,model=XQ7-AX,fw=4.7.9"});
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        _app = std::make_unique<Sondrik2>();
        _app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->window()));
    }

    void cleanupTestCase() {
        // QtTest calls this slot even when initTestCase failed, possibly before the window was
        // made.
        if (!_app) return;
        _app->shutdown();
        // The wait keeps the event loop running while the workers finish, and the window is
        // destroyed only once none is alive.
        QTRY_VERIFY_WITH_TIMEOUT(_app->workers().alive() == 0,
                                 static_cast<int>(scaled(10s).count()));
        _app.reset();
    }

    void aPlainSearchMissesTheFarUnitAndNamesTheSilentAdapter() {
        search();
        QTRY_VERIFY(listed("198.18.1.10"));
        // The near unit was awaited first, so the far one's absence is read from a list that
        // answers have already reached.
        QVERIFY(!listed("198.18.9.10"));
        // Nothing runs on the second network: its adapter heard nothing.
        QTRY_VERIFY2(status().contains(QStringLiteral("No answer came on eth1: multicast may be "
                                                      "filtered on that network.")),
                     qPrintable(status()));
        QVERIFY2(!status().contains(QStringLiteral("eth0")), qPrintable(status()));
    }

    void theDialogTakesWhatItCanReadAndRemembersIt() {
        bool refused = false;
        // run() holds this function until the dialog closes, so the clicks are queued beforehand
        // and fire inside the dialog's own event loop. The outcome is carried out in a local and
        // checked after run() returns.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<sondrik::UnicastDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("unicast_entry"));
            auto* add = dialog->findChild<QPushButton*>(QStringLiteral("unicast_add"));
            auto* error = dialog->findChild<QLabel*>(QStringLiteral("unicast_error"));
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("unicast_list"));
            // A /21 spans 2^11 = 2048 addresses and must be refused; the /24 entered next spans
            // 256 and is taken.
            entry->setText(QStringLiteral("198.18.8.0/21"));
            QTest::mouseClick(add, Qt::LeftButton);
            // A refusal shows the limit, adds nothing to the list and leaves the typed text in
            // place to be corrected.
            refused = error->isVisible() && error->text().contains(QStringLiteral("1024")) &&
                      list->count() == 0 && entry->text() == QStringLiteral("198.18.8.0/21");
            entry->setText(QStringLiteral("198.18.9.0/24"));
            QTest::mouseClick(add, Qt::LeftButton);
            QCOMPARE(list->count(), 1);
            // Typed but not added: OK takes it too.
            entry->setText(QStringLiteral("http://198.18.9.10/description.xml"));
            QTest::mouseClick(dialog->ok_button, Qt::LeftButton);
        });
        sondrik::UnicastDialog dialog(_app->window());
        dialog.run();
        QVERIFY(refused);
        QVERIFY(dialog.saved());
        // The texts come back as typed and in order: the added range first, then the URL that OK
        // picked up.
        QCOMPARE(sondrik::saved_unicast_texts(),
                 QStringList({QStringLiteral("198.18.9.0/24"),
                              QStringLiteral("http://198.18.9.10/description.xml")}));
    }

    void theNextSearchListsTheFarUnitWithoutItsSettingsChange() {
        search();
        // Rows are looked up only after both units are listed, since row_of gives a position that
        // holds for that moment only.
        QTRY_VERIFY_WITH_TIMEOUT(listed("198.18.9.10") && listed("198.18.1.10"),
                                 static_cast<int>(scaled(10s).count()));
        auto* table = device_table(*_app);
        const int far = row_of("198.18.9.10");
        const int near = row_of("198.18.1.10");
        QCOMPARE(
            table->model->index(far, sondrik::SondrikTableModel::ADAPTER_COLUMN).data().toString(),
            QStringLiteral("unicast 198.18.1.1"));
        QCOMPARE(
            table->model->index(near, sondrik::SondrikTableModel::ADAPTER_COLUMN).data().toString(),
            QStringLiteral("eth0 198.18.1.1"));
        // The buttons are widgets set on table cells, and buttons_at gives null for a cell that
        // has none, so they are brought up to date first.
        table->sync_buttons();
        auto* far_buttons = buttons_at(far);
        auto* near_buttons = buttons_at(near);
        QVERIFY(far_buttons && far_buttons->settings_button);
        QVERIFY(!far_buttons->settings_button->isEnabled());
        QCOMPARE(far_buttons->settings_button->toolTip(),
                 sondrik::ButtonSettings::settings_beyond_reach_tooltip());
        QVERIFY(far_buttons->settings_button->accessibleDescription().contains(
            QStringLiteral("asking its address directly")));
        QVERIFY(near_buttons && near_buttons->settings_button &&
                near_buttons->settings_button->isEnabled());

        // The information dialog says how the far unit was found, and only
        // its.
        QCOMPARE(found_by(far_buttons),
                 QStringLiteral("asking its address directly (unicast), beyond multicast's reach"));
        QCOMPARE(found_by(near_buttons), QString());

        // Selected together for one exchange, the far unit is refused, why said.
        table->frame->selectionModel()->clearSelection();
        // Select adds to the selection, so the second row joins the first instead of replacing it.
        for (const int row : {far, near})
            table->frame->selectionModel()->select(
                table->frame->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The two selected rows are split between the lists: one unit is taken, and the other is
        // refused with its reason.
        const auto [units, refused] = table->selected_units();
        QCOMPARE(units.size(), std::size_t{1});
        QCOMPARE(units[0].address, std::string("198.18.1.10"));
        QCOMPARE(refused.size(), std::size_t{1});
        QCOMPARE(refused[0].address, std::string("198.18.9.10"));
        QVERIFY2(refused[0].reason.contains(QStringLiteral("asking its address directly")),
                 qPrintable(refused[0].reason));
    }

  private:
    // Takes the button's being enabled again as the end of the search. Callers still poll for the
    // units they expect.
    void search() {
        QTest::mouseClick(search_button(*_app), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(15s).count()));
    }
    bool listed(const std::string& address) const { return _app->devices().lists_address(address); }
    // Gives the row whose device has this host address, skipping rows without a device, or -1 when
    // none matches.
    int row_of(const std::string& address) const {
        auto* model = device_table(*_app)->model;
        for (int row = 0; row < model->rowCount(); ++row)
            if (const auto device = model->device_at(row); device && device->record.host == address)
                return row;
        return -1;
    }
    sondrik::ButtonSettings* buttons_at(int row) const {
        auto* table = device_table(*_app);
        return qobject_cast<sondrik::ButtonSettings*>(table->frame->indexWidget(
            table->frame->model()->index(row, sondrik::SondrikTableModel::BUTTONS_COLUMN)));
    }
    QString status() const { return status_line(*_app)->text(); }
    // The information dialog's "Found by" value for the row's device; empty
    // without one.
    QString found_by(sondrik::ButtonSettings* buttons) {
        QString value;
        bool seen = false;
        // Queued before the click, because the click does not return until the dialog is closed.
        // The timer fires inside the dialog's loop, reads the label and closes it.
        QTimer::singleShot(0, this, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            seen = dialog != nullptr && dialog->objectName() == QStringLiteral("prop_dialog");
            if (dialog == nullptr) return;
            if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("found_by")))
                value = label->text();
            dialog->close();
        });
        QTest::mouseClick(buttons->info_button, Qt::LeftButton);
        // An empty value also means a dialog without the label, so the warning marks the case
        // where no dialog came.
        if (!seen) qWarning("no information dialog came");
        return value;
    }

    // Members are destroyed in reverse order, so a window still present goes before the simulated
    // units.
    std::unique_ptr<ChildProcess> _far;
    std::unique_ptr<ChildProcess> _near;
    std::unique_ptr<Sondrik2> _app;
};

QTEST_MAIN(TestUnicast)
#include "test_unicast.moc"
