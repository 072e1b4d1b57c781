// The device table as the view shows it (rows, texts, tags, stripes, row
// buttons in view order), the row buttons, wheel scrolling, the filter, the
// optional columns, tooltips and the export's bytes, offscreen.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <tuple>

#include "cli/output.h"
#include "discovery/admission.h"
#include "support/hidden_characters.h"
#include "table/button_settings.h"
#include "table/sondrik_table.h"
#include "ui/contrast.h"
#include "ui/shown_text.h"
#include "ui/ui_dispatch.h"

using namespace sondrik;

namespace {

// The expected rows below spell this colour out as #eaefef. Stripes start white at a section's
// first device row, so this is the colour of its second, fourth and so on.
const QColor EVEN(EVEN_ROW_COLOR);
const QColor WHITE("white");

// The buttons a row shows: "i" (information), then " S" for an enabled
// settings button or " s" for a disabled one; empty without buttons.
QString buttons_of(const QTableView& view, int row) {
    // Column 4 is the buttons column. Widgets are made for rows near the view, so null here can
    // mean a header, a blank or legacy row, or a device row that is far out of sight.
    auto* buttons = qobject_cast<ButtonSettings*>(view.indexWidget(view.model()->index(row, 4)));
    if (buttons == nullptr) return {};
    QString out = QStringLiteral("i");
    if (buttons->settings_button)
        out += buttons->settings_button->isEnabled() ? QStringLiteral(" S") : QStringLiteral(" s");
    return out;
}

// The rows the view shows, top to bottom: "name|link|tag|background|buttons".
QStringList shown(SondrikTable& table) {
    // Button widgets are kept apart from the model's cells, so they are brought up to date before
    // they are read. Without this a row just inserted could be reported without its buttons, or
    // with the widget it had before rows moved.
    table.sync_buttons();
    const QTableView& view = *table.frame;
    const QAbstractItemModel& model = *view.model();
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        // A row can be out of sight in two ways, hidden or squeezed to no height; both are
        // skipped, so the result holds what takes up room in the view, not what the model stores.
        if (view.isRowHidden(r) || view.rowHeight(r) == 0) continue;
        const QModelIndex name = model.index(r, 0);
        out << QStringList{name.data().toString(), model.index(r, 2).data().toString(),
                           name.data(SondrikTableModel::TagRole).toString(),
                           name.data(Qt::BackgroundRole).value<QColor>().name(),
                           buttons_of(view, r)}
                   .join(QLatin1Char('|'));
    }
    return out;
}

// The cursor Qt shows over a widget: that of the nearest widget, itself or
// an ancestor, that sets one, unless that widget is disabled.
Qt::CursorShape shown_cursor(const QWidget* widget) {
    // The climb ends at the widget that sets a cursor, or at the window. Whether the cursor counts
    // is then asked of that widget and not of the one passed in, so a disabled button can still
    // show a cursor that an enabled ancestor sets.
    while (!widget->isWindow() && !widget->testAttribute(Qt::WA_SetCursor))
        widget = widget->parentWidget();
    return widget->isEnabled() ? widget->cursor().shape() : Qt::ArrowCursor;
}

// Takes the text before the first bar of what shown() reports, so headers are in the result and
// blank rows appear as empty strings. A device name used with this helper must not hold a bar, or
// it would come back cut.
QStringList shown_names(SondrikTable& table) {
    QStringList names;
    for (const QString& row : shown(table)) names << row.section(QLatin1Char('|'), 0, 0);
    return names;
}

// A rich-text tooltip as the user reads it.
QString rendered(const QString& tooltip) {
    // Parsing the tooltip as HTML and taking the plain text back makes entities such as &lt; read
    // as the character they stand for, which lets a test compare with the device's own text.
    QTextDocument document;
    document.setHtml(tooltip);
    return document.toPlainText();
}

// Whether a tooltip renders any markup of its own: a heading, a link, an
// image, an italic or bold run.
bool styled(const QString& tooltip) {
    // Goes by the parsed document, not by searching for tags: escaped markup parses to ordinary
    // characters and gives false, while a live tag leaves a trace in a block's or a fragment's
    // format.
    QTextDocument document;
    document.setHtml(tooltip);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Heading level belongs to the paragraph, so it is asked of the block; links, images,
        // italics and weight belong to runs of characters, so they are asked of the fragments
        // within it.
        if (block.blockFormat().headingLevel() != 0) return true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() || format.isImageFormat() || format.fontItalic() ||
                format.fontWeight() > QFont::Normal)
                return true;
        }
    }
    return false;
}

using sondrik::testing::has_hidden;

// Expected rows in the form shown() gives. They end in a bar because the buttons field of a header
// or blank row is empty; the tests compare whole strings, so colour and tag are checked along with
// the text.
const QString TOP_HEADER = QStringLiteral("SSDP Devices|URL|header|#ced0d0|");
const QString BLANK = QStringLiteral("||blank|#ffffff|");
const QString LEGACY_HEADER = QStringLiteral("Legacy Protocol Devices|URL|header_add|#ced0d0|");

}  // namespace

// QtTest runs the private slots one by one, with init() before and cleanup() after each test. A
// test feeds _list through the small helpers at the end of the class, and the table, which watches
// that list, is then read through its view, model, menus or accessible interface. The table's
// three callbacks write to string lists, so a test can tell which one ran and with what.
class TestTable : public QObject {
    Q_OBJECT

  private slots:
    // Builds a fresh window and table for the next test. The list and the dispatcher are members
    // that live through the whole run, so what an earlier test left in the list must be cleared
    // before the new table is made over it.
    void init() {
        _window = std::make_unique<QWidget>();
        _window->resize(580, 400);
        auto* layout = new QGridLayout(_window.get());
        // The callbacks below append to these, and the test object outlives a single test; without
        // the clearing, a comparison would also see the calls of the test before.
        _settings_calls.clear();
        _info_calls.clear();
        _links.clear();
        _list.clear();
        _table = new SondrikTable(
            layout, 0, 0, 300, _list, _ui,
            [this](RowTag tag, const QString& link) {
                _links << QString::fromLatin1(tag_name(tag).data()) + " " + link;
            },
            [this](const QString& name, const std::string& uuid, const QString& link,
                   const std::string& address) {
                _settings_calls << name + "|" + QString::fromStdString(uuid) + "|" + link + "|" +
                                       QString::fromStdString(address);
            },
            [this](const Properties& props, const QString& link) {
                _info_calls << QString::number(props.entries().size()) + "|" + link;
            });
        _window->show();
        // Rectangles, scrollbar state and grabbed pixels depend on a laid-out window, so the tests
        // start only once it is exposed. A failure here ends init() and the test is not run.
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    // Destroying the window before the next init() ends the table's watch on _list. The list
    // itself stays, with whatever the test put into it.
    void cleanup() { _window.reset(); }

    void insertionOrderGivesSortedStripedSections() {
        // B, legacy 10.0.0.7, A, legacy 10.0.0.10, as admission and the legacy search call.
        ssdp("B", "http://b/", "10.0.1.2");
        old("10.0.0.7");
        // The non-empty UUID is what gives A an enabled settings button, "i S". B came without one
        // and gets the information button alone.
        ssdp("A", "http://a/", "10.0.1.1", std::string("u"));
        old("10.0.0.10");
        const QStringList expected{
            TOP_HEADER,
            "A|http://a/|local|#ffffff|i S",
            "B|http://b/|local|#eaefef|i",
            BLANK,
            BLANK,
            LEGACY_HEADER,
            "10.0.0.10|http://10.0.0.10|old_local|#ffffff|",
            "10.0.0.7|http://10.0.0.7|old_local|#eaefef|",
        };
        QCOMPARE(shown(*_table), expected);

        // Every cell of a row carries the row's tag and colour; links carry their text.
        const QAbstractItemModel& model = *_table->frame->model();
        // Columns 0 to 4 are name, separator, link, separator and buttons. The colour has to be
        // the same across them, separators included, or the stripe would show gaps. Row 2 is the
        // second device, hence EVEN.
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(model.index(2, c).data(SondrikTableModel::TagRole).toString(),
                     QStringLiteral("local"));
            QCOMPARE(model.index(2, c).data(Qt::BackgroundRole).value<QColor>(), EVEN);
        }
        QCOMPARE(model.index(2, 2).data(SondrikTableModel::LinkRole).toString(),
                 QStringLiteral("http://b/"));
        // The legacy header's buttons cell is blank; its separators draw lines,
        // the device rows' do not.
        QCOMPARE(model.index(5, 4).data(SondrikTableModel::TagRole).toString(),
                 QStringLiteral("blank"));
        QVERIFY(model.index(5, 1).data(SondrikTableModel::LineRole).toBool());
        QVERIFY(model.index(0, 3).data(SondrikTableModel::LineRole).toBool());
        QVERIFY(!model.index(2, 1).data(SondrikTableModel::LineRole).toBool());
    }

    // A newcomer is dropped if its address is listed, or if its name and link together are. These
    // devices carry no UUID; units with different UUIDs may share an address, as the test of the
    // conflict row shows. The legacy section keeps its own record, by address.
    void duplicatesAreDroppedByAddressAndByNameAndLink() {
        ssdp("Dev", "http://x/", "10.0.0.1");
        ssdp("Other name", "http://y/", "10.0.0.1");  // same address
        ssdp("Dev", "http://x/", "10.0.0.2");         // same name and link
        ssdp("Third", "http://z/", "10.0.0.2");       // address recorded by the drop above
        // Of four insertions one row is left. "Third" has a new name and a new link, and it fails
        // on its address alone.
        QCOMPARE(shown_names(*_table), (QStringList{"SSDP Devices", "Dev"}));
        QVERIFY(_list.lists_address("10.0.0.1"));
        QVERIFY(_list.lists_address("10.0.0.2"));
        // An address that no device brought, as a check that the two answers above are not simply
        // true for whatever is asked.
        QVERIFY(!_list.lists_address("10.0.0.3"));
        old("10.0.0.9");
        old("10.0.0.9");
        // A device answering both protocols is listed in both sections.
        old("10.0.0.1");
        QCOMPARE(shown_names(*_table),
                 (QStringList{"SSDP Devices", "Dev", "", "", "Legacy Protocol Devices", "10.0.0.1",
                              "10.0.0.9"}));
        // A legacy row does not list its address for the SSDP section.
        old("10.0.0.5");
        QVERIFY(!_list.lists_address("10.0.0.5"));
    }

    // Compares the full text of the rows before and after a drop, so a changed stripe or a lost
    // button would be noticed as well as an extra row. The two drops take the two different paths:
    // by address, then by name and link.
    void droppedDuplicateChangesNothingOnScreen() {
        ssdp("Dev", "http://x/", "10.0.0.1");
        old("10.0.0.9");
        const QStringList before = shown(*_table);
        ssdp("Dev again", "http://x2/", "10.0.0.1");
        QCOMPARE(shown(*_table), before);
        ssdp("Dev", "http://x/", "10.0.0.3");
        QCOMPARE(shown(*_table), before);
        // The next rows still stripe as their places say.
        ssdp("Zed", "http://z/", "10.0.0.4");
        old("10.0.0.10");
        QCOMPARE(shown(*_table),
                 (QStringList{TOP_HEADER, "Dev|http://x/|local|#ffffff|i",
                              "Zed|http://z/|local|#eaefef|i", BLANK, BLANK, LEGACY_HEADER,
                              "10.0.0.10|http://10.0.0.10|old_local|#ffffff|",
                              "10.0.0.9|http://10.0.0.9|old_local|#eaefef|"}));
    }

    // The sort key is the name with the link joined on. After "Dev1" one key goes on with '0'
    // (code 48) and the other with 'h' (104), so "Dev10" comes first. Case is not folded: 'D' (68)
    // sorts before 'd' (100), which puts "dev" last.
    void keysCompareAsOneTextByCharacterCode() {
        ssdp("Dev", "http://1/", "10.0.0.1");
        ssdp("Dev1", "http://2/", "10.0.0.2");
        ssdp("dev", "http://3/", "10.0.0.3");
        ssdp("Dev10", "http://4/", "10.0.0.4");
        // "Dev10h..." < "Dev1h..." < "Devh..." < "devh...".
        QCOMPARE(shown_names(*_table),
                 (QStringList{"SSDP Devices", "Dev10", "Dev1", "Dev", "dev"}));
    }

    // Clearing forgets rows and recorded addresses alike, so the same legacy address is accepted
    // again. The legacy block with its two blanks and header goes too, and is built anew by the
    // next legacy row. The top header stays throughout.
    void clearingKeepsTheHeaderAndTheNextLegacyRowBuildsAFreshBlock() {
        ssdp("A", "http://a/", "10.0.0.1");
        old("10.0.0.7");
        _list.clear();
        QCOMPARE(shown(*_table), QStringList{TOP_HEADER});
        QVERIFY(!_list.lists_address("10.0.0.1"));
        old("10.0.0.7");
        QCOMPARE(shown(*_table), (QStringList{TOP_HEADER, BLANK, BLANK, LEGACY_HEADER,
                                              "10.0.0.7|http://10.0.0.7|old_local|#ffffff|"}));
        ssdp("A", "http://a/", "10.0.0.1");
        // An SSDP row that arrives after the legacy block still goes above it, directly under the
        // top header.
        QCOMPARE(shown_names(*_table).at(1), QStringLiteral("A"));
    }

