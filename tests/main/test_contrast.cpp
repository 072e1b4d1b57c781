// Every text a user reads has at least 4.5 : 1 contrast against what it is
// drawn on, under the theme the test runs with (the default light palette,
// or Adwaita-Dark when QT_STYLE_OVERRIDE says so): measured on the pixels
// the widgets paint, as a screenshot shows them. With SONDRIK_SHOTS_DIR set,
// the shots are kept there.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QtTest>
#include <memory>

#include "dialogs/mipas_dialog.h"
#include "dialogs/prop_dialog.h"
#include "main/sondrik2.h"
#include "support/child_process.h"
#include "support/window_support.h"
#include "ui/contrast.h"

using namespace std::chrono_literals;
using sondrik::contrast_ratio;
using sondrik::Sondrik2;
using sondrik::TEXT_CONTRAST;
using sondrik::testing::device_table;
using sondrik::testing::listed_device;
using sondrik::testing::scaled;
using sondrik::testing::search_button;
using sondrik::testing::status_line;

namespace {

// The text's contrast in an area of a shot: the colour most of the area
// has is what the text is drawn on, and the pixel that differs most from
// it is the text's own colour (the core of a glyph).
double text_contrast(const QImage& image, const QRect& area) {
    // Counts each exact colour in the area. With black text on white, white is the most frequent,
    // the smoothed edges give greys in between, and black gives the highest ratio, 21 : 1, which
    // is the result.
    QMap<QRgb, int> counts;
    // Clipped because pixel() is not valid outside the image. An area wholly outside leaves no
    // colours, and the result is then 1.0, which fails the check.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // 1.0 is the ratio of a colour to itself, so an area where no text was drawn ends at this
    // value and is reported as unreadable.
    double best = 1.0;
    // One pixel is enough to set the result, so anything in the area that stands out more than the
    // text would be measured instead. Callers therefore cut away frames and cell edges.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast_ratio(QColor(it.key()), QColor(background)));
    return best;
}

// A shot of the widget, kept by the name of the theme and `name`.
QImage shot(QWidget* widget, const QString& name) {
    // grab() has the widget paint itself into a pixmap, so windows lying over it do not matter.
    const QImage image = widget->grab().toImage();
    // An unset variable counts as empty. With Adwaita-Dark the main window's shot is named
    // adwaita-dark-window, so runs under both themes keep separate files.
    const QString theme = qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")
                              ? QStringLiteral("light")
                              : qEnvironmentVariable("QT_STYLE_OVERRIDE").toLower();
    sondrik::testing::keep_shot(image, theme + QLatin1Char('-') + name);
    return image;
}

// The area of `child` in a shot of `top`; an entry's without its frame,
// which is no text.
QRect area_of(QWidget* top, QWidget* child) {
    // Both the mapping and the shot start at the top left corner of `top`; `child` has to be
    // inside it.
    QRect area(child->mapTo(top, QPoint(0, 0)), child->size());
    if (qobject_cast<QLineEdit*>(child) != nullptr) area.adjust(4, 4, -4, -4);
    return area;
}

}  // namespace

// One window serves all slots. Each slot brings a widget into the state to be measured, takes one
// shot and measures areas of that shot, so the texts compared belong to the same moment. The slots
// put focus and filter back for those that follow.
class TestContrast : public QObject {
    Q_OBJECT

    std::unique_ptr<Sondrik2> _app;

    // The ratio is logged before the check, so passing texts show their margin too. A failure
    // returns only from this function, and the caller goes on to measure the remaining texts.
    void expect_readable(const QImage& image, const QRect& area, const char* what) {
        const double contrast = text_contrast(image, area);
        qInfo("%s: %.2f : 1", what, contrast);
        QVERIFY2(contrast >= TEXT_CONTRAST,
                 qPrintable(QStringLiteral("%1 reads at %2 : 1").arg(what).arg(contrast)));
    }

