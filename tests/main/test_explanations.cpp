// What the window says of itself on a computer with nothing to search (the
// lab's host with loopback alone): a first hint at Search, why the list is
// empty, how many rows a filter shows, and why a row has no web page.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

#include "main/sondrik2.h"
#include "support/child_process.h"
#include "support/window_support.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::testing::device_table;
using sondrik::testing::listed_device;
using sondrik::testing::scaled;
using sondrik::testing::search_button;
using sondrik::testing::status_line;

class TestExplanations : public QObject {
    Q_OBJECT

    std::unique_ptr<Sondrik2> _app;

    void keep_shot(const QString& name) {
        sondrik::testing::keep_shot(_app->window()->grab().toImage(), name);
    }

  private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        _app = std::make_unique<Sondrik2>();
        _app->window()->resize(640, 360);
        _app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->window()));
    }

    void cleanupTestCase() {
        _app->shutdown();
        _app.reset();
    }

    void aFirstHintThenWhyNothingWasSearched() {
        QVERIFY(status_line(*_app)->text().contains(
            QStringLiteral("Press Search or F5 to find the devices on your networks.")));
        keep_shot(QStringLiteral("first-start"));
        _app->start_thread_search();
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(10s).count()));
        const QString status = status_line(*_app)->text();
        QVERIFY2(!status.contains(QStringLiteral("Press Search")), qPrintable(status));
        QVERIFY2(status.contains(QStringLiteral(
                     "No network adapter could be searched: lo 127.0.0.1 (loopback address).")),
                 qPrintable(status));
        keep_shot(QStringLiteral("nothing-searched"));
    }

    void aFilterSaysHowManyRowsItShows() {
        _app->devices().insert(listed_device("Camera", "198.18.1.10", false));
        _app->devices().insert(listed_device("Gateway-9", "198.18.1.12", false, false));
        QTRY_COMPARE(device_table(*_app)->model->ssdp_row_count(), 2);
        device_table(*_app)->show_filter();
        QTest::keyClicks(device_table(*_app)->filter_line, QStringLiteral("gate"));
        QTRY_VERIFY2(status_line(*_app)->text().contains(QStringLiteral("1 of 2 shown.")),
                     qPrintable(status_line(*_app)->text()));
        keep_shot(QStringLiteral("filtered"));
        // A row whose description could not be fetched says so, and offers no
        // web page to open.
        auto* model = device_table(*_app)->model;
        const QString note =
            model->index(1, 0).data(sondrik::SondrikTableModel::NoteRole).toString();
        QVERIFY2(note.contains(QStringLiteral("could not be fetched")), qPrintable(note));
        QVERIFY(model->index(1, 0).data(Qt::ToolTipRole).toString().contains(note));
        std::unique_ptr<QMenu> menu(device_table(*_app)->row_menu(1));
        QVERIFY(!menu->actions().constFirst()->isEnabled());
        device_table(*_app)->hide_filter();
        QTRY_VERIFY(!status_line(*_app)->text().contains(QStringLiteral("shown.")));
    }
};

QTEST_MAIN(TestExplanations)
#include "test_explanations.moc"