    void cellsLookAsTheirTagsSay() {
        // Three kinds of row, sorted into rows 1 to 3: a fetched device with a web page, one whose
        // description was not fetched, and one that was fetched but whose link is just its
        // address.
        ssdp("Local", "http://l/", "10.0.0.1");
        ssdp("Plain", "10.0.0.2", "10.0.0.2", std::nullopt, RowTag::not_local);
        // A description that names no web page: its address as text, as a
        // fallback row's, and said so beside its name.
        ssdp("Renderer", "10.0.0.3", "10.0.0.3");
        // These indexes are plain ones that do not follow later insertions. They stay right here
        // because the rows are all in place before they are taken.
        const QAbstractItemModel* model = _table->frame->model();
        const QModelIndex local_name = model->index(1, 0), local_link = model->index(1, 2);
        const QModelIndex plain_name = model->index(2, 0), plain_link = model->index(2, 2);
        const QModelIndex pageless_name = model->index(3, 0), pageless_link = model->index(3, 2);
        QCOMPARE(pageless_link.data().toString(), QStringLiteral("10.0.0.3"));
        // Although its tag is local, this row looks like a fallback row: no bold name, no
        // underline, black text and no pointing hand. What decides is that its link is a bare
        // address and not a page.
        QVERIFY(!pageless_name.data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!pageless_link.data(Qt::FontRole).value<QFont>().underline());
        QCOMPARE(pageless_link.data(Qt::ForegroundRole).value<QColor>(), QColor("black"));
        QVERIFY(!pageless_link.data(SondrikTableModel::PointerRole).toBool());
        QCOMPARE(pageless_name.data(SondrikTableModel::NoteRole).toString(),
                 QStringLiteral("It offers no web page."));
        QVERIFY2(rendered(pageless_name.data(Qt::ToolTipRole).toString())
                     .contains(QStringLiteral("It offers no web page.")),
                 qPrintable(pageless_name.data(Qt::ToolTipRole).toString()));
        // row_menu() gives a new menu that the caller must delete, hence the unique_ptr. For a row
        // without a page the entry is still there but disabled.
        std::unique_ptr<QMenu> menu(_table->row_menu(3));
        QVERIFY(menu && !entry(*menu, "Open web page")->isEnabled());
        // The contrast to row 3: a device with a web page has no note beside its name.
        QCOMPARE(model->index(1, 0).data(SondrikTableModel::NoteRole).toString(), QString());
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
        // Both clicks reach the callback, the one on the plain address too. The table does not
        // judge whether a link can be opened; it passes the tag on and leaves that to the
        // receiver.
        QTest::mouseClick(_table->frame->viewport(), Qt::LeftButton, {},
                          _table->frame->visualRect(local_link).center());
        QCOMPARE(_links, (QStringList{"not_local 10.0.0.2", "local http://l/"}));
    }

    // The optional UUID has three states here. Absent means a foreign device, without a settings
    // button; a text means a unit with an enabled one; present but empty means a unit whose
    // firmware cannot take the change, with the button shown but disabled.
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
        // The button exists and is disabled, which differs from the foreign device above, whose
        // pointer is null. Code that reads settings_button has to tell the two apart.
        QVERIFY(old_fw && old_fw->settings_button);
        QVERIFY(!old_fw->settings_button->isEnabled());
        // The question-mark arrow shows over it although it is disabled.
        QCOMPARE(shown_cursor(old_fw->settings_button), Qt::WhatsThisCursor);
        QCOMPARE(old_fw->settings_button->toolTip(),
                 QStringLiteral("Change network settings...\n\nChange of the network settings in "
                                "this firmware version is unavailable"));
        QCOMPARE(old_fw->settings_button->accessibleName(),
                 QStringLiteral("Change network settings"));

        // "Old firmware" sorts before "Ours" because 'l' is less than 'u', which makes this row 3.
        auto* ours = buttons_at(3);
        QVERIFY(ours->settings_button->isEnabled());
        QCOMPARE(ours->settings_button->toolTip(), QStringLiteral("Change network settings..."));
        QCOMPARE(shown_cursor(ours->settings_button), Qt::PointingHandCursor);
        QCOMPARE(shown_cursor(ours->info_button), Qt::PointingHandCursor);
        QVERIFY(!ours->settings_button->icon().isNull());