  private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        _app = std::make_unique<Sondrik2>();
        _app->window()->resize(640, 420);
        _app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->window()));
        qInfo("style: %s", qPrintable(QApplication::style()->name()));
        // A search of the lab (nothing answers), then rows of each kind.
        _app->start_thread_search();
        // The rows are added only after the search has ended, so it cannot change them or the
        // status line during the shots.
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(20s).count()));
        _app->devices().insert(listed_device("Office Access Point", "198.18.1.10", true));
        _app->devices().insert(listed_device("Print Station", "198.18.1.14", false));
        _app->devices().insert(listed_device("Gateway-9", "198.18.1.12", false, false));
        _app->devices().insert(sondrik::ListedDevice::legacy("198.18.1.16"));
        // Three and not four: the legacy entry is listed but does not count as an SSDP row.
        QTRY_COMPARE(device_table(*_app)->model->ssdp_row_count(), 3);
    }

    void cleanupTestCase() {
        _app->shutdown();
        _app.reset();
    }

    void mainWindowTexts() {
        QWidget* root = _app->window();
        auto* view = device_table(*_app)->frame;
        view->setFocus();
        view->selectRow(1);
        // A selection may be drawn in other colours while its view lacks the focus, so the focus
        // is waited for before the shot.
        QTRY_VERIFY(view->hasFocus());
        QTest::qWait(100);
        const QImage image = shot(root, QStringLiteral("window"));
        expect_readable(image, area_of(root, status_line(*_app)), "status line");
        expect_readable(image, area_of(root, search_button(*_app)), "Search button");
        // visualRect() counts from the viewport, the shot from the window's corner; this is the
        // distance between the two.
        const QPoint origin = view->viewport()->mapTo(root, QPoint(0, 0));
        // Two pixels are taken off each side, which keeps the cell's border out of the
        // measurement.
        auto cell = [&](int row, int column) {
            return view->visualRect(device_table(*_app)->model->index(row, column))
                .translated(origin)
                .adjusted(2, 2, -2, -2);
        };
        expect_readable(image, cell(1, 0), "selected row's name");
        expect_readable(image, cell(1, 2), "selected row's link");
        expect_readable(image, cell(2, 0), "a row's name");
        expect_readable(image, cell(2, 2), "a row's link");
        // Row 3 is the device listed without a link, so its address is drawn as ordinary text.
        expect_readable(image, cell(3, 2), "a row's plain address");
        expect_readable(image, cell(0, 0), "the header row");

        // The ring round a focused row button, against the row it sits on:
        // 3 : 1 at least, as a focus indicator needs.
        view->setCurrentIndex(device_table(*_app)->model->index(2, 0));
        // Right moves the focus from the row into its first button, as a keyboard user would; the
        // name check below makes sure it landed there.
        QTest::keyClick(view, Qt::Key_Right);
        auto* button = qobject_cast<QWidget*>(QApplication::focusWidget());
        QVERIFY(button && button->objectName() == QLatin1String("information_button"));
        QTest::qWait(100);
        const QImage focused = shot(root, QStringLiteral("focused-button"));
        const QRect ring = area_of(root, button);
        const QColor row =
            device_table(*_app)->model->index(2, 0).data(Qt::BackgroundRole).value<QColor>();
        double best = 1.0;
        // Reads a single line of pixels just under the button's top edge, leaving out two at each
        // end for the corners, and keeps the strongest contrast. It is compared with the row's
        // colour from the model, not with the most frequent pixel, which could be the button's own
        // face.
        for (int x = ring.left() + 2; x < ring.right() - 2; ++x)
            best = std::max(best, contrast_ratio(QColor(focused.pixel(x, ring.top() + 1)), row));
        qInfo("focus ring: %.2f : 1", best);
        QVERIFY2(best >= sondrik::CONTROL_CONTRAST, qPrintable(QString::number(best)));
        // Takes the focus off the button again before the filter is opened.
        view->setFocus();

        device_table(*_app)->show_filter();
        QTest::keyClicks(device_table(*_app)->filter_line, QStringLiteral("Off"));
        const QImage filtered = shot(root, QStringLiteral("filter"));
        expect_readable(filtered, area_of(root, device_table(*_app)->filter_line), "filter text");
        // Emptying the entry brings up its placeholder, which has a colour of its own and needs
        // its own shot.
        device_table(*_app)->filter_line->clear();
        const QImage empty = shot(root, QStringLiteral("filter-placeholder"));
        expect_readable(empty, area_of(root, device_table(*_app)->filter_line),
                        "filter placeholder");
        // Closed so that the next slot finds all rows in the table again.
        device_table(*_app)->hide_filter();
    }

    void menus() {
        // The caller owns the menu that row_menu() returns.
        std::unique_ptr<QMenu> menu(device_table(*_app)->row_menu(1));
        // popup() returns at once, where exec() would wait for a choice and leave no chance to
        // take the shot.
        menu->popup(_app->window()->mapToGlobal(QPoint(40, 80)));
        QTRY_VERIFY(menu->isVisible());
        const QImage image = shot(menu.get(), QStringLiteral("row-menu"));
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions) {
            // Separators have no text, and contrast rules exempt entries that are disabled.
            if (action->isSeparator() || !action->isEnabled()) continue;
            // The entry's rectangle is in the menu's own coordinates, which are those of the shot.
            expect_readable(image, menu->actionGeometry(action), qPrintable(action->text()));
        }
        menu->hide();
    }

    void settingsDialog() {
        sondrik::MIPASDialog dialog(
            sondrik::SettingsFlow::exchange_title(), QStringLiteral("Office Access Point"),
            QStringLiteral("5d3f0000-0000-4000-8000-000000000010"), _app->window());
        dialog.set_addresses(QStringLiteral("198.18.1.10"), QStringLiteral("198.18.1.1"));
        // Queued before run(), which blocks: the zero timer fires as soon as the dialog's event
        // loop turns. reject() at the end lets run() return.
        QTimer::singleShot(0, &dialog, [&] {
            QTRY_VERIFY(dialog.isActiveWindow());
            dialog.ip_entry->setFocus();
            // Only address and password are typed. Mask and gateway stay empty, so that their
            // example texts are what gets measured.
            QTest::keyClicks(dialog.ip_entry, QStringLiteral("198.18.1.20"));
            dialog.password_entry->setFocus();
            QTest::keyClicks(dialog.password_entry, QStringLiteral("secret"));
            QTest::qWait(100);
            const QImage image = shot(&dialog, QStringLiteral("settings-dialog"));
            expect_readable(image, area_of(&dialog, dialog.ip_entry), "typed address");
            expect_readable(image, area_of(&dialog, dialog.mask_entry), "mask example");
            expect_readable(image, area_of(&dialog, dialog.gateway_entry), "gateway example");
            expect_readable(image, area_of(&dialog, dialog.password_entry), "typed password");
            // Labels with empty text are passed over: their area would be of one colour and fail
            // at 1 : 1.
            for (QLabel* label : dialog.findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    expect_readable(image, area_of(&dialog, label), qPrintable(label->text()));
            dialog.reject();
        });
        dialog.run();
    }

    void informationDialogAndBoxes() {
        // Made up here, so the dialog can be measured without a device that answers.
        sondrik::Properties properties;
        properties.set("friendlyName", "Office Access Point");
        properties.set("manufacturer", "Sim Devices");
        properties.set("presentationURL", "/index.html");
        sondrik::PropDialog dialog(QStringLiteral("Office Access Point"), properties,
                                   QStringLiteral("http://198.18.1.10/index.html"), _app->window());
        QTimer::singleShot(0, &dialog, [&] {
            QTRY_VERIFY(dialog.isActiveWindow());
            const QImage image = shot(&dialog, QStringLiteral("information-dialog"));
            for (QLabel* label : dialog.findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    expect_readable(image, area_of(&dialog, label), qPrintable(label->text()));
            dialog.reject();
        });
        dialog.run();

        QMessageBox box(QMessageBox::Critical, sondrik::SettingsFlow::exchange_title(),
                        QStringLiteral("Error. Something went wrong."), QMessageBox::Ok,
                        _app->window());
        // Shown without exec(), so the code below runs straight on and needs no timer, unlike for
        // the two dialogs.
        box.show();
        box.activateWindow();
        // Waits for activation because a style may draw the default button differently in an
        // inactive window.
        QVERIFY(QTest::qWaitForWindowActive(&box));
        const QImage image = shot(&box, QStringLiteral("message-box"));
        // The box's icon is a label too, but one without text, so it is left out.
        for (QLabel* label : box.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                expect_readable(image, area_of(&box, label), "message box text");
        for (QPushButton* button : box.findChildren<QPushButton*>())
            expect_readable(image, area_of(&box, button), "message box button");
        box.close();
    }
};

QTEST_MAIN(TestContrast)
#include "test_contrast.moc"
