// The device table: its grid through the model (which cell sits where, with
// which tag, colour and text), the row buttons, and wheel scrolling, offscreen.
#include <QApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <memory>

#include "main/ui_dispatch.h"
#include "table/button_settings.h"
#include "table/sondrik_table.h"

using namespace sondrik;

namespace {

const QColor EVEN(EVEN_ROW_COLOR);
const QColor WHITE("white");

// Grid row contents in short: "name/tag/colour" or "" for an empty grid row.
QStringList grid_summary(const SondrikTableModel& model) {
    QStringList out;
    for (const auto& row : model.grid()) {
        if (!row) {
            out << QString();
            continue;
        }
        const Cell& c = row->cells[0];
        out << QStringLiteral("%1/%2/%3").arg(c.text, c.tag, c.background.name());
    }
    return out;
}

}  // namespace

class TestTable : public QObject {
    Q_OBJECT

private slots:
    void init() {
        _window = std::make_unique<QWidget>();
        _window->resize(580, 400);
        auto* layout = new QGridLayout(_window.get());
        _settings_calls.clear();
        _info_calls.clear();
        _links.clear();
        _table = new SondrikTable(
            layout, 0, 0, 300, _ui,
            [this](const QString& tag, const QString& link) { _links << tag + " " + link; },
            [this](const QString& name, const std::string& uuid, const QString& link) {
                _settings_calls << name + "|" + QString::fromStdString(uuid) + "|" + link;
            },
            [this](const Properties& props, const QString& link) {
                _info_calls << QString::number(props.entries().size()) + "|" + link;
            });
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup() { _window.reset(); }

    void insertionOrderGivesSortedStripedSections() {
        // B, legacy 10.0.0.7, A, legacy 10.0.0.10, as admission and the legacy search call.
        ssdp("B", "http://b/", "10.0.1.2");
        old("10.0.0.7");
        ssdp("A", "http://a/", "10.0.1.1");
        old("10.0.0.10");
        const QStringList expected{
            "SSDP Devices/header/#ced0d0",
            "A/local/#ffffff",
            "B/local/#eaefef",
            "",
            "",
            "/blank/#ffffff",
            "/blank/#ffffff",
            "Legacy Protocol Devices/header_add/#ced0d0",
            "10.0.0.10/old_local/#ffffff",
            "10.0.0.7/old_local/#eaefef",
        };
        QCOMPARE(grid_summary(*_table->model), expected);
        QCOMPARE(_table->model->last_row, 3);
        QCOMPARE(_table->model->legacy_header_row, 7);
        QCOMPARE(_table->model->legacy_last_row, 11);
        // Empty grid rows are not shown.
        QCOMPARE(_table->model->rowCount(), 8);

        // Every cell of a row carries the row's tag and colour; links carry their text.
        const GridRow& b = *_table->model->grid()[2];
        for (const Cell& cell : b.cells) {
            QCOMPARE(cell.tag, QStringLiteral("local"));
            QCOMPARE(cell.background, EVEN);
        }
        QCOMPARE(b.cells[2].link, QStringLiteral("http://b/"));
        const GridRow& header = *_table->model->grid()[7];
        QCOMPARE(header.cells[4].tag, QStringLiteral("blank"));
        QVERIFY(header.cells[1].line && header.cells[3].line);
    }

    void duplicatesAreDroppedByAddressAndByNameAndLink() {
        ssdp("Dev", "http://x/", "10.0.0.1");
        ssdp("Other name", "http://y/", "10.0.0.1");  // same address
        ssdp("Dev", "http://x/", "10.0.0.2");          // same name and link
        ssdp("Third", "http://z/", "10.0.0.2");        // address recorded by the drop above
        QCOMPARE(_table->model->rowCount(), 2);
        QCOMPARE(_table->model->last_row, 2);
        old("10.0.0.9");
        old("10.0.0.9");
        QCOMPARE(_table->model->legacy_dict.size(), std::size_t(1));
        // A device answering both protocols is listed in both sections.
        old("10.0.0.1");
        QCOMPARE(_table->model->rowCount(), 2 + 3 + 2);
    }

    void droppedDuplicateStillMovesTheLegacyBlock() {
        ssdp("Dev", "http://x/", "10.0.0.1");
        old("10.0.0.9");
        const int header_before = _table->model->legacy_header_row;
        const int shown_before = _table->model->rowCount();
        ssdp("Dev again", "http://x2/", "10.0.0.1");
        QCOMPARE(_table->model->legacy_header_row, header_before + 1);
        QCOMPARE(_table->model->rowCount(), shown_before);
        QCOMPARE(_table->model->grid()[_table->model->legacy_header_row + 1]->cells[0].background,
                 WHITE);
    }

    void keysCompareAsOneTextByCharacterCode() {
        ssdp("Dev", "http://1/", "10.0.0.1");
        ssdp("Dev1", "http://2/", "10.0.0.2");
        ssdp("dev", "http://3/", "10.0.0.3");
        ssdp("Dev10", "http://4/", "10.0.0.4");
        QStringList names;
        for (int r = 1; r < _table->model->last_row; ++r)
            names << _table->model->grid()[static_cast<std::size_t>(r)]->cells[0].text;
        // "Dev10h..." < "Dev1h..." < "Devh..." < "devh...".
        QCOMPARE(names, (QStringList{"Dev10", "Dev1", "Dev", "dev"}));
    }

    void clearingKeepsTheHeaderAndTheNextLegacyRowBuildsAFreshBlock() {
        ssdp("A", "http://a/", "10.0.0.1");
        old("10.0.0.7");
        _table->delete_all_rows();
        QCOMPARE(grid_summary(*_table->model), QStringList{"SSDP Devices/header/#ced0d0"});
        QCOMPARE(_table->model->last_row, 1);
        QCOMPARE(_table->model->legacy_header_row, 0);
        QVERIFY(_table->model->ip_dict_whole.empty());
        old("10.0.0.7");
        QCOMPARE(_table->model->legacy_header_row, 4);
        QCOMPARE(grid_summary(*_table->model).at(5), QStringLiteral("10.0.0.7/old_local/#ffffff"));
    }

    void cellsLookAsTheirTagsSay() {
        ssdp("Local", "http://l/", "10.0.0.1");
        ssdp("Plain", "10.0.0.2", "10.0.0.2", std::nullopt, "not_local");
        auto* model = _table->model;
        const QModelIndex local_name = model->index(1, 0), local_link = model->index(1, 2);
        const QModelIndex plain_name = model->index(2, 0), plain_link = model->index(2, 2);
        QVERIFY(local_name.data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(local_link.data(Qt::FontRole).value<QFont>().underline());
        QCOMPARE(local_link.data(Qt::ForegroundRole).value<QColor>(), QColor("blue"));
        QVERIFY(local_link.data(SondrikTableModel::PointerRole).toBool());
        QVERIFY(!plain_name.data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!plain_link.data(Qt::FontRole).value<QFont>().underline());
        QCOMPARE(plain_link.data(Qt::ForegroundRole).value<QColor>(), QColor("black"));
        QVERIFY(!plain_link.data(SondrikTableModel::PointerRole).toBool());

        // A click on a link hands its tag and link to the callback.
        QTest::mouseClick(_table->frame->viewport(), Qt::LeftButton, {},
                          _table->frame->visualRect(plain_link).center());
        QTest::mouseClick(_table->frame->viewport(), Qt::LeftButton, {},
                          _table->frame->visualRect(local_link).center());
        QCOMPARE(_links, (QStringList{"not_local 10.0.0.2", "local http://l/"}));
    }

    void rowButtonsFollowTheDeviceKind() {
        ssdp("Foreign", "http://f/", "10.0.0.1", std::nullopt);
        ssdp("Ours", "http://o/", "10.0.0.2", std::string("uuid-1"));
        ssdp("Old firmware", "http://p/", "10.0.0.3", std::string());
        auto* foreign = buttons_at(1);
        QVERIFY(foreign && !foreign->settings_button);
        QCOMPARE(foreign->info_button->toolTip(), QStringLiteral("Device information"));
        QCOMPARE(foreign->info_button->accessibleName(), QStringLiteral("Device information"));

        // Rows sort as "Foreign", "Old firmware", "Ours".
        auto* old_fw = buttons_at(2);
        QVERIFY(old_fw && old_fw->settings_button);
        QVERIFY(!old_fw->settings_button->isEnabled());
        QCOMPARE(old_fw->settings_button->cursor().shape(), Qt::WhatsThisCursor);
        QCOMPARE(old_fw->settings_button->toolTip(),
                 QStringLiteral("Change network settings...\n\nChange of the network settings in "
                                "this firmware version is unavailable"));
        QCOMPARE(old_fw->settings_button->accessibleName(),
                 QStringLiteral("Change network settings..."));

        auto* ours = buttons_at(3);
        QVERIFY(ours->settings_button->isEnabled());
        QCOMPARE(ours->settings_button->toolTip(), QStringLiteral("Change network settings..."));
        QCOMPARE(ours->settings_button->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!ours->settings_button->icon().isNull());

        ours->settings_button->click();
        ours->info_button->click();
        old_fw->settings_button->click();  // disabled: nothing
        QCOMPARE(_settings_calls, QStringList{"Ours|uuid-1|http://o/"});
        QCOMPARE(_info_calls, QStringList{"0|http://o/"});
    }

    void buttonsTakeTheNewStripeWhenTheirRowMovesAndLightUpUnderTheMouse() {
        ssdp("B", "http://b/", "10.0.0.2", std::string("u"));
        auto* b = buttons_at(1);
        QCOMPARE(b->info_button->bg_default, WHITE);
        ssdp("A", "http://a/", "10.0.0.1");
        QCOMPARE(buttons_at(2), b);
        QCOMPARE(b->info_button->bg_default, EVEN);
        QCOMPARE(b->settings_button->palette().color(QPalette::Window), EVEN);
        // The stripe runs under the whole cell.
        QTRY_VERIFY(_table->frame->updatesEnabled());
        QCOMPARE(b->grab().toImage().pixelColor(b->width() - 2, b->height() / 2), EVEN);
        QCOMPARE(b->geometry(), _table->frame->visualRect(_table->model->index(2, 4)));

        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(b->settings_button, &enter);
        QCOMPARE(b->settings_button->palette().color(QPalette::Window), QColor(ACTIVE_COLOR));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(b->settings_button, &leave);
        QCOMPARE(b->settings_button->palette().color(QPalette::Window), EVEN);
    }

    void disabledSettingsButtonDoesNotLightUp() {
        ssdp("Old", "http://o/", "10.0.0.2", std::string());
        auto* old_fw = buttons_at(1);
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(old_fw->settings_button, &enter);
        QCOMPARE(old_fw->settings_button->palette().color(QPalette::Window), WHITE);
    }

    void onlyRowsNearTheViewHoldButtonWidgets() {
        for (int i = 0; i < 300; ++i)
            ssdp(QStringLiteral("Device %1").arg(i, 3, 10, QLatin1Char('0')), "http://d/",
                 "10.0.1." + std::to_string(i));
        QTRY_VERIFY(buttons_at(1) != nullptr);
        QVERIFY(buttons_at(300) == nullptr);
        const int widgets = _table->frame->viewport()->findChildren<ButtonSettings*>().size();
        QVERIFY2(widgets < 60, qPrintable(QString::number(widgets)));
        // Scrolling to the end gives the last rows theirs, with their stripe.
        _table->frame->scrollToBottom();
        QTRY_VERIFY(buttons_at(300) != nullptr);
        QCOMPARE(buttons_at(300)->info_button->bg_default, EVEN);
        QTRY_VERIFY(buttons_at(1) == nullptr);
    }

    void wheelScrollsOnlyWhileTheScrollbarIsShown() {
        auto* frame = _table->frame;
        ssdp("Only", "http://o/", "10.0.0.1");
        QTRY_VERIFY(!frame->scrollbar_active());
        QVERIFY(!frame->wheel(-120));

        for (int i = 0; i < 60; ++i)
            ssdp(QStringLiteral("Device %1").arg(i, 2, 10, QLatin1Char('0')), "http://d/",
                 "10.0.1." + std::to_string(i));
        QTRY_VERIFY(frame->scrollbar_active());
        QScrollBar* bar = frame->verticalScrollBar();
        const int unit = frame->viewport()->height() / 10;

        // Anywhere in the application, a notch down scrolls one unit down.
        QWheelEvent notch(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(_window.get(), &notch);
        QCOMPARE(bar->value(), unit);
        // Finer steps add up to the same, in the same direction.
        for (int i = 0; i < 4; ++i) QVERIFY(frame->wheel(-30));
        QVERIFY(std::abs(bar->value() - 2 * unit) <= 1);
        QVERIFY(frame->wheel(240));
        QVERIFY(bar->value() <= 1);

        // Clearing hides the scrollbar again.
        _table->delete_all_rows();
        QTRY_VERIFY(!frame->scrollbar_active());
    }

    void buttonFacesAreImagesOrTheFallbackText() {
        // The images come from the program itself; a name with no image
        // behind it gives a text button that works all the same.
        const struct {
            QString image;
            bool shows_image;
        } cases[] = {
            {ButtonSettings::SETTINGS_IMAGE, true},
            {ButtonSettings::INFORMATION_IMAGE, true},
            {QStringLiteral(":/images/no-such-image.png"), false},
        };
        for (const auto& c : cases) {
            RowButton button;
            int clicks = 0;
            connect(&button, &QToolButton::clicked, &button, [&clicks] { ++clicks; });
            set_button_face(&button, c.image, QStringLiteral("S"));
            QCOMPARE(!button.icon().isNull(), c.shows_image);
            QCOMPARE(button.text(), c.shows_image ? QString() : QStringLiteral("S"));
            button.click();
            QCOMPARE(clicks, 1);
        }

        ssdp("Ours", "http://o/", "10.0.0.2", std::string("u"));
        auto* ours = buttons_at(1);
        for (auto* button : {ours->settings_button, ours->info_button}) {
            QVERIFY(!button->icon().isNull());
            QVERIFY(button->text().isEmpty());
        }
    }

private:
    void ssdp(const QString& name, const std::string& link, const std::string& ip,
              std::optional<std::string> uuid = std::nullopt, const char* tag = "local") {
        std::lock_guard lock(_table->lock());
        _table->insert_ssdp_item(name.toStdString(), link, ip, uuid, Properties{}, tag);
    }
    void old(const std::string& ip) {
        std::lock_guard lock(_table->lock());
        _table->add_row_old_item(ip, "http://" + ip, "old_local");
    }
    ButtonSettings* buttons_at(int view_row) {
        _table->sync_buttons();
        return qobject_cast<ButtonSettings*>(
            _table->frame->indexWidget(_table->model->index(view_row, 4)));
    }

    UiDispatcher _ui;
    std::unique_ptr<QWidget> _window;
    SondrikTable* _table = nullptr;
    QStringList _settings_calls, _info_calls, _links;
};

QTEST_MAIN(TestTable)
#include "test_table.moc"