        ours->settings_button->click();
        ours->info_button->click();
        old_fw->settings_button->click();  // disabled: nothing
        // Three clicks give one entry here and one in the information list, so the two buttons of
        // a row are wired to separate callbacks and the disabled one reaches neither.
        QCOMPARE(_settings_calls, QStringList{"Ours|uuid-1|http://o/|10.0.0.2"});
        QCOMPARE(_info_calls, QStringList{"1|http://o/"});
    }

    // Follows one widget through a move. B starts at row 1 on white; inserting A pushes it to row
    // 2, where the stripe is EVEN. The widget must move with its row and take on the new colour,
    // both as its resting colour and as what is painted now.
    void buttonsTakeTheNewStripeWhenTheirRowMovesAndLightUpUnderTheMouse() {
        ssdp("B", "http://b/", "10.0.0.2", std::string("u"));
        auto* b = buttons_at(1);
        QCOMPARE(b->info_button->bg_default, WHITE);
        // Under the mouse while its row is recoloured: the new colour at once.
        QEnterEvent hover(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        // The event is sent by hand, so the result does not depend on where the real pointer is.
        QApplication::sendEvent(b->info_button, &hover);
        QCOMPARE(b->info_button->palette().color(QPalette::Window), QColor(ACTIVE_COLOR));
        ssdp("A", "http://a/", "10.0.0.1");
        // Compares pointers: the widget is carried over to the new row and not made anew.
        QCOMPARE(buttons_at(2), b);
        QCOMPARE(b->info_button->bg_default, EVEN);
        // The highlight gives way to the new stripe although no leave event has come. The leave
        // event sent next must then find the right resting colour and not the white one from
        // before.
        QCOMPARE(b->info_button->palette().color(QPalette::Window), EVEN);
        QEvent away(QEvent::Leave);
        QApplication::sendEvent(b->info_button, &away);
        QCOMPARE(b->info_button->palette().color(QPalette::Window), EVEN);
        QCOMPARE(b->settings_button->palette().color(QPalette::Window), EVEN);
        // The stripe runs under the whole cell.
        QTRY_VERIFY(_table->frame->updatesEnabled());
        // Samples a point two pixels from the right edge at half height, to see the cell's
        // background instead of a button face. The wait above is for the view to paint again after
        // the insertion.
        QCOMPARE(b->grab().toImage().pixelColor(b->width() - 2, b->height() / 2), EVEN);
        QCOMPARE(b->geometry(), _table->frame->visualRect(_table->frame->model()->index(2, 4)));

        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(b->settings_button, &enter);
        QCOMPARE(b->settings_button->palette().color(QPalette::Window), QColor(ACTIVE_COLOR));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(b->settings_button, &leave);
        QCOMPARE(b->settings_button->palette().color(QPalette::Window), EVEN);
    }

    // An empty UUID gives the disabled button. It gets the same enter event that lights up the
    // others, and as the first device row it has to stay white.
    void disabledSettingsButtonDoesNotLightUp() {
        ssdp("Old", "http://o/", "10.0.0.2", std::string());
        auto* old_fw = buttons_at(1);
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(old_fw->settings_button, &enter);
        QCOMPARE(old_fw->settings_button->palette().color(QPalette::Window), WHITE);
    }

    // A widget for each row would make long lists slow to build, so rows get theirs as they come
    // near the view and lose them when they leave it. Zero-padded names make text order equal
    // number order: "Device 000" is row 1 and "Device 299" is row 300.
    void onlyRowsNearTheViewHoldButtonWidgets() {
        for (int i = 0; i < 300; ++i)
            ssdp(QStringLiteral("Device %1").arg(i, 3, 10, QLatin1Char('0')), "http://d/",
                 "10.0.1." + std::to_string(i));
        QTRY_VERIFY(buttons_at(1) != nullptr);
        QVERIFY(buttons_at(300) == nullptr);
        const int widgets = _table->frame->viewport()->findChildren<ButtonSettings*>().size();
        // 60 is a loose bound, far below the 300 rows and above what fits near a view in a window
        // 400 pixels high. Counting the viewport's children also catches widgets that were taken
        // off a row but not deleted.
        QVERIFY2(widgets < 60, qPrintable(QString::number(widgets)));
        // Scrolling to the end gives the last rows theirs, with their stripe.
        _table->frame->scrollToBottom();
        QTRY_VERIFY(buttons_at(300) != nullptr);
        // Row 300 is the 300th device of its section, an even place, so a widget made late must
        // take the coloured stripe and not a default.
        QCOMPARE(buttons_at(300)->info_button->bg_default, EVEN);
        // The other half of the rule: the first row has to give its widget back once it is out of
        // sight. It is waited for, since this need not happen within the scroll itself.
        QTRY_VERIFY(buttons_at(1) == nullptr);
    }

    void wheelScrollsOnlyWhileTheScrollbarIsShown() {
        auto* frame = _table->frame;
        ssdp("Only", "http://o/", "10.0.0.1");
        // One row leaves no need for a scrollbar, and wheel() then reports false: it has not used
        // the movement.
        QTRY_VERIFY(!frame->scrollbar_active());
        QVERIFY(!frame->wheel(-120));

        for (int i = 0; i < 60; ++i)
            ssdp(QStringLiteral("Device %1").arg(i, 2, 10, QLatin1Char('0')), "http://d/",
                 "10.0.1." + std::to_string(i));
        QTRY_VERIFY(frame->scrollbar_active());
        QScrollBar* bar = frame->verticalScrollBar();
        // One wheel notch, an angle of 120, moves the table by a tenth of the viewport's height.
        // With a viewport 300 pixels high that is 30 pixels.
        const int unit = frame->viewport()->height() / 10;

        // Over the table, a notch down scrolls one unit down; over the rest
        // of the window, the table stays where it is.
        QWheelEvent notch(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // The same event goes first to the window and then to the viewport, so the difference in
        // result comes from the receiver alone.
        QApplication::sendEvent(_window.get(), &notch);
        QCOMPARE(bar->value(), 0);
        QApplication::sendEvent(frame->viewport(), &notch);
        QCOMPARE(bar->value(), unit);
        // Finer steps add up to the same, in the same direction.
        for (int i = 0; i < 4; ++i) QVERIFY(frame->wheel(-30));
        // Four steps of 30 make one notch of 120, which together with the notch before is two
        // units. The tolerance of one pixel allows for rounding when the unit does not divide
        // evenly.
        QVERIFY(std::abs(bar->value() - 2 * unit) <= 1);
        // Positive angles scroll up: 240 is two notches, which undoes the two units scrolled so
        // far.
        QVERIFY(frame->wheel(240));
        QVERIFY(bar->value() <= 1);

        // Clearing hides the scrollbar again.
        _list.clear();
        QTRY_VERIFY(!frame->scrollbar_active());
    }

    void columnsKeepTheirMinimumWidthsAndFitTheButtons() {
        auto* frame = _table->frame;
        auto* header = frame->horizontalHeader();
        // The layout's minimum size stops the window well above one pixel, so this measures the
        // narrowest state the table permits.
        _window->resize(1, 1);  // as narrow as the table allows
        QCoreApplication::processEvents();
        // Run twice, without and with the scrollbar, because the scrollbar takes width from the
        // columns. A failing check returns from the lambda, and QtTest still counts the test as
        // failed.
        auto check_widths = [&] {
            QVERIFY2(header->sectionSize(0) >= 200,
                     qPrintable(QString::number(header->sectionSize(0))));
            QVERIFY2(header->sectionSize(2) >= 200,
                     qPrintable(QString::number(header->sectionSize(2))));
        };
        check_widths();
        QCOMPARE(header->sectionSize(4), 21);  // no buttons yet

        ssdp("Foreign", "http://f/", "10.0.0.1");
        auto* foreign = buttons_at(1);
        // The buttons column is as wide as its widest cell but at least 21 pixels. With a foreign
        // device that is one information button, so either number can be the larger.
        QCOMPARE(header->sectionSize(4), std::max(21, foreign->sizeHint().width()));
        ssdp("Ours", "http://o/", "10.0.0.2", std::string("u"));
        auto* ours = buttons_at(2);
        // A second button in one row widens the column for all the rows.
        QCOMPARE(header->sectionSize(4), ours->sizeHint().width());
        // The column is already at its new width, while the widget in the cell is resized a little
        // later, so this comparison has to wait.
        QTRY_COMPARE(ours->width(), header->sectionSize(4));
        // With the scrollbar shown too.
        for (int i = 0; i < 30; ++i)
            ssdp(QStringLiteral("Device %1").arg(i), "http://d/", "10.0.1." + std::to_string(i));
        QTRY_VERIFY(frame->scrollbar_active());
        QCoreApplication::processEvents();
        check_widths();
        _list.clear();
        // Clearing must take the width back to its minimum; otherwise the column would keep the
        // room for buttons that are gone.
        QCOMPARE(header->sectionSize(4), 21);
    }

    // The accessible table numbers device rows from 0 and has three columns: name 0, link 1,
    // actions 2. With one header above them, view row 3 is accessible row 2 here. The buttons are
    // reached as children of the actions cell.
    void rowButtonsArePushButtonsForAssistiveTechnology() {
        ssdp("Foreign", "http://f/", "10.0.0.1", std::nullopt);
        ssdp("Old firmware", "http://p/", "10.0.0.3", std::string());
        ssdp("Ours", "http://o/", "10.0.0.2", std::string("uuid-1"));
        // The cells' button children come from the row widgets, so these must exist before a
        // screen reader's path is followed.
        _table->sync_buttons();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(_table->frame);
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->role(), QAccessible::Table);
        QAccessibleTableInterface* grid = table->tableInterface();
        QCOMPARE(grid->columnCount(), 3);
        QCOMPARE(grid->cellAt(2, 0)->text(QAccessible::Name), QStringLiteral("Ours"));
        QCOMPARE(grid->cellAt(2, 1)->text(QAccessible::Name), QStringLiteral("http://o/"));

        // Each row's buttons, as a screen reader reaches them from the table,
        // named with their device.
        struct Case {
            int row;
            QStringList names;
            QList<bool> enabled;
        };
        const QList<Case> cases{
            {0, {"Device information, Foreign"}, {true}},
            {1,
             {"Device information, Old firmware", "Change network settings, Old firmware"},
             {true, false}},
            {2, {"Device information, Ours", "Change network settings, Ours"}, {true, true}},
        };
        for (const Case& c : cases) {
            QAccessibleInterface* cell = grid->cellAt(c.row, 2);
            // Children are numbered row by row, three to a row, so the actions cell of row 2 is
            // child 2 * 3 + 2 = 8. Both directions are checked, since assistive technology goes
            // from child to index as well as back.
            QCOMPARE(table->child(c.row * 3 + 2), cell);
            QCOMPARE(table->indexOfChild(cell), c.row * 3 + 2);
            QCOMPARE(cell->childCount(), c.names.size());
            for (int i = 0; i < c.names.size(); ++i) {
                QAccessibleInterface* button = cell->child(i);
                QCOMPARE(button->role(), QAccessible::Button);
                QCOMPARE(button->text(QAccessible::Name), c.names[i]);
                QCOMPARE(button->parent(), cell);
                QCOMPARE(cell->indexOfChild(button), i);
                QCOMPARE(!button->state().disabled, c.enabled[i]);
                // A disabled button must not offer the press action at all, so that a screen
                // reader does not announce something that would have no effect.
                QCOMPARE(button->actionInterface()->actionNames().contains(
                             QAccessibleActionInterface::pressAction()),
                         c.enabled[i]);
            }
        }
        // A disabled settings button says why; the tooltips stay as they are.
        QCOMPARE(grid->cellAt(1, 2)->child(1)->text(QAccessible::Description),
                 ButtonSettings::settings_unavailable_tooltip());
        // The device's name is added for assistive technology alone. A sighted user sees which row
        // a button is in, so its tooltip stays short.
        QCOMPARE(buttons_at(3)->info_button->toolTip(), QStringLiteral("Device information"));

        // Pressing works as a click does; a link cell opens its link.
        grid->cellAt(2, 2)->child(1)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        // The press through the accessible interface may reach the callback after doAction() has
        // returned, so the tests wait for it. The link cell's action further down is compared at
        // once.
        QTRY_COMPARE(_settings_calls, QStringList{"Ours|uuid-1|http://o/|10.0.0.2"});
        grid->cellAt(2, 2)->child(0)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(_info_calls, QStringList{"1|http://o/"});
        grid->cellAt(2, 1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(_links, QStringList{"local http://o/"});

        // After an insertion above them, the cells follow their rows.
        QAccessibleInterface* ours = grid->cellAt(2, 0);
        // The interface taken just above is kept across the insertion on purpose. It must go on to
        // mean the device it was made for, now one row further down, because a screen reader may
        // hold on to it.
        ssdp("A first", "http://a/", "10.0.0.4");
        _table->sync_buttons();
        QCOMPARE(ours->tableCellInterface()->rowIndex(), 3);
        QCOMPARE(grid->cellAt(3, 0)->text(QAccessible::Name), QStringLiteral("Ours"));
        QCOMPARE(grid->cellAt(3, 2)->childCount(), 2);
    }

    // The header and blank rows and the spacer columns only draw the
    // sections: the accessible table is the device rows and the data
    // columns the view shows, each row naming its section.
    void accessibleTableIsTheDeviceRowsAndShownDataColumns() {
        // View rows 1 to 3 become accessible rows 0 to 2, and view rows 7 and 8 become 3 and 4;
        // the header and blank rows between them have no number there.
        five_rows();
        _table->sync_buttons();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(_table->frame);
        QAccessibleTableInterface* grid = table->tableInterface();
        QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Devices"));
        QCOMPARE(grid->rowCount(), 5);
        QCOMPARE(grid->columnCount(), 3);
        // Five device rows times three columns. Spacer columns and the optional columns, hidden at
        // first, are not counted.
        QCOMPARE(table->childCount(), 15);
        const struct {
            int row;
            const char* name;
            const char* section;
        } rows[] = {{0, "A", "SSDP Devices"},
                    {2, "C", "SSDP Devices"},
                    {3, "10.0.0.1", "Legacy Protocol Devices"},
                    {4, "10.0.0.2", "Legacy Protocol Devices"}};
        for (const auto& r : rows) {
            QAccessibleInterface* cell = grid->cellAt(r.row, 0);
            QCOMPARE(cell->text(QAccessible::Name), QString::fromLatin1(r.name));
            // With the header rows left out, the row description is the one place where the
            // section's name is still told.
            QCOMPARE(grid->rowDescription(r.row), QString::fromLatin1(r.section));
            QCOMPARE(cell->tableCellInterface()->rowIndex(), r.row);
            QCOMPARE(table->indexOfChild(cell), r.row * 3);
            QCOMPARE(table->child(r.row * 3), cell);
        }
        const QStringList names{"Name", "Link", "Actions"};
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(grid->columnDescription(c), names[c]);
            // The header cells are asked for from row 0 of the data, since the accessible table
            // has no row of headers in its own numbering.
            const auto headers = grid->cellAt(0, c)->tableCellInterface()->columnHeaderCells();
            QCOMPARE(headers.size(), 1);
            QCOMPARE(headers[0]->role(), QAccessible::ColumnHeader);
            QCOMPARE(headers[0]->text(QAccessible::Name), names[c]);
        }
        // One past the end in each direction must give null and not a neighbouring cell.
        QVERIFY(!grid->cellAt(5, 0) && !grid->cellAt(0, 3));

        // A hidden column leaves the table; the ones after it move up.
        _table->frame->setColumnHidden(SondrikTableModel::LINK_COLUMN, true);
        // With the link hidden, "Actions" moves from column 2 to column 1. The two children found
        // at its new place are A's information and settings buttons, so the numbering really
        // follows the contents.
        QCOMPARE(grid->columnCount(), 2);
        QCOMPARE(grid->columnDescription(1), QStringLiteral("Actions"));
        QCOMPARE(grid->cellAt(0, 1)->tableCellInterface()->columnIndex(), 1);
        QCOMPARE(grid->cellAt(0, 1)->childCount(), 2);
        _table->frame->setColumnHidden(SondrikTableModel::LINK_COLUMN, false);
        // So does a hidden row.
        _table->frame->setRowHidden(2, true);  // "B"
        // Hiding B renumbers what is below it: C goes from 1 to 0 + 1 = 1, that is into B's place,
        // and the first legacy row goes from 3 to 2.
        QCOMPARE(grid->rowCount(), 4);
        QCOMPARE(grid->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("C"));
        QCOMPARE(grid->cellAt(1, 0)->tableCellInterface()->rowIndex(), 1);
        QCOMPARE(grid->rowDescription(2), QStringLiteral("Legacy Protocol Devices"));
    }

    // Selection follows the view both ways, and the focused cell is the
    // current row's. (The events that tell of it are sent only while a
    // bridge to assistive technology is on: the end-to-end test reads them.)
    void accessibleSelectionFollowsTheView() {
        five_rows();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(_table->frame);
        QAccessibleTableInterface* grid = table->tableInterface();
        QVERIFY(table->state().multiSelectable);

        QVERIFY(grid->selectRow(3));  // "10.0.0.1"
        // Accessible row 3 is view row 7: three device rows, then two blanks and the legacy header
        // at 4 to 6, then the first legacy row.
        QCOMPARE(selected_rows(), QList<int>{7});
        QCOMPARE(grid->selectedRows(), QList<int>{3});
        // Three cells, one for each data column the view shows. Separators are part of the
        // selected row in the view but are not counted here.
        QCOMPARE(grid->selectedCellCount(), 3);
        QCOMPARE(grid->selectedCells().value(0), grid->cellAt(3, 0));
        QVERIFY(grid->isRowSelected(3) && grid->cellAt(3, 1)->tableCellInterface()->isSelected());
        QVERIFY(grid->cellAt(3, 0)->state().selected && !grid->cellAt(0, 0)->state().selected);
        QVERIFY(grid->cellAt(3, 0)->state().selectable);

        // Rows chosen with the keyboard.
        _window->activateWindow();
        _table->frame->setFocus();
        QTRY_VERIFY(_table->frame->hasFocus());
        // End goes to the last device row and replaces the selection, so accessible row 3 is no
        // longer selected and 4 is.
        QTest::keyClick(_table->frame, Qt::Key_End);
        QCOMPARE(grid->selectedRows(), QList<int>{4});
        QVERIFY(grid->cellAt(4, 0)->state().focused && !grid->cellAt(3, 0)->state().focused);

        // Selecting through the accessible interface adds to what is selected, unlike the key
        // press before it; so row 4 stays and unselectRow() is needed to remove it.
        QVERIFY(grid->selectRow(0));
        QCOMPARE(grid->selectedRows(), (QList<int>{0, 4}));
        QVERIFY(grid->unselectRow(4));
        QCOMPARE(grid->selectedRows(), QList<int>{0});
        // A row past the end is refused. So is a column, since whole rows are what can be
        // selected.
        QVERIFY(!grid->selectRow(5) && !grid->selectColumn(0));
    }

    // Sixty devices make the table long enough to scroll. Moving between rows must not cost the
    // user a Tab press for each button, so the table is one stop and the arrows work inside it.
    void theTableIsOneTabStopAndItsRowsReachTheirButtons() {
        auto* before = new QPushButton(QStringLiteral("Before"), _window.get());
        static_cast<QGridLayout*>(_window->layout())->addWidget(before, 1, 0);
        for (int i = 0; i < 60; ++i) {
            // Every third device is a unit with two buttons: "Device 00" at row 1 has them,
            // "Device 01" at row 2 has the information button alone. The steps below rely on both
            // kinds.
            const bool ours = i % 3 == 0;
            ssdp(QStringLiteral("Device %1").arg(i, 2, 10, QLatin1Char('0')), "http://d/",
                 "10.0.1." + std::to_string(i),
                 ours ? std::optional<std::string>("u" + std::to_string(i)) : std::nullopt);
        }
        _list.insert(ListedDevice::legacy("10.0.0.7"));
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        auto* view = _table->frame;
        // Names the focus in one word for the comparisons: "row 1" for the view itself, "1
        // settings_button" for a button in a cell, or another widget's object name. "?" stands for
        // a widget without one.
        auto focused = [&] {
            QWidget* w = QApplication::focusWidget();
            if (w == view) return QStringLiteral("row %1").arg(view->currentIndex().row());
            const QModelIndex cell = view->index_of_widget(w);
            return cell.isValid() ? QStringLiteral("%1 %2").arg(cell.row()).arg(w->objectName())
                   : w->objectName().isEmpty() ? QStringLiteral("?")
                                               : w->objectName();
        };
        // The key goes to whatever holds the focus at that moment, so a chain of calls walks as a
        // user would, and each call returns where it ended.
        auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), k, m);
            return focused();
        };
        before->setObjectName(QStringLiteral("before"));
        // One stop: Tab enters the table on its first device row, and leaves it.
        QCOMPARE(key(Qt::Key_Tab), QStringLiteral("row 1"));
        // The extra button is the other stop in this window, so Tab comes round to it and not to
        // the buttons in the rows.
        QCOMPARE(key(Qt::Key_Tab), QStringLiteral("before"));
        QCOMPARE(key(Qt::Key_Tab, Qt::ShiftModifier), QStringLiteral("row 1"));
        // Right and Left go from the row to its buttons and back; Down goes
        // on through the rows, from a button too.
        QCOMPARE(key(Qt::Key_Right), QStringLiteral("1 information_button"));
        QCOMPARE(key(Qt::Key_Right), QStringLiteral("1 settings_button"));
        // Right on the last button stays there; it neither wraps round nor goes on to the next
        // row.
        QCOMPARE(key(Qt::Key_Right), QStringLiteral("1 settings_button"));
        QCOMPARE(key(Qt::Key_Left), QStringLiteral("1 information_button"));
        QCOMPARE(key(Qt::Key_Down), QStringLiteral("row 2"));
        // Row 2 is a foreign device, so its first and only button is the information one.
        QCOMPARE(key(Qt::Key_Right), QStringLiteral("2 information_button"));
        // Tab from a button leaves the table too.
        QCOMPARE(key(Qt::Key_Tab), QStringLiteral("before"));
        // Every row of both sections, the legacy one last, as the arrows go.
        QCOMPARE(key(Qt::Key_Tab, Qt::ShiftModifier), QStringLiteral("row 2"));
        // The last model row is the one legacy device, because its section stands below the sixty
        // others.
        QCOMPARE(key(Qt::Key_End), QStringLiteral("row %1").arg(_table->model->rowCount() - 1));
        QVERIFY(_table->model->entry_at(view->currentIndex().row())->section ==
                DeviceSection::legacy);
        // A legacy row has no buttons, so Right has nowhere to go and the focus stays with the
        // row.
        QCOMPARE(key(Qt::Key_Right), QStringLiteral("row %1").arg(_table->model->rowCount() - 1));
        // A row reached by Right is in view; Enter and Space press its button.
        QCOMPARE(key(Qt::Key_Home), QStringLiteral("row 1"));
        QCOMPARE(key(Qt::Key_Right), QStringLiteral("1 information_button"));
        QCOMPARE(key(Qt::Key_Right), QStringLiteral("1 settings_button"));
        // The focused button must lie wholly within the viewport. The row had to be scrolled back
        // into view by Home first, as End had moved it far out.
        const QRect shown = view->visualRect(view->index_of_widget(QApplication::focusWidget()));
        QVERIFY(view->viewport()->rect().contains(shown));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(_settings_calls, QStringList{"Device 00|u0|http://d/|10.0.1.0"});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Two calls in total: one from Space and one from Return.
        QCOMPARE(_settings_calls.size(), 2);
        // The ring round the focused button stands out from its row.
        auto* button = qobject_cast<RowButton*>(QApplication::focusWidget());
        QVERIFY(button);
        // Measured against the row's own resting colour, since that is what surrounds the ring.
        // The button has the focus here because the key presses before left it there.
        QVERIFY(contrast_ratio(button->focus_color(), button->bg_default) >= CONTROL_CONTRAST);
    }

    void columnsWidenByDraggingTheirEdgeInAHeaderRow() {
        ssdp(QStringLiteral("A rather long device name that is cut"), "http://a/", "10.0.0.1");
        auto* view = _table->frame;
        // Wide enough that both columns stand above their minimum widths. In a narrow window the
        // link could not give up the 40 pixels that the name takes.
        _window->resize(1000, 400);
        _table->set_column_shown(SondrikTableModel::UUID_COLUMN, true);
        QTRY_VERIFY(view->viewport()->width() > 800);
        QSignalSpy saved(_table, &SondrikTable::widths_changed);
        // Drags the right edge of a column, found as its left position plus its width, at the
        // height of the top header row. The move event is made by hand with the left button marked
        // as held, which is what makes it a drag and not a hover.
        auto drag = [&](int column, int by) {
            const int edge = view->columnViewportPosition(column) + view->columnWidth(column);
            const int y = view->visualRect(_table->model->index(0, 0)).center().y();
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
            QMouseEvent move(QEvent::MouseMove, QPointF(edge + by, y),
                             view->viewport()->mapToGlobal(QPointF(edge + by, y)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &move);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(edge + by, y));
        };
        const int name = view->columnWidth(SondrikTableModel::NAME_COLUMN);
        const int link = view->columnWidth(SondrikTableModel::LINK_COLUMN);
        drag(SondrikTableModel::NAME_COLUMN, 40);
        // The name takes the full distance at once. The link, which fills the rest, follows when
        // the layout is worked out again, so it is waited for below.
        QCOMPARE(view->columnWidth(SondrikTableModel::NAME_COLUMN), name + 40);
        // The link gives up what the name takes.
        QTRY_COMPARE(view->columnWidth(SondrikTableModel::LINK_COLUMN), link - 40);
        const int uuid = view->columnWidth(SondrikTableModel::UUID_COLUMN);
        drag(SondrikTableModel::UUID_COLUMN, 30);
        QCOMPARE(view->columnWidth(SondrikTableModel::UUID_COLUMN), uuid + 30);
        // One signal for each finished drag, so a receiver that saves the widths is told twice
        // here.
        QCOMPARE(saved.count(), 2);
        // What was dragged comes back from the settings.
        const QVariantMap widths = _table->column_widths();
        QCOMPARE(widths.value(QStringLiteral("uuid")).toInt(), uuid + 30);
        // Puts the old width back first. Without this step the comparison below would pass even if
        // set_column_widths() did nothing.
        _table->set_column_width(SondrikTableModel::UUID_COLUMN, uuid);
        _table->set_column_widths(widths);
        QCOMPARE(view->columnWidth(SondrikTableModel::UUID_COLUMN), uuid + 30);
        _table->set_column_shown(SondrikTableModel::UUID_COLUMN, false);
        // The name column is stored as a fraction of the room under name_share, while a column
        // such as uuid is stored in pixels.
        _table->set_column_widths({{QStringLiteral("name_share"), 0.5}});
        _window->resize(580, 400);
    }

    void aChangeMadeBeforeTheLastClearingIsNotShown() {
        // As a worker's hand-off that reaches the UI thread after a clearing.
        auto* model = _table->model;
        const auto stale = std::make_shared<const ListedDevice>(device("Old", "http://o/", "1"));
        // Taken before the clearing, so it is the number an insertion made at that moment would
        // carry. Clearing raises the list's number, and the model can then tell that the change
        // belongs to the past.
        const std::uint64_t before = _list.generation();
        _list.clear();
        model->add_device(stale, before);
        // The one row is the top header: the stale device has been passed over.
        QCOMPARE(model->rowCount(), 1);
        // One made after a clearing not yet heard of clears the rows first.
        ssdp("Shown", "http://s/", "10.0.0.1");
        // A number higher than the model knows tells it that a clearing has happened which it has
        // not been told of. It drops "Shown" first and then adds "New".
        model->add_device(std::make_shared<const ListedDevice>(device("New", "http://n/", "2")),
                          _list.generation() + 1);
        QCOMPARE(shown_names(*_table), (QStringList{"SSDP Devices", "New"}));
        // The model has reached this generation already, so the late clearing must not remove the
        // device that came after it.
        model->clear(_list.generation() + 1);  // the clearing itself, arriving late
        QCOMPARE(shown_names(*_table), (QStringList{"SSDP Devices", "New"}));
    }

    // Two threads meet at the list: the worker inserts and is held until the UI thread has shown
    // the device, and the UI thread reads and clears. If reading or clearing waited for the worker
    // in turn, neither would go on, and the time limit below would catch it.
    void workerInsertionsWhileTheUiThreadClearsEndAsTheListDoes() {
        // The worker waits for the UI thread to show each device; the UI
        // thread meanwhile reads and clears the list, which must never wait
        // for the worker.
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < 300; ++i) {
                ssdp(QStringLiteral("Device %1").arg(i), "http://d/",
                     "10.0.2." + std::to_string(i));
                if (i % 10 == 0) old("10.0.3." + std::to_string(i));
            }
            done = true;
        });
        // The limit of 20 seconds turns a standstill into a failed test instead of a run that does
        // not end.
        QElapsedTimer timer;
        timer.start();
        for (int loop = 0; !done && timer.elapsed() < 20000; ++loop) {
            // The worker's rows are shown from this thread's event loop, so without this call the
            // worker would stay in its first insertion.
            QCoreApplication::processEvents();
            (void)_list.lists_address("10.0.2.1");
            // Clears at every fiftieth turn, so clearings fall at changing points of the worker's
            // progress.
            if (loop % 50 == 49) _list.clear();
        }
        // Read once and kept, because the worker may still finish while it is being let go, and
        // the verdict has to be about the time limit.
        const bool finished = done;
        if (!finished) _ui.close();  // lets the worker go before failing
        while (!done) QCoreApplication::processEvents();
        // Joined before the check: a failing QVERIFY returns from the function, and destroying a
        // std::thread that is still joinable ends the program.
        worker.join();
        QVERIFY(finished);

        // What is left depends on when the clearings fell, so the expected rows are worked out
        // from the list as it ended, and the table has to agree with it.
        QStringList listed{QStringLiteral("SSDP Devices")};
        bool legacy = false;
        for (const DeviceList::Entry& entry : _list.devices()) {
            // The two blank rows and the legacy header come once, in front of the first legacy
            // entry, and not at all if no legacy device is left.
            if (entry->section == DeviceSection::legacy && !legacy) {
                listed << ""
                       << "" << QStringLiteral("Legacy Protocol Devices");
                legacy = true;
            }
            listed << QString::fromStdString(entry->name);
        }
        QCOMPARE(shown_names(*_table), listed);
    }

    // The cases start from a given row so that they do not depend on one another. Home and End
    // stop at the first and last device row, not at the header, and the arrows stay put at either
    // end.
    void keysMoveThroughTheDeviceRowsAndEnterOpensTheLink() {
        five_rows();
        DeviceView* view = _table->frame;
        view->setFocus();
        // Rows: 0 header, 1-3 SSDP, 4-5 blank, 6 legacy header, 7-8 legacy.
        const struct {
            int from;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int to;
        } cases[] = {
            {2, Qt::Key_End, Qt::NoModifier, 8},      {7, Qt::Key_Home, Qt::NoModifier, 1},
            {1, Qt::Key_End, Qt::ControlModifier, 8}, {8, Qt::Key_Home, Qt::ControlModifier, 1},
            {3, Qt::Key_Down, Qt::NoModifier, 7},  // past the blank and header rows
            {7, Qt::Key_Up, Qt::NoModifier, 3},       {1, Qt::Key_Up, Qt::NoModifier, 1},
            {8, Qt::Key_Down, Qt::NoModifier, 8},     {1, Qt::Key_PageDown, Qt::NoModifier, 8},
            {8, Qt::Key_PageUp, Qt::NoModifier, 1},
        };
        for (const auto& c : cases) {
            // Setting the current index also selects that row, so the check after the key press
            // shows that the old selection was replaced.
            view->setCurrentIndex(view->model()->index(c.from, 0));
            QTest::keyClick(view, c.key, c.modifiers);
            QCOMPARE(view->currentIndex().row(), c.to);
            // The row the cursor is on is the one selected.
            QCOMPARE(selected_rows(), QList<int>{c.to});
        }

        // Enter opens the link as a click on it does, whatever the tag.
        const struct {
            int row;
            QString opened;
        } links[] = {
            {1, "local http://a/"},
            {3, "not_local 10.0.0.3"},
            {7, "old_local http://10.0.0.1"},
        };
        // Row 3 has no page and still reaches the callback with its address, as a click does; the
        // receiver decides by the tag.
        for (const auto& c : links) {
            _links.clear();
            view->setCurrentIndex(view->model()->index(c.row, 0));
            QTest::keyClick(view, Qt::Key_Return);
            QCOMPARE(_links, QStringList{c.opened});
        }
    }

    void rowsAreSelectedByMouseAndADoubleClickOpensTheLink() {
        five_rows();
        DeviceView* view = _table->frame;
        // Clicks go to the middle of a cell, by view row and column. Modifiers choose between
        // replacing, extending and toggling the selection.
        auto click = [&](int row, int column, Qt::KeyboardModifiers modifiers = {}) {
            const QRect cell = view->visualRect(view->model()->index(row, column));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, cell.center());
        };
        click(1, 0);
        click(7, 0, Qt::ShiftModifier);
        // The range from 1 to 7 passes over rows 4 to 6, because blank and header rows cannot be
        // selected.
        QCOMPARE(selected_rows(), (QList<int>{1, 2, 3, 7}));
        click(2, 0, Qt::ControlModifier);
        // Ctrl on a selected row takes just that row out and leaves the others.
        QCOMPARE(selected_rows(), (QList<int>{1, 3, 7}));
        view->selectAll();
        QCOMPARE(selected_rows(), (QList<int>{1, 2, 3, 7, 8}));

        // The selected row shows it, the others keep their stripes.
        click(2, 0);
        // One picture is taken for the three comparisons. The pixels come from column 1, a
        // separator without text, so that a letter cannot be hit by chance.
        const QImage image = view->viewport()->grab().toImage();
        auto pixel = [&](int row) {
            const QRect cell = view->visualRect(view->model()->index(row, 1));
            return image.pixelColor(cell.center());
        };
        // Row 2 would be EVEN if it were not selected. Rows 1 and 3 are the first and third of
        // their section and stay white.
        QVERIFY(pixel(2) != EVEN);
        QCOMPARE(pixel(1), WHITE);
        QCOMPARE(pixel(3), WHITE);

        // A double click anywhere on a row opens its link once, as the
        // system delivers it: press, release, double click, release.
        auto double_click = [&](int row, int column) {
            // Emptied before the gesture, so the list returned tells how often this double click
            // opened something.
            _links.clear();
            const QPoint at = view->visualRect(view->model()->index(row, column)).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
            return _links;
        };
        QCOMPARE(double_click(1, 0), QStringList{"local http://a/"});
        // On the link cell the first click of the pair already opens the link; the double click
        // that follows must not open it a second time.
        QCOMPARE(double_click(1, 2), QStringList{"local http://a/"});
        QCOMPARE(double_click(8, 0), QStringList{"old_local http://10.0.0.2"});
        // A header row is not a device, so there is nothing to open.
        QVERIFY(double_click(0, 0).isEmpty());
    }

    void rowMenusOfferWhatTheRowHas() {
        five_rows();
        // These three are in the menu of each device row; the cases add what depends on the row in
        // front of and behind them.
        const QStringList copies{"Copy name", "Copy address", "Copy link"};
        // The header rows' menu too, for the keyboard.
        const QStringList columns{"Show columns"};
        // What is left out matters as much as what is there: no settings entry for B, a foreign
        // device, nor for C, whose settings are disabled; no UUID to copy unless one is known; no
        // device information for a legacy row.
        const struct {
            int row;
            QStringList entries;
        } cases[] = {
            {1, QStringList{"Open web page", "Device information", "Change network settings"} +
                    copies + QStringList{"Copy UUID"} + columns},
            {2, QStringList{"Open web page", "Device information"} + copies + columns},
            // settings disabled
            {3, QStringList{"Open web page", "Device information"} + copies + columns},
            {7, QStringList{"Open web page"} + copies + columns},
        };
        for (const auto& c : cases) {
            std::unique_ptr<QMenu> menu(_table->row_menu(c.row));
            QVERIFY(menu);
            QCOMPARE(entries(*menu), c.entries);
            // The columns are listed in the order they take on the screen, which has the serial
            // number before the adapter. The model numbers those two the other way round.
            auto* submenu = menu->findChild<QMenu*>(QStringLiteral("columns_submenu"));
            QVERIFY(submenu &&
                    entries(*submenu) == (QStringList{"Address", "Model", "Firmware", "UUID",
                                                      "Serial number", "Adapter"}));
        }
        // Null for headers and blanks: row_menu() is for device rows, and the caller has to expect
        // that.
        for (const int row : {0, 4, 6}) QVERIFY(_table->row_menu(row) == nullptr);

        // Each entry takes the path of the row's link or button, or copies.
        std::unique_ptr<QMenu> menu(_table->row_menu(1));
        // Each line names the entry, the list its callback writes to and the call expected. The
        // same strings come from a click on the link or on the row's buttons, so menu and mouse
        // are held to one path.
        const struct {
            QString entry;
            QStringList* calls;
            QString call;
        } actions[] = {
            {"Open web page", &_links, "local http://a/"},
            {"Device information", &_info_calls, "1|http://a/"},
            {"Change network settings", &_settings_calls, "A|uuid-a|http://a/|10.0.0.1"},
        };
        for (const auto& a : actions) {
            a.calls->clear();
            entry(*menu, a.entry)->trigger();
            QCOMPARE(*a.calls, QStringList{a.call});
        }
        _links.clear();
        // A row without a fetched description has no page to open.
        std::unique_ptr<QMenu> plain(_table->row_menu(3));
        QVERIFY(!entry(*plain, "Open web page")->isEnabled());
        QVERIFY(entry(*menu, "Open web page")->isEnabled());

        const struct {
            int row;
            QString entry;
            QString copied;
        } copied[] = {
            {1, "Copy name", "A"},           {1, "Copy address", "10.0.0.1"},
            {1, "Copy link", "http://a/"},   {1, "Copy UUID", "uuid-a"},
            {8, "Copy address", "10.0.0.2"}, {8, "Copy link", "http://10.0.0.2"},
        };
        // A new menu for each case, made for its row, since an entry acts on the row its menu was
        // made for. The clipboard is read straight after the trigger.
        for (const auto& c : copied) {
            std::unique_ptr<QMenu> row_menu(_table->row_menu(c.row));
            entry(*row_menu, c.entry)->trigger();
            QCOMPARE(QGuiApplication::clipboard()->text(), c.copied);
        }
    }

    void rightClickMenuKeyAndShiftF10OpenTheRowMenu() {
        five_rows();
        DeviceView* view = _table->frame;
        view->setFocus();
        // Reads the open menu's entries and closes it again, so that it does not take the events
        // of the next step. An empty list means that no menu came up.
        auto opened = [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            const QStringList shown = menu ? entries(*menu) : QStringList();
            if (menu) menu->close();
            return shown;
        };
        const QPoint legacy_row = view->visualRect(view->model()->index(7, 0)).center();
        // The event carries a position in the viewport and one on the screen: the first finds the
        // row, the second is for placing the menu.
        QContextMenuEvent right_click(QContextMenuEvent::Mouse, legacy_row,
                                      view->viewport()->mapToGlobal(legacy_row));
        QApplication::sendEvent(view->viewport(), &right_click);
        // Entry 1 is "Copy name" because a legacy row has just "Open web page" before it. For A,
        // below, the device information and the settings come in between.
        QCOMPARE(opened().value(1), QStringLiteral("Copy name"));
        // The current row moves to where the click was. Otherwise the menu would speak of one row
        // while the cursor stood on another.
        QCOMPARE(view->currentIndex().row(), 7);  // the row under the mouse

        view->setCurrentIndex(view->model()->index(1, 0));
        QTest::keyClick(view, Qt::Key_Menu);
        QCOMPARE(opened().value(2), QStringLiteral("Change network settings"));
        QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(opened().value(0), QStringLiteral("Open web page"));

        // A header row offers the optional columns, a blank row nothing.
        const struct {
            int row;
            QStringList entries;
        } others[] = {{0, {"Address", "Model", "Firmware", "UUID", "Serial number", "Adapter"}},
                      {6, {"Address", "Model", "Firmware", "UUID", "Serial number", "Adapter"}},
                      {4, {}}};
        // Header rows 0 and 6 give the column choices directly, not as a submenu, and the blank
        // row 4 opens nothing, so its list stays empty.
        for (const auto& c : others) {
            const QPoint at = view->visualRect(view->model()->index(c.row, 0)).center();
            QContextMenuEvent right(QContextMenuEvent::Mouse, at,
                                    view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &right);
            QCOMPARE(opened(), c.entries);
        }
        // With no device row to stand on (none listed yet), the keys open
        // the header rows' menu.
        _list.clear();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Menu);
        QCOMPARE(opened(),
                 (QStringList{"Address", "Model", "Firmware", "UUID", "Serial number", "Adapter"}));
    }

    void ctrlCCopiesTheSelectedDeviceRowsAsTabSeparatedLines() {
        five_rows();
        // A name that holds the two characters the copied text uses as separators: the tab between
        // fields and the line break between rows.
        ssdp("D\tline\nbreak", "http://d/", "10.0.0.4");
        DeviceView* view = _table->frame;
        view->setFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        view->setCurrentIndex(view->model()->index(0, 0));
        // With nothing selected, the key must leave the clipboard as it was and not empty it;
        // hence the text put there just before.
        view->clearSelection();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

        view->selectAll();  // headers and blank rows are not selected
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        // Name, address and link for each device, in table order across both sections. The tab and
        // the line break inside D's name have each become a space, so a spreadsheet still sees
        // three columns and six rows. No line break follows the last row.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("A\t10.0.0.1\thttp://a/\n"
                                "B\t10.0.0.2\thttp://b/\n"
                                "C\t10.0.0.3\t10.0.0.3\n"
                                "D line break\t10.0.0.4\thttp://d/\n"
                                "10.0.0.1\t10.0.0.1\thttp://10.0.0.1\n"
                                "10.0.0.2\t10.0.0.2\thttp://10.0.0.2"));
    }

    void theFilterShowsMatchingRowsWithTheirSectionsAndStripes() {
        five_rows();
        ssdp_model("Dev", "http://d/", "10.0.0.4", "XQ7-AX", "9.9.9");
        // Expected rows by name, with the stripe spelled out, since filtering changes it: B is the
        // second row and coloured when A is shown, and white when it stands alone.
        const QString a = "A|http://a/|local|#ffffff|i S";
        const QString a_even = "A|http://a/|local|#eaefef|i S";
        const QString b_even = "B|http://b/|local|#eaefef|i";
        const QString legacy1 = "10.0.0.1|http://10.0.0.1|old_local|#ffffff|";
        const QString legacy2_even = "10.0.0.2|http://10.0.0.2|old_local|#eaefef|";
        // The last cases show the sections going their own ways. The top header stays even with no
        // match, while the legacy header and the blanks above it appear only with a matching
        // legacy row.
        const struct {
            QString filter;
            QStringList rows;
        } cases[] = {
            // Name or link, ignoring case; the first row shown is white.
            {"b", {TOP_HEADER, "B|http://b/|local|#ffffff|i"}},
            {"HTTP",
             {TOP_HEADER, a, b_even, "Dev|http://d/|local|#ffffff|i", BLANK, BLANK, LEGACY_HEADER,
              legacy1, legacy2_even}},
            // The address, in both sections.
            {"10.0.0.1", {TOP_HEADER, a, BLANK, BLANK, LEGACY_HEADER, legacy1}},
            {"0.0.3", {TOP_HEADER, "C|10.0.0.3|not_local|#ffffff|i s"}},
            // The model and the UUID; not the firmware.
            {"xq7", {TOP_HEADER, "Dev|http://d/|local|#ffffff|i"}},
            {"UUID-A", {TOP_HEADER, a}},
            {"9.9.9", {TOP_HEADER}},
            // The legacy block alone, below an empty SSDP section.
            {"http://10", {TOP_HEADER, BLANK, BLANK, LEGACY_HEADER, legacy1, legacy2_even}},
            {"zzz", {TOP_HEADER}},
        };
        const QStringList all = shown(*_table);
        // One header, four SSDP devices, two blanks, the legacy header and two legacy devices.
        QCOMPARE(all.size(), 10);
        QCOMPARE(all.at(1), a);
        for (const auto& c : cases) {
            _table->model->set_filter(c.filter);
            QCOMPARE(shown(*_table), c.rows);
        }
        _table->model->set_filter(QString());
        // Taking the filter off must give back the same text for each row, stripes and buttons
        // included.
        QCOMPARE(shown(*_table), all);
        // The status line counts what is listed, shown or not.
        _table->model->set_filter(QStringLiteral("zzz"));
        // The device counts go by what is listed, four and two, while ssdp_row_count() goes by
        // what is shown and is 0 here.
        QCOMPARE(_table->model->ssdp_device_count(), 4);
        QCOMPARE(_table->model->legacy_device_count(), 2);
        QCOMPARE(_table->model->ssdp_row_count(), 0);
    }

    void rowsArrivingWhileFilteredAreFilteredToo() {
        // Set while the table is still empty, so each row below goes through the filter as it
        // arrives and not in a later pass over the whole list.
        _table->model->set_filter(QStringLiteral("dev"));
        ssdp("Other", "http://o/", "10.0.0.9");
        ssdp("Dev 2", "http://2/", "10.0.0.2");
        old("10.0.0.7");
        ssdp("Dev 1", "http://1/", "10.0.0.1", std::string("u"));
        // "Dev 1" came last and is sorted in above "Dev 2", which turns into the coloured row. The
        // legacy device does not match, so its whole block stays out of sight.
        QCOMPARE(shown(*_table), (QStringList{TOP_HEADER, "Dev 1|http://1/|local|#ffffff|i S",
                                              "Dev 2|http://2/|local|#eaefef|i"}));
        // A new search keeps the filter.
        _list.clear();
        old("10.0.0.8");
        ssdp("A dev", "http://a/", "10.0.0.3");
        QCOMPARE(shown(*_table), (QStringList{TOP_HEADER, "A dev|http://a/|local|#ffffff|i"}));
        _table->model->set_filter(QString());
        // The hidden legacy device was kept in the model all along: it appears, with its blanks
        // and header, as soon as the filter is empty.
        QCOMPARE(shown_names(*_table), (QStringList{"SSDP Devices", "A dev", "", "",
                                                    "Legacy Protocol Devices", "10.0.0.8"}));
    }

    void ctrlFShowsTheFilterLineAndEscapeClearsAndHidesIt() {
        five_rows();
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        DeviceView* view = _table->frame;
        QLineEdit* line = _table->filter_line;
        // Remembered so that the end of the test can tell whether the hidden line gave its room
        // back to the table.
        const int table_top = view->y();
        QVERIFY(!line->isVisible());
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(line->isVisible());
        QTRY_VERIFY(line->hasFocus());
        QVERIFY(line->geometry().bottom() < view->geometry().top());
        // The table follows the typing; no Enter is needed. "B" is found in the name and, since
        // case is ignored, in the link as well.
        QTest::keyClicks(line, QStringLiteral("B"));
        QCOMPARE(shown_names(*_table), (QStringList{"SSDP Devices", "B"}));
        // Ctrl+F again selects the text, to type a new one over it.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(line->hasFocus());
        QCOMPARE(line->selectedText(), QStringLiteral("B"));
        QTest::keyClick(line, Qt::Key_Escape);
        QVERIFY(!line->isVisible());
        QVERIFY(line->text().isEmpty());
        // The nine rows of five_rows(): a header, three devices, two blanks, the legacy header and
        // two devices.
        QCOMPARE(shown_names(*_table).size(), 9);
        // Escape hands the focus back to the table, so the arrow keys work on rows again without a
        // Tab.
        QTRY_VERIFY(view->hasFocus());
        // The hidden line takes no room.
        QTRY_COMPARE(view->y(), table_top);
    }

    void optionalColumnsStandBetweenTheLinkAndTheButtons() {
        // The adapter each device was found on, as the window looks it up:
        // once for each row, when the row's adapter cell is first read.
        int looked_up = 0;
        // Installed before the first row comes, and counting its calls: the lookup can be costly,
        // so the test watches when it is made and not just what it returns.
        _table->model->set_adapter_of([&looked_up](const ListedDevice& device) {
            ++looked_up;
            return device.section == DeviceSection::ssdp
                       ? QStringLiteral("eth0 10.0.0.254")
                       : QStringLiteral("eth1 ") + QString::fromStdString(device.name);
        });
        five_rows();
        {
            // Sorts behind C and so becomes view row 4. It is the one row here that has a model, a
            // firmware and a serial number to show.
            ListedDevice dev = device("Dev", "http://d/", "10.0.0.4");
            dev.record.server = "XQ7-AX";
            dev.record.version = "4.7.9";
            dev.description->set("serialNumber", "SN-0042");
            _list.insert(dev);
        }
        // Not while the column is hidden.
        QCOMPARE(looked_up, 0);
        const SondrikTableModel& model = *_table->model;
        QHeaderView* header = _table->frame->horizontalHeader();
        QCOMPARE(_table->shown_columns(), QStringList());
        // Columns 5 to 10 are the six optional ones, hidden until somebody chooses them.
        for (int c = 5; c < 11; ++c) QVERIFY(_table->frame->isColumnHidden(c));
        // Shown from the menu of a header row; the menu shows the choice.
        QSignalSpy changed(_table, &SondrikTable::columns_changed);
        const int narrow = _table->frame->minimumWidth();
        {
            std::unique_ptr<QMenu> menu(_table->columns_menu());
            for (const char* name :
                 {"Address", "Model", "Firmware", "UUID", "Serial number", "Adapter"}) {
                QVERIFY(!entry(*menu, name)->isChecked());
                entry(*menu, name)->trigger();
            }
        }
        // One signal for each entry triggered, so a receiver saving the choice sees each step.
        QCOMPARE(changed.count(), 6);
        QCOMPARE(_table->shown_columns(),
                 (QStringList{"address", "model", "firmware", "uuid", "serial", "adapter"}));
        std::unique_ptr<QMenu> menu(_table->columns_menu());
        // A menu made afterwards has to reflect the present choice, because its ticks are set when
        // it is built.
        QVERIFY(entry(*menu, "UUID")->isChecked());
        // More columns need more room, so the table's minimum width grows with them.
        QVERIFY(_table->frame->minimumWidth() > narrow);
        // Name, separator, link, address, model, firmware, UUID, serial
        // number, adapter, separator, buttons.
        QList<int> order;
        for (int v = 0; v < header->count(); ++v) order << header->logicalIndex(v);
        // The header's visual order differs from the model's numbering: the separator and buttons,
        // columns 3 and 4, stay at the far right, and column 10, the serial number, is shown
        // before column 9, the adapter.
        QCOMPARE(order, (QList<int>{0, 1, 2, 5, 6, 7, 8, 10, 9, 3, 4}));

        // The header rows name them, with a line at their left edge; the
        // device rows show their texts, empty where a section has none.
        auto texts = [&](int row) {
            // Collects the six optional cells of one row in the model's numbering, whatever order
            // the view shows them in.
            QStringList out;
            for (int c = 5; c < 11; ++c) out << model.index(row, c).data().toString();
            return out;
        };
        // In the model's order: the serial number last.
        QCOMPARE(texts(0),
                 (QStringList{"Address", "Model", "Firmware", "UUID", "Adapter", "Serial number"}));
        QCOMPARE(texts(7),
                 (QStringList{"Address", "Model", "Firmware", "UUID", "Adapter", "Serial number"}));
        QCOMPARE(texts(1), (QStringList{"10.0.0.1", "", "", "uuid-a", "eth0 10.0.0.254", ""}));
        QCOMPARE(texts(4),
                 (QStringList{"10.0.0.4", "XQ7-AX", "4.7.9", "", "eth0 10.0.0.254", "SN-0042"}));
        // A legacy device has an address and an adapter but no model, firmware, UUID or serial
        // number, so those cells are empty.
        QCOMPARE(texts(8), (QStringList{"10.0.0.1", "", "", "", "eth1 10.0.0.1", ""}));
        QCOMPARE(texts(5), (QStringList{"", "", "", "", "", ""}));
        // The rows have been read once by now. Reading them again must answer from what was kept,
        // so the counter may not move.
        const int asked = looked_up;
        for (const int row : {1, 4, 8}) texts(row);
        QCOMPARE(looked_up, asked);
        for (int c = 5; c < 11; ++c) {
            QCOMPARE(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                     texts(0).at(c - 5));
            // Header, blank and device rows alike use the plain label kind in these columns; none
            // of them holds a link or buttons.
            for (const int row : {0, 1, 5, 7, 8})
                QCOMPARE(model.index(row, c).data(SondrikTableModel::KindRole).toInt(),
                         static_cast<int>(CellKind::label));
            QVERIFY(model.index(0, c).data(SondrikTableModel::LineRole).toBool());
            QVERIFY(!model.index(1, c).data(SondrikTableModel::LineRole).toBool());
            QCOMPARE(model.index(2, c).data(Qt::BackgroundRole).value<QColor>(), EVEN);
        }
        // Hidden again, from the settings' names; unknown names are ignored.
        _table->set_shown_columns({"uuid", "colour"});
        // The names come from stored settings, which may hold one that no column has; "colour" is
        // passed over and the rest still applies.
        QCOMPARE(_table->shown_columns(), QStringList{"uuid"});
        _list.clear();
        // Column 8 is the UUID. The choice belongs to the table and not to its rows, so clearing
        // the list leaves it as it was.
        QVERIFY(!_table->frame->isColumnHidden(8));
        QVERIFY(_table->frame->isColumnHidden(5));
    }

    void statusCountsFollowTheRowsAsTheyCome() {
        // The counts the status line shows, kept as rows come and change,
        // against what each step leaves listed (a filter hides rows, it
        // does not unlist them).
        SondrikTableModel& model = *_table->model;
        // This test hands its entries to the model directly and not through the list. One number
        // ahead of the list makes the model take them as new, and the same number is used until
        // the clearing at the end.
        const std::uint64_t generation = _list.generation() + 1;
        std::map<std::string, DeviceList::Entry> listed;
        // Puts a device into a given state: where it is, whom it shares its address with and
        // whether it is gone. The first call for a name adds it; a later one changes it.
        auto state = [&](const std::string& name, const std::string& location,
                         std::vector<std::string> sharing, bool gone) {
            ListedDevice d = device(QString::fromStdString(name), "http://" + location + "/",
                                    location, std::string("uuid-") + name);
            d.record.location = "http://" + location + "/d.xml";
            d.shares_address_with = std::move(sharing);
            if (gone) d.gone_since = std::chrono::system_clock::now();
            auto entry = std::make_shared<const ListedDevice>(std::move(d));
            // change_device() is given the old entry along with the new one, so the counts can be
            // adjusted by the difference. That is why the last entry for each name is kept in the
            // map.
            if (const auto before = listed.find(name); before != listed.end())
                model.change_device(before->second, entry, generation);
            else
                model.add_device(entry, generation);
            listed[name] = entry;
        };
        using Counts = std::tuple<int, int, int>;  // gone, shared addresses, sharing devices
        auto counts = [&] {
            return Counts{model.gone_count(), model.shared_addresses().first,
                          model.shared_addresses().second};
        };
        state("A", "10.0.0.1", {"uuid-B"}, false);
        state("B", "10.0.0.1", {"uuid-A"}, false);
        state("C", "10.0.0.2", {}, false);
        // A and B are at one address: none gone, one shared address, two devices sharing it.
        QCOMPARE(counts(), (Counts{0, 1, 2}));
        state("D", "10.0.0.3", {"uuid-E"}, true);
        state("E", "10.0.0.3", {"uuid-D"}, false);
        // D and E add a second address and two more devices. D counts as gone and as sharing at
        // the same time.
        QCOMPARE(counts(), (Counts{1, 2, 4}));
        // B moves away: A and B no longer share; D is back, C gone.
        state("B", "10.0.0.4", {}, false);
        state("A", "10.0.0.1", {}, false);
        state("D", "10.0.0.3", {"uuid-E"}, false);
        state("C", "10.0.0.2", {}, true);
        // The address of A and B has left the count together with both devices, D and E remain,
        // and C has taken D's place as the one that is gone.
        QCOMPARE(counts(), (Counts{1, 1, 2}));
        model.set_filter(QStringLiteral("nothing like it"));
        // The change happens while the filter hides the row, and the count of gone devices still
        // drops to 0.
        state("C", "10.0.0.2", {}, false);
        QCOMPARE(counts(), (Counts{0, 1, 2}));
        model.add_device(std::make_shared<const ListedDevice>(ListedDevice::legacy("10.0.0.9")),
                         generation);
        model.set_filter({});
        // A legacy device adds to none of the three numbers, and taking the filter off does not
        // count anything twice.
        QCOMPARE(counts(), (Counts{0, 1, 2}));
        model.clear(generation + 1);
        // A clearing takes the counts back to zero, so the next search does not start from old
        // numbers.
        QCOMPARE(counts(), (Counts{0, 0, 0}));
    }

    void cutShortTextsShowTheirWholeTextAsATooltip() {
        // 22 characters six times over, 132 in all, which is wider than the name column of this
        // window.
        const QString long_name = QString(QStringLiteral("Very long device name ")).repeated(6);
        ssdp(long_name, "http://l/", "10.0.0.1");
        ssdp("Short", "http://s/", "10.0.0.2");
        DeviceView* view = _table->frame;
        // Asks for the tooltip of a cell as a resting mouse would. An old tooltip may take a
        // moment to go, and reading its text by mistake would pass for the new one, so it is
        // hidden and waited for first. "?" marks one that would not go.
        auto tooltip_at = [view](int row, int column) -> QString {
            QToolTip::hideText();
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return QStringLiteral("?");
            const QPoint at = view->visualRect(view->model()->index(row, column)).center();
            QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(rendered(tooltip_at(2, 0)), long_name);  // sorted below "Short"
        // A name that fits and has no note beside it needs no tooltip, and neither does the short
        // link of the long-named row.
        QCOMPARE(tooltip_at(1, 0), QString());
        QCOMPARE(tooltip_at(2, 2), QString());
        QCOMPARE(tooltip_at(0, 0), QString());  // the header row
        QToolTip::hideText();
    }

    // Device text is text: a name's markup is shown as written, never
    // rendered (nor does it restyle the note beside it), and the characters
    // that would hide or reorder text show as marks in the cell, the tooltip
    // and the accessible name. A long name is cut in its cell, whole in its
    // tooltip.
    void hostileNamesAreShownAsPlainTextWithVisibleMarks() {
        const QString long_name = QString(10000, QLatin1Char('n'));
        // In the cell a hidden character is replaced by its code in angle brackets, so U+200B
        // reads as that code where it stood. Letters of other scripts and emoji are left as they
        // are; for those the third field is empty.
        const struct {
            const char* what;
            QString name;
            QString cell;  // what the cell shows; empty: the name as it is
        } cases[] = {
            {"markup",
             QStringLiteral("<h1>Big</h1><a href='x'>link</a><img src='/etc/x.png'><i>"),
             {}},
            {"bidi override", QStringLiteral("evil\u202Eexe.txt"),
             QStringLiteral("evil\u27E8U+202E\u27E9exe.txt")},
            {"isolates and marks", QStringLiteral("a\u2066b\u2069c\u200Fd"),
             QStringLiteral("a\u27E8U+2066\u27E9b\u27E8U+2069\u27E9c\u27E8U+200F\u27E9d")},
            {"zero-width", QStringLiteral("Kit\u200Bchen\uFEFF\u2060"),
             QStringLiteral("Kit\u27E8U+200B\u27E9chen\u27E8U+FEFF\u27E9\u27E8U+2060\u27E9")},
            {"controls", QStringLiteral("x\x1b]0;owned\x07\u009b\x7fy\nz"),
             QStringLiteral("x\u27E8U+001B\u27E9]0;owned\u27E8U+0007\u27E9\u27E8U+009B\u27E9"
                            "\u27E8U+007F\u27E9y\u27E8U+000A\u27E9z")},
            {"other scripts and emoji stay", QStringLiteral("Küche 厨房 مطبخ 🍳"), {}},
            {"10,000 characters", long_name, long_name.left(299) + QChar(0x2026)},
        };
        for (const auto& c : cases) {
            _list.clear();
            // Sharing its address, the row has a note beside the name.
            ListedDevice d = device(c.name, "http://10.0.0.1/", "10.0.0.1", std::string("uuid-1"));
            // The sharing gives the row a note as well, so the tooltip mixes the table's own words
            // with the device's. That is where markup in a name could affect text beside it.
            d.shares_address_with = {"uuid-2"};
            _list.insert(d);
            const QModelIndex name = _table->model->index(1, SondrikTableModel::NAME_COLUMN);
            const QString cell = c.cell.isEmpty() ? c.name : c.cell;
            // A shared address adds the UUID's end to the name.
            QCOMPARE(name.data().toString(), cell.size() < 300 ? cell + " (uuid-1)" : cell);
            const QString tooltip = name.data(Qt::ToolTipRole).toString();
            QVERIFY2(!styled(tooltip), c.what);
            // Rendering first means the comparison is with what a user reads. Escaped markup has
            // then turned back into the characters of the name.
            QString read = rendered(tooltip);
            QVERIFY2(read.endsWith(QStringLiteral("Address 10.0.0.1 is also answered by uuid-2.")),
                     c.what);
            // Long text may be broken over lines in the tooltip, as a line feed or as Qt's line
            // separator. Both are taken out so that a name of 10,000 characters can be found in
            // one piece.
            read.remove(QLatin1Char('\n')).remove(QChar(QChar::LineSeparator));
            QVERIFY2(read.contains(shown_text(c.name)), c.what);
            QVERIFY2(!has_hidden(name.data().toString()), c.what);
            QAccessibleInterface* table = QAccessible::queryAccessibleInterface(_table->frame);
            // The accessible name is held to the same rules as the cell: hidden characters marked,
            // and at most 300 characters, so a screen reader is not kept busy by one name.
            const QString spoken = table->tableInterface()->cellAt(0, 0)->text(QAccessible::Name);
            QVERIFY2(!has_hidden(spoken) && spoken.size() <= 300, c.what);
        }
    }

    // What the datagrams claimed beyond their sender is said beside the
    // name: where a LOCATION pointed, who else announced a unit's UUID.
    void claimsBeyondTheSenderAreSaidBesideTheName() {
        ListedDevice elsewhere =
            device("Box", "10.0.0.1", "10.0.0.1", std::nullopt, RowTag::not_local);
        // Without a description, as for a device whose LOCATION was not followed.
        elsewhere.description.reset();
        // The host is text from the network too. The hidden character at its end must come out as
        // a mark within the note.
        elsewhere.pointed_to = "127.0.0.1\u202E";
        _list.insert(elsewhere);
        // Sorts after "Box", so the notes are read from rows 1 and 2. This one has a description
        // of its own and keeps its link; the other addresses are told beside it.
        ListedDevice unit = device("Camera", "http://10.0.0.2/", "10.0.0.2", std::string("uuid-1"));
        unit.also_announced_from = {"10.0.0.8", "10.0.0.9"};
        _list.insert(unit);
        const auto note = [this](int row) {
            return _table->model->index(row, SondrikTableModel::NAME_COLUMN)
                .data(SondrikTableModel::NoteRole)
                .toString();
        };
        QCOMPARE(note(1), QStringLiteral("Its LOCATION named another host, 127.0.0.1\u27E8U+202E"
                                         "\u27E9: nothing was fetched from there, and it is listed "
                                         "by its model and the address it answered from."));
        QCOMPARE(note(2), QStringLiteral("Its UUID is also announced from 10.0.0.8, 10.0.0.9, "
                                         "while it still answers here."));
        const QString tooltip = _table->model->index(2, SondrikTableModel::NAME_COLUMN)
                                    .data(Qt::ToolTipRole)
                                    .toString();
        QVERIFY2(rendered(tooltip).contains(QStringLiteral("also announced from 10.0.0.8")),
                 qPrintable(tooltip));
    }

    // A full list is said once a search, and forgotten by the next.
    void aFullListIsToldOnceUntilCleared() {
        QSignalSpy told(_table->model, &SondrikTableModel::list_full);
        // Fills the list to its limit with distinct addresses, counting through the last two
        // numbers: i = 300 gives 10.1.1.44.
        for (std::size_t i = 0; i < DeviceList::MAX_DEVICES; ++i)
            _list.insert(ListedDevice::legacy("10.1." + std::to_string(i / 256) + "." +
                                              std::to_string(i % 256)));
        // Holding as many as it can is not yet "full"; the word is for a list that had to turn a
        // device away.
        QVERIFY(!_table->model->full());
        _list.insert(ListedDevice::legacy("10.9.9.9"));
        _list.insert(ListedDevice::legacy("10.9.9.8"));
        // Two devices are turned away and the signal comes once, so the user is not told again for
        // each further answer.
        QCOMPARE(told.count(), 1);
        QVERIFY(_table->model->full());
        _list.clear();
        // Clearing resets the state along with the rows, so the next search can tell of a full
        // list again.
        QVERIFY(!_table->model->full());
    }

    // A pretty-printed description without presentationURL, admitted: the
    // row, its accessible name and the export read "Name" on one line, and
    // its address is plain text.
    void aPrettyPrintedNameReadsAsItsWordsEverywhere() {
        // The function given here stands in for fetching a description, so the path from admission
        // to the table runs without a network. It returns a name broken over lines and no
        // presentationURL.
        Admission admission(_list, {}, [](const std::string&, std::stop_token) {
            Properties description;
            description.set("friendlyName", "\n      Name\n    ");
            return std::optional<UPnPDescription>(description);
        });
        admission.add_new_item_task(
            {"MiniDLNA", "1.3.0", "http://10.0.0.9:8200/rootDesc.xml", "10.0.0.9", "u-9"},
            net::Endpoint{"10.0.0.9", 1900}, false);
        const QModelIndex name = _table->model->index(1, SondrikTableModel::NAME_COLUMN);
        const QModelIndex link = _table->model->index(1, SondrikTableModel::LINK_COLUMN);
        QCOMPARE(name.data().toString(), QStringLiteral("Name"));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(_table->frame);
        QCOMPARE(table->tableInterface()->cellAt(0, 0)->text(QAccessible::Name),
                 QStringLiteral("Name"));
        // With no page named in the description, the link cell falls back to the device's address.
        QCOMPARE(link.data().toString(), QStringLiteral("10.0.0.9"));
        QVERIFY(!link.data(SondrikTableModel::PointerRole).toBool());
        QCOMPARE(name.data(SondrikTableModel::NoteRole).toString(),
                 QStringLiteral("It offers no web page."));
        SearchReport report;
        const std::string csv = _table->list_csv(report);
        // Skips the heading line, then compares the first 30 characters of the device's line,
        // which end with the first digit of the version 1.3.0. The empty field follows the
        // address.
        QCOMPARE(csv.substr(csv.find("\r\n") + 2).substr(0, 30),
                 std::string("ssdp,Name,10.0.0.9,,MiniDLNA,1"));
        // The heading and one device make two line breaks. A third would mean that those around
        // the name had reached the export.
        QCOMPARE(std::count(csv.begin(), csv.end(), '\n'), 2);
    }

    // What opens is the link the device sent; what the cell shows is marked.
    void aLinkWithHiddenCharactersIsShownMarkedAndOpensAsSent() {
        // The character U+202E reverses the direction of the text after it, so a link shown raw
        // could read as another one.
        ssdp("A", "http://10.0.0.1/\u202Eindex", "10.0.0.1");
        const QModelIndex link = _table->model->index(1, SondrikTableModel::LINK_COLUMN);
        QCOMPARE(link.data().toString(), QStringLiteral("http://10.0.0.1/\u27E8U+202E\u27E9index"));
        _table->frame->activate_link(link);
        // The callback has the link with the character still in it. The mark is for the eye; a
        // link changed by it would lead somewhere else.
        QCOMPARE(_links, QStringList{QStringLiteral("local http://10.0.0.1/\u202Eindex")});
    }

    void theExportWritesWhatTheCommandLineWritesForTheSameList() {
        five_rows();
        // Quotes, a comma and a line break in one name: the three things that CSV has to quote.
        ListedDevice odd = device("Say \"hi\", twice\r\nplease", "http://q/", "10.0.0.5");
        odd.record.server = "XQ7-AX";
        odd.record.version = "4.7.9";
        odd.record.uuid = "uuid-q";
        odd.description = Properties{};
        _list.insert(odd);
        // Every address's answers; 10.0.0.2 only announced itself, so its
        // adapter address is where the routes lead (nowhere, here).
        SearchReport report;
        // Two adapters, of which the loopback one is not searched. The export still lists it with
        // the reason.
        report.start({{"lo", {"127.0.0.1"}}, {"eth0", {"198.18.0.1", "198.18.5.1"}}});
        SearchAddressResult searched;
        searched.answers = 4;
        report.address_ended("198.18.0.1", searched);
        // One of eth0's two addresses fails, so the comparison covers adapters with a mixed
        // outcome as well as good ones.
        SearchAddressResult failed{SearchAddressResult::Status::bind_failed,
                                   std::make_error_code(std::errc::address_in_use), 0};
        report.address_ended("198.18.5.1", failed);
        for (const char* host : {"10.0.0.1", "10.0.0.3", "10.0.0.5"})
            report.answer_received("198.18.0.1", host);
        report.legacy_answered("198.18.0.1", "10.0.0.1");
        report.legacy_answered("198.18.0.1", "10.0.0.2");

        // The command line's outcome of the same list: each listed device,
        // in the list's order.
        cli::SearchOutcome outcome;
        // The adapters are taken from the same report that the table gets, so a difference between
        // the two texts can come only from how they are written or from the order of the devices.
        outcome.adapters = report.adapters();
        for (const DeviceList::Entry& listed : _list.devices())
            outcome.devices.push_back(report.device(*listed));
        // Five from five_rows() and the odd one. Legacy devices are exported along with the SSDP
        // ones.
        QCOMPARE(outcome.devices.size(), std::size_t{6});
        QCOMPARE(_table->list_json(report), cli::to_json(outcome));
        // Compared as whole texts, so spacing, field order and line ends count too. A script
        // written for the command line's output can then read the window's.
        QCOMPARE(_table->list_csv(report), cli::to_csv(outcome));
        const std::string json = _table->list_json(report);
        QVERIFY(json.find("\"skipped\": \"loopback address\"") != std::string::npos);
        QVERIFY(json.find("\"legacy_answers\": 2") != std::string::npos);
        QVERIFY(_table->list_csv(report).find("\"Say \"\"hi\"\", twice\r\nplease\"") !=
                std::string::npos);

        // A filtered table exports what it shows; the adapters stay the search's.
        _table->model->set_filter(QStringLiteral("b"));
        // The filter "b" leaves B alone, which is second in the SSDP section. The adapters in the
        // copy are not touched.
        cli::SearchOutcome shown = outcome;
        shown.devices = {report.device(*_list.section(DeviceSection::ssdp).at(1))};
        QCOMPARE(shown.devices.front().name, std::string("B"));
        QCOMPARE(_table->list_json(report), cli::to_json(shown));
        QCOMPARE(_table->list_csv(report), cli::to_csv(shown));
    }

    // A maker's unit whose model another listed unit shares shows its
    // UUID's end in one form: in its cell, what is copied, the settings
    // dialog's title. Foreign devices and units alone of their model keep
    // their names.
    void unitsOfOneModelAreToldApartByTheirUuidsEndEverywhere() {
        // The mark is an ellipsis with the last eight characters of the UUID, in brackets:
        // "5d3f0000-0000-4000-8000-0000c91e2b44" gives c91e2b44.
        const QString end_a = QStringLiteral(" (\u2026c91e2b44)");
        const QString end_b = QStringLiteral(" (\u2026c91e2b55)");
        // The ends appear when two listed units have the same model, whatever their names or
        // addresses; "xq7-ax" and "XQ7-AX" count as one. In the third case admission has already
        // put the end into the name, and it must be shown once and in the common form, not twice.
        const struct {
            const char* what;
            std::vector<ListedDevice> devices;
            QStringList names;  // rows 1 and 2
        } cases[] = {
            {"a model listed once",
             {unit("Camera", UNIT_A, "XQ7-AX", "10.0.0.1"),
              unit("Camera", UNIT_B, "LX4-SER", "10.0.0.2")},
             {"Camera", "Camera"}},
            {"one model at two addresses",
             {unit("Camera", UNIT_A, "XQ7-AX", "10.0.0.1"),
              unit("Camera", UNIT_B, "xq7-ax", "10.0.0.2")},
             {"Camera" + end_a, "Camera" + end_b}},
            {"one model at one address, the second named by admission",
             {unit("Camera", UNIT_A, "XQ7-AX", "10.0.0.1"),
              unit(QStringLiteral("XQ7-AX \u2026c91e2b55"), UNIT_B, "XQ7-AX", "10.0.0.1")},
             {"Camera" + end_a, "XQ7-AX" + end_b}},
            {"a foreign device of that model and name",
             {unit("Camera", UNIT_A, "XQ7-AX", "10.0.0.1"),
              unit("Camera", std::nullopt, "XQ7-AX", "10.0.0.2")},
             {"Camera", "Camera"}},
        };
        for (const auto& c : cases) {
            _list.clear();
            _settings_calls.clear();
            for (const ListedDevice& d : c.devices) _list.insert(d);
            // mid(1) leaves out the top header, so the names are those of rows 1 and 2.
            QCOMPARE(shown_names(*_table).mid(1), c.names);
            _table->frame->selectAll();
            QCOMPARE(_table->selection_text(),
                     c.names[0] + "\t10.0.0.1\thttp://10.0.0.1/\n" + c.names[1] + "\t" +
                         QString::fromStdString(c.devices[1].record.host) + "\thttp://" +
                         QString::fromStdString(c.devices[1].record.host) + "/");
            std::unique_ptr<QMenu> menu(_table->row_menu(1));
            entry(*menu, "Copy name")->trigger();
            QCOMPARE(QGuiApplication::clipboard()->text(), c.names[0]);
            entry(*menu, "Change network settings")->trigger();
            // The first field of the recorded call is the name the settings dialog is given, which
            // must be the one in the cell and on the clipboard.
            QCOMPARE(_settings_calls.value(0).section(QLatin1Char('|'), 0, 0), c.names[0]);
        }

        // The first unit's row takes its end when a second of its model
        // comes, and the next search starts over.
        _list.clear();
        _list.insert(unit("Camera", UNIT_A, "XQ7-AX", "10.0.0.1"));
        QCOMPARE(shown_names(*_table).mid(1), QStringList{"Camera"});
        _list.insert(unit("Other", UNIT_B, "XQ7-AX", "10.0.0.2"));
        // The earlier row changes too: the second unit's arrival makes the first one's name
        // ambiguous, although nothing about that device is new.
        QCOMPARE(shown_names(*_table).mid(1), (QStringList{"Camera" + end_a, "Other" + end_b}));
        // The cut keeps the end.
        QVERIFY(_table->model->index(1, 0).data(SondrikTableModel::EndKeptRole).toBool());
        _list.clear();
        _list.insert(unit("Other", UNIT_B, "XQ7-AX", "10.0.0.2"));
        // UNIT_B is now the only one of its model, so the end is gone from its name and the cell
        // may be cut in the ordinary way again.
        QCOMPARE(shown_names(*_table).mid(1), QStringList{"Other"});
        QVERIFY(!_table->model->index(1, 0).data(SondrikTableModel::EndKeptRole).toBool());
    }

    // Units selected together go on to the batch in table order, with the
    // selected units that cannot take new settings and why; other rows of
    // the selection are passed over.
    void selectedUnitsAreHandedOnTogetherWithThoseThatCannotJoin() {
        std::vector<std::vector<SondrikTable::SelectedUnit>> batches;
        std::vector<std::vector<SondrikTable::RefusedUnit>> refusals;
        // One call adds to both lists, so batches[n] and refusals[n] belong together.
        _table->batch_settings_click = [&](std::vector<SondrikTable::SelectedUnit> units,
                                           std::vector<SondrikTable::RefusedUnit> refused) {
            batches.push_back(std::move(units));
            refusals.push_back(std::move(refused));
        };
        // Five SSDP rows, A to E, at view rows 1 to 5, and one legacy row at 9: A and E can take
        // settings, B is foreign, C has old firmware, and D gives no UUID.
        _list.insert(unit("A", UNIT_A, "XQ7-AX", "10.0.0.1"));
        _list.insert(unit("B", std::nullopt, "Router", "10.0.0.2"));
        ListedDevice old_firmware = unit("C", UNIT_C, "XQ7-AX", "10.0.0.3");
        old_firmware.settings = SettingsState::disabled;
        old_firmware.record.version = "4.7.1";
        _list.insert(old_firmware);
        ListedDevice no_uuid = unit("D", std::string(), "LX4-SER", "10.0.0.4");
        _list.insert(no_uuid);
        _list.insert(unit("E", UNIT_B, "XQ7-AX", "10.0.0.5"));
        old("10.0.0.9");
        DeviceView* view = _table->frame;
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        view->setFocus();
        const QString entry_text = QStringLiteral("Change network settings of 2 devices\u2026");
        // Looks the entry up by its object name, since its text changes with the selection, and
        // returns text and state. An empty text means that the menu has no such entry.
        auto batch_entry = [this](int row) {
            std::unique_ptr<QMenu> menu(_table->row_menu(row));
            for (QAction* action : menu->actions())
                if (action->objectName() == QStringLiteral("batch_settings_action"))
                    return std::pair{action->text(), action->isEnabled()};
            return std::pair{QString(), false};
        };
        // One unit selected: the entry is there, not to be chosen.
        view->setCurrentIndex(view->model()->index(1, 0));
        QCOMPARE(
            batch_entry(1),
            std::pair(QStringLiteral("Change network settings of several devices\u2026"), false));
        QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        // The shortcut obeys the same rule as the menu entry: with fewer than two units that
        // qualify, nothing is handed on.
        QVERIFY(batches.empty());
        // Down to E with Shift held: every SSDP row selected, two units
        // that can take new settings among them; the legacy row Ctrl+Space
        // adds is passed over.
        for (int i = 0; i < 4; ++i) QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        // Ctrl with an arrow moves the cursor and leaves the selection alone. From row 5 it passes
        // over the blanks and the legacy header to row 9, and Ctrl+Space then adds that row.
        QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(view->currentIndex().row(), 9);
        QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(selected_rows(), (QList<int>{1, 2, 3, 4, 5, 9}));
        const auto offered = batch_entry(3);
        QCOMPARE(offered.first, entry_text);
        QVERIFY(offered.second);
        QCOMPARE(batch_entry(9), offered);  // on any selected row's menu
        QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(batches.size(), std::size_t{1});
        // A and E, in table order. Six rows are selected; C and D go to the refused, while B and
        // the legacy row appear in neither list.
        QCOMPARE(batches[0].size(), std::size_t{2});
        const SondrikTable::SelectedUnit& a = batches[0][0];
        // A carries its UUID's end since other units of its model are listed, so a dialog that
        // names several units can tell them apart.
        QCOMPARE(a.name, QStringLiteral("A (\u2026c91e2b44)"));
        QCOMPARE(a.uuid, UNIT_A);
        QCOMPARE(a.address, std::string("10.0.0.1"));
        QCOMPARE(a.location, std::string("http://10.0.0.1:80/description.xml"));
        QCOMPARE(a.link, QStringLiteral("http://10.0.0.1/"));
        QCOMPARE(a.model, QStringLiteral("XQ7-AX"));
        QCOMPARE(batches[0][1].uuid, UNIT_B);
        QCOMPARE(refusals[0].size(), std::size_t{2});
        QCOMPARE(refusals[0][0].name, QStringLiteral("C (\u2026c91e2b66)"));
        QCOMPARE(refusals[0][0].uuid, UNIT_C);
        QCOMPARE(refusals[0][0].reason,
                 QStringLiteral("Its firmware, 4.7.1, cannot take the change."));
        // D keeps its plain name: it is alone of its model, and there is no UUID to take an end
        // from.
        QCOMPARE(refusals[0][1].name, QStringLiteral("D"));
        QCOMPARE(refusals[0][1].address, std::string("10.0.0.4"));
        QCOMPARE(refusals[0][1].reason,
                 QStringLiteral("It gives no UUID, which the change is addressed to."));
        // The menu's entry does the same.
        std::unique_ptr<QMenu> menu(_table->row_menu(1));
        for (QAction* action : menu->actions())
            if (action->objectName() == QStringLiteral("batch_settings_action")) action->trigger();
        QCOMPARE(batches.size(), std::size_t{2});
        QCOMPARE(batches[1].size(), std::size_t{2});
        // Ctrl+Space takes E out of the selection: one unit left.
        view->setCurrentIndex(view->model()->index(5, 0));
        // Setting the current index has left row 5 alone selected; these calls add row 1 and name
        // row 5 once more, so that A and E are the selection.
        view->selectionModel()->select(view->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view->selectionModel()->select(view->model()->index(5, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(batch_entry(5).second, true);
        QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(!view->selectionModel()->isRowSelected(5, {}));
        // A is left as the one unit, and the entry is disabled again, even when the menu is opened
        // on A itself.
        QCOMPARE(batch_entry(1).second, false);
        // Without a receiver the table offers no such entry.
        _table->batch_settings_click = nullptr;
        // The empty text shows that the entry is absent and not merely disabled.
        QCOMPARE(batch_entry(1).first, QString());
    }

    // A conflict row's menu selects the units present at its address.
    void theUnitsAtOneAddressAreSelectedFromAConflictRow() {
        // The three differ in their UUIDs, so they are listed side by side at one address and not
        // dropped as duplicates.
        _list.insert(unit("A", UNIT_A, "XQ7-AX", "10.0.0.1"));
        _list.insert(unit("B", UNIT_B, "XQ7-AX", "10.0.0.1"));
        _list.insert(unit("C", UNIT_C, "XQ7-AX", "10.0.0.1"));
        _list.insert(
            unit("D", std::string("5d3f0000-0000-4000-8000-0000c91e2b77"), "XQ7-AX", "10.0.0.2"));
        ssdp("Router", "http://10.0.0.3/", "10.0.0.3");
        QCOMPARE(shown_names(*_table).size(), 6);
        const QString select = QStringLiteral("Select the units at one address");
        // D is alone at its address and the router, below, is a foreign device; neither menu has
        // the entry.
        std::unique_ptr<QMenu> alone(_table->row_menu(4));
        QVERIFY(entry(*alone, select) == nullptr);
        QVERIFY(entry(*std::unique_ptr<QMenu>(_table->row_menu(5)), select) == nullptr);
        // Leaves another row selected first, to see that the menu entry replaces the selection and
        // does not add to it.
        _table->frame->setCurrentIndex(_table->model->index(4, 0));
        std::unique_ptr<QMenu> menu(_table->row_menu(2));
        entry(*menu, select)->trigger();
        QCOMPARE(selected_rows(), (QList<int>{1, 2, 3}));
        // The cursor goes to the row whose menu was used, not to the first of the selected ones.
        QCOMPARE(_table->frame->currentIndex().row(), 2);
    }

    // A unit given new settings says so until it is listed at its new
    // address, then that it is there; the next search forgets both.
    void aChangedUnitIsMarkedUntilItAnnouncesItselfAndTheNextSearch() {
        _list.insert(unit("A", UNIT_A, "XQ7-AX", "198.18.1.10"));
        _list.insert(unit("B", UNIT_B, "XQ7-AX", "198.18.1.11"));
        const QModelIndex name = _table->model->index(1, 0);
        // No icon to begin with, so the one found later must come from the mark.
        QVERIFY(name.data(Qt::DecorationRole).isNull());
        QCOMPARE(_table->changed_state(UNIT_A), ChangeMark::none);
        QSignalSpy changed(_table->model, &QAbstractItemModel::dataChanged);
        _table->mark_changed(UNIT_A, "198.18.1.104");
        // One signal for the marked row is enough for the view to repaint it; the other rows are
        // not reported as changed.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(_table->changed_state(UNIT_A), ChangeMark::waiting);
        QCOMPARE(_table->changed_state(UNIT_B), ChangeMark::none);
        const QString waiting =
            QStringLiteral("Changed to 198.18.1.104, waiting for it to announce itself.");
        QCOMPARE(name.data(SondrikTableModel::NoteRole).toString(), waiting);
        QVERIFY(rendered(name.data(Qt::ToolTipRole).toString()).contains(waiting));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(_table->frame);
        // The note is given to assistive technology as the cell's description, since the icon
        // alone would tell a screen reader nothing.
        QCOMPARE(table->tableInterface()->cellAt(0, 0)->text(QAccessible::Description), waiting);
        const QIcon waiting_icon = name.data(Qt::DecorationRole).value<QIcon>();
        QVERIFY(!waiting_icon.isNull());
        QVERIFY(_table->model->index(2, 0).data(Qt::DecorationRole).isNull());

        // Listed at its new address (its row moves there), it is there.
        ListedDevice moved = unit("A", UNIT_A, "XQ7-AX", "198.18.1.104");
        // The same UUID at another address updates the row that is there. The count stays at
        // three: the header and two units.
        _list.insert(moved);
        QCOMPARE(_table->model->rowCount(), 3);
        const QModelIndex now = _table->model->index(1, 0);
        QCOMPARE(_table->model->entry_at(1)->record.host, std::string("198.18.1.104"));
        QCOMPARE(_table->changed_state(UNIT_A), ChangeMark::arrived);
        QCOMPARE(now.data(SondrikTableModel::NoteRole).toString(),
                 QStringLiteral("Changed to 198.18.1.104: at its new address."));
        const QIcon there = now.data(Qt::DecorationRole).value<QIcon>();
        QVERIFY(!there.isNull());
        // The cache keys differ, so the two states have different pictures and not just different
        // notes.
        QVERIFY(there.cacheKey() != waiting_icon.cacheKey());

        // Marked when it is there already: there at once.
        _table->mark_changed(UNIT_B, "198.18.1.11");
        QCOMPARE(_table->changed_state(UNIT_B), ChangeMark::arrived);
        _list.clear();
        // Both marks go with the clearing. Listing A again at its new address must then give an
        // ordinary row, as the lines below check.
        QCOMPARE(_table->changed_state(UNIT_A), ChangeMark::none);
        QCOMPARE(_table->changed_state(UNIT_B), ChangeMark::none);
        _list.insert(unit("A", UNIT_A, "XQ7-AX", "198.18.1.104"));
        QVERIFY(_table->model->index(1, 0).data(Qt::DecorationRole).isNull());
        QVERIFY(_table->model->index(1, 0).data(SondrikTableModel::NoteRole).toString().isEmpty());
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
        // Each case builds a button of its own, outside the table. It gets either a picture and no
        // text or the fallback text and no picture, and a click must work in both forms.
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
        // The same check on a row's real buttons: both found their pictures and show no fallback
        // text.
        for (auto* button : {ours->settings_button, ours->info_button}) {
            QVERIFY(!button->icon().isNull());
            QVERIFY(button->text().isEmpty());
        }
    }

    void buttonsOfEveryRowShareOnePixmapPerImage() {
        // Qt's pixmap cache keeps what it draws by the pixmap's identity:
        // buttons made again after every search must not each bring their own.
        RowButton first;
        RowButton second;
        set_button_face(&first, ButtonSettings::SETTINGS_IMAGE, QStringLiteral("S"));
        set_button_face(&second, ButtonSettings::SETTINGS_IMAGE, QStringLiteral("S"));
        const QSize size(16, 16);
        // Equal cache keys mean that both buttons draw from the same pixmap. The disabled look is
        // made from the picture by a further step, so it is checked on its own.
        QCOMPARE(first.icon().pixmap(size).cacheKey(), second.icon().pixmap(size).cacheKey());
        QCOMPARE(first.icon().pixmap(size, QIcon::Disabled).cacheKey(),
                 second.icon().pixmap(size, QIcon::Disabled).cacheKey());
    }

  private:
    // Makes a device as a finished fetch would leave it: tagged local unless told otherwise, with
    // a description that is present but empty. A test that needs a device without one has to reset
    // it.
    static ListedDevice device(const QString& name, const std::string& link, const std::string& ip,
                               std::optional<std::string> uuid = std::nullopt,
                               RowTag tag = RowTag::local) {
        ListedDevice device;
        device.name = name.toStdString();
        device.link = link;
        device.tag = tag;
        device.record.host = ip;
        // The record cannot tell an absent UUID from an empty one, since both become empty text.
        // The difference is kept in the settings state, worked out from the optional itself in the
        // next line.
        device.record.uuid = uuid.value_or("");
        device.settings = settings_state(uuid);
        device.description = Properties{};
        return device;
    }
    // The usual way in for the tests: the list decides whether the device is a duplicate, and the
    // table hears of it from the list.
    void ssdp(const QString& name, const std::string& link, const std::string& ip,
              std::optional<std::string> uuid = std::nullopt, RowTag tag = RowTag::local) {
        _list.insert(device(name, link, ip, std::move(uuid), tag));
    }
    void old(const std::string& ip) { _list.insert(ListedDevice::legacy(ip)); }
    // A maker's unit (a foreign device without a UUID) of `model`, its
    // description at `ip`.
    static ListedDevice unit(const QString& name, std::optional<std::string> uuid,
                             const std::string& model, const std::string& ip) {
        // The link and the LOCATION are both made from the address, so units at different
        // addresses differ in both. The version is one that takes new settings, unless a test sets
        // the state itself.
        ListedDevice listed = device(name, "http://" + ip + "/", ip, std::move(uuid));
        listed.record.server = model;
        listed.record.version = "4.7.9";
        listed.record.location = "http://" + ip + ":80/description.xml";
        return listed;
    }
    // The three UUIDs differ in their last two digits, so the shortened ends c91e2b44, c91e2b55
    // and c91e2b66 still tell them apart.
    inline static const std::string UNIT_A = "5d3f0000-0000-4000-8000-0000c91e2b44";
    inline static const std::string UNIT_B = "5d3f0000-0000-4000-8000-0000c91e2b55";
    inline static const std::string UNIT_C = "5d3f0000-0000-4000-8000-0000c91e2b66";
    // A foreign SSDP device with a model and firmware in its SERVER line.
    void ssdp_model(const QString& name, const std::string& link, const std::string& ip,
                    const std::string& model, const std::string& firmware) {
        // The model goes into the field that the filter and the model column read; the UUID stays
        // absent, so the device counts as foreign.
        ListedDevice listed = device(name, link, ip);
        listed.record.server = model;
        listed.record.version = firmware;
        _list.insert(listed);
    }
    // Three SSDP rows (a maker's model, a foreign device, a maker's model
    // that cannot take a settings change and has no description) and two
    // legacy rows.
    void five_rows() {
        ssdp("A", "http://a/", "10.0.0.1", std::string("uuid-a"));
        ssdp("B", "http://b/", "10.0.0.2");
        ssdp("C", "10.0.0.3", "10.0.0.3", std::string(), RowTag::not_local);
        old("10.0.0.1");
        old("10.0.0.2");
    }
    static QStringList entries(const QMenu& menu) {
        // Separators are skipped, so the lists compared in the tests hold what a user can choose.
        // An entry that opens a submenu counts as one text.
        QStringList texts;
        for (const QAction* action : menu.actions())
            if (!action->isSeparator()) texts << action->text();
        return texts;
    }
    static QAction* entry(const QMenu& menu, const QString& text) {
        // The text has to match in full, and the first match is returned. Null means that there is
        // no such entry, which some tests ask about on purpose.
        for (QAction* action : menu.actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    QList<int> selected_rows() const {
        QList<int> rows;
        for (const QModelIndex& index : _table->frame->selectionModel()->selectedRows())
            rows << index.row();
        // A selection is reported in no promised order, so it is sorted before it is compared.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Row numbers count the top header as 0, so the first device is at 1. The result is null for a
    // row that has no buttons or is too far from the view to hold a widget, and the tests use both
    // answers.
    ButtonSettings* buttons_at(int view_row) {
        _table->sync_buttons();
        return qobject_cast<ButtonSettings*>(
            _table->frame->indexWidget(_table->frame->model()->index(view_row, 4)));
    }

    // Outlives the window, whose table watches it.
    DeviceList _list;
    // Declared before the window, like the list, so both are destroyed after it: members go in
    // reverse order, and the table holds on to the two until then.
    UiDispatcher _ui;
    std::unique_ptr<QWidget> _window;
    // Not owned here. init() sets it anew for each test, and it is valid until cleanup() destroys
    // the window.
    SondrikTable* _table = nullptr;
    // What the table's callbacks have received since init(), in the order of the calls.
    QStringList _settings_calls, _info_calls, _links;
};

// Makes the main function with a QApplication, which widgets need, and runs the private slots. The
// included moc file belongs to the class above, which is declared in a source file and not in a
// header.
QTEST_MAIN(TestTable)
#include "test_table.moc"
