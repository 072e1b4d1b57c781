// The information dialog and link opening, offscreen; the browser is replaced
// by a recorder registered for http and https.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <functional>

#include "dialogs/links.h"
#include "dialogs/modal_dialog.h"
#include "dialogs/prop_dialog.h"
#include "discovery/ssdp_record.h"
#include "support/browser_recorder.h"
#include "support/hidden_characters.h"
#include "support/stdout_capture.h"
#include "ui/shown_text.h"

using namespace sondrik;
using sondrik::testing::StdoutCapture;

namespace {

// These tests open the information dialog on hand-made properties and check its rows, its
// selectable values and which links reach a browser. The helper here queues the script before the
// blocking run(), and rejects the dialog after ten seconds if the script has not closed it. Opened
// addresses collect in the shared recorder `_browser`, which init() empties before each test;
// tests that loop over cases empty it again themselves. Checks on widgets run inside the script,
// those on opened addresses mostly after it. Where printed text matters, a StdoutCapture is
// created before the action and read with restore().
void run_with(PropDialog& dialog, std::function<void()> script) {
    QTimer::singleShot(0, &dialog, [script, &dialog] {
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        script();
    });
    QTimer::singleShot(10000, &dialog, [&dialog] { dialog.reject(); });
    dialog.run();
}

// Joins each caption with its value, relying on the labels under "dialog_body" having been created
// in the order caption, value, caption, value. The dialog must have a child of that name, as the
// result of the search is used unchecked.
QStringList rows(const PropDialog& dialog) {
    QStringList out;
    auto* grid = dialog.findChild<QWidget*>(QStringLiteral("dialog_body"));
    auto labels = grid->findChildren<QLabel*>();
    // Steps by two: eight labels give i = 0, 2, 4, 6 and so four rows. The bound i + 1 keeps the
    // second index in range and drops an unpaired last label.
    for (int i = 0; i + 1 < labels.size(); i += 2) out << labels[i]->text() + labels[i + 1]->text();
    return out;
}

using sondrik::testing::has_hidden;

}  // namespace

class TestPropDialog : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this slot before each test function, so addresses opened by one test are not
    // counted in the next.
    void init() { _browser.opened.clear(); }

    void dialogsAndBoxesHaveNoMinimiseOrMaximiseButton() {
        // CustomizeWindowHint switches off the default title bar buttons, so the close button must
        // be asked for by name and the other two must be absent.
        auto plain = [](Qt::WindowFlags flags) {
            return (flags & Qt::CustomizeWindowHint) && (flags & Qt::WindowTitleHint) &&
                   (flags & Qt::WindowCloseButtonHint) &&
                   !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        };
        PropDialog dialog(QStringLiteral("Kitchen"), Properties(), QString(), nullptr);
        QVERIFY(plain(dialog.windowFlags()));
        // Starts without flags, so the last check fails if the queued lambda never reached the
        // box.
        Qt::WindowFlags box_flags;
        // Queued beforehand because show_message_box does not return until the box is closed. The
        // flags are copied before accept() closes it.
        QTimer::singleShot(0, this, [&box_flags] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            box_flags = box->windowFlags();
            qobject_cast<QMessageBox*>(box)->accept();
        });
        show_message_box(nullptr, QMessageBox::Information, QStringLiteral("Title"),
                         QStringLiteral("Text"));
        QVERIFY(plain(box_flags));
    }

    // Nine properties go in and six rows come out. "specVersion" and "serialNumber" have no value
    // and "major" has no caption, so none of them gets a row; the rest keep the order in which
    // they were set.
    void localRowShowsCaptionedPropertiesInDocumentOrder() {
        Properties d;
        d.set("specVersion", std::nullopt);
        d.set("major", "1");  // no caption
        d.set("friendlyName", "Kitchen");
        d.set("manufacturer", "Acme");
        d.set("manufacturerURL", "http://acme.example/");
        d.set("serialNumber", std::nullopt);  // empty element
        d.set("modelURL", "acme.example/model");
        d.set("presentationURL", "index.html");
        d.set("version", "4.7.9");
        // The presentation row shows this full address, passed as the third argument, and not the
        // relative "index.html" among the properties.
        PropDialog dialog(QStringLiteral("Kitchen"), d,
                          QStringLiteral("http://10.0.0.5/index.html"), nullptr);
        run_with(dialog, [&] {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Kitchen"));
            QCOMPARE(rows(dialog), (QStringList{"Friendly name: Kitchen", "Manufacturer: Acme",
                                                "Manufacturer URL: http://acme.example/",
                                                "Model URL: acme.example/model",
                                                "Presentation URL: http://10.0.0.5/index.html",
                                                "Firmware version: 4.7.9"}));
            auto* manufacturer_url = dialog.findChild<QLabel*>(QStringLiteral("manufacturerURL"));
            auto* model_url = dialog.findChild<QLabel*>(QStringLiteral("modelURL"));
            auto* presentation = dialog.findChild<QLabel*>(QStringLiteral("presentationURL"));
            QVERIFY(manufacturer_url->font().underline());
            QCOMPARE(manufacturer_url->cursor().shape(), Qt::PointingHandCursor);
            // "acme.example/model" has no http or https scheme, so it is shown as a plain value
            // without the underline of a link.
            QVERIFY(!model_url->font().underline());
            QVERIFY(presentation->font().underline());

            // Clicks: a web address opens, a plain value, a caption and the
            // background do not.
            QTest::mouseClick(manufacturer_url, Qt::LeftButton);
            QTest::mouseClick(presentation, Qt::LeftButton);
            QTest::mouseClick(model_url, Qt::LeftButton);
            // The first label in the dialog is a caption, so this click must open nothing.
            QTest::mouseClick(dialog.findChildren<QLabel*>().first(), Qt::LeftButton);
            StdoutCapture out;
            QTest::mouseClick(dialog.findChild<QWidget*>(QStringLiteral("dialog_body")),
                              Qt::LeftButton, {}, QPoint(1, 1));
            // The capture covers the background click alone, which is expected to print exactly
            // one line.
            const std::string printed = out.restore();
            QCOMPARE(std::count(printed.begin(), printed.end(), '\n'), 1);
            // Return closes, also with the focus on a value.
            QTest::keyClick(&dialog, Qt::Key_Tab);
            // After Tab the focus is on a value label, so the Return sent to it has to get through
            // to the dialog for the dialog to close.
            QVERIFY(qobject_cast<QLabel*>(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(!dialog.isVisible());
        });
        // The list is compared in click order, and its length shows that the other clicks opened
        // nothing.
        QCOMPARE(_browser.opened,
                 (QList<QUrl>{QUrl("http://acme.example/"), QUrl("http://10.0.0.5/index.html")}));
        QCOMPARE(dialog.cancel_button, nullptr);
    }

    // A serial number or a web address is copied by mouse or keyboard; a drag
    // over a web address selects it without opening it. Escape closes.
    void valuesAreSelectedAndCopiedAndEscapeCloses() {
        Properties d;
        d.set("friendlyName", "Kitchen");
        d.set("serialNumber", "SN-00:1A:2B");
        d.set("manufacturerURL", "http://acme.example/");
        PropDialog dialog(QStringLiteral("Kitchen"), d, QString(), nullptr);
        run_with(dialog, [&] {
            auto* serial = dialog.findChild<QLabel*>(QStringLiteral("serialNumber"));
            auto* url = dialog.findChild<QLabel*>(QStringLiteral("manufacturerURL"));
            // The look stays: plain text, the default cursor, the link's hand.
            QCOMPARE(serial->textFormat(), Qt::PlainText);
            QCOMPARE(serial->cursor().shape(), Qt::ArrowCursor);
            QCOMPARE(url->cursor().shape(), Qt::PointingHandCursor);

            // Keyboard: Tab reaches the values in order, select all, copy.
            QTest::keyClick(&dialog, Qt::Key_Tab);
            // The first Tab lands on the friendly name and this one moves on to the serial number,
            // in the order of the rows.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), serial);
            QTest::keyClick(serial, Qt::Key_A, Qt::ControlModifier);
            QCOMPARE(serial->selectedText(), QStringLiteral("SN-00:1A:2B"));
            QTest::keyClick(serial, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("SN-00:1A:2B"));

            // Mouse: a drag across the web address selects it and opens nothing.
            const QPoint from(url->contentsRect().left() + 6, url->height() / 2);
            const QPoint to(url->contentsRect().right() - 2, url->height() / 2);
            QTest::mousePress(url, Qt::LeftButton, {}, from);
            // Built by hand so that the left button counts as held during the move; the event's
            // own button is NoButton because a move is not caused by a button. Without a held
            // button the label would not select.
            QMouseEvent move(QEvent::MouseMove, QPointF(to), url->mapToGlobal(QPointF(to)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(url, &move);
            QTest::mouseRelease(url, Qt::LeftButton, {}, to);
            // The release ends on the link just as a click would, so the selection is what must
            // keep the address from opening.
            QVERIFY(url->hasSelectedText());
            QVERIFY(_browser.opened.isEmpty());

            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!dialog.isVisible());
        });
        QVERIFY(_browser.opened.isEmpty());
    }

    void notLocalRowShowsTheRecordsFields() {
        // The last field is empty on purpose: unlike a property without a value, it still gets its
        // row, "UUID: ".
        SSDPRecord r{"XQ7-AX", "4.7.9", "http://10.0.0.5:80/d.xml", "10.0.0.5", ""};
        PropDialog dialog(QStringLiteral("XQ7-AX"), record_properties(r),
                          QStringLiteral("10.0.0.5"), nullptr);
        run_with(dialog, [&] {
            QCOMPARE(rows(dialog), (QStringList{"SSDP server: XQ7-AX", "Firmware version: 4.7.9",
                                                "URL: 10.0.0.5", "UUID: "}));
            QTest::mouseClick(dialog.ok_button, Qt::LeftButton);
        });
        QVERIFY(_browser.opened.isEmpty());
    }

    void onlyWellFormedWebAddressesReachTheBrowser() {
        struct Case {
            const char* link;
            bool opens;
        } cases[] = {{"http://10.0.0.5/", true},      {"https://10.0.0.5:8443/x", true},
                     {"HTTP://10.0.0.5/", true},      {"httpx://10.0.0.5/", false},
                     {"http:/10.0.0.5", false},       {"http://", false},
                     {"http://10.0.0.5/ a b", false}, {"http://exa mple/", false}};
        for (const auto& c : cases) {
            _browser.opened.clear();
            StdoutCapture out;
            QCOMPARE(open_web_link(QLatin1String(c.link)), c.opens);
            const std::string printed = out.restore();
            QCOMPARE(_browser.opened.size(), c.opens ? 1 : 0);
            // The return value, the recorder and the output must agree: an opened link prints
            // nothing, and a refused one prints something and opens nothing.
            QCOMPARE(printed.empty(), c.opens);
        }
    }

    // What a device sends is shown as text: markup as written, hidden
    // characters as marks (in the title, the values and their accessible
    // names), and a value of 10,000 characters wraps and scrolls inside a
    // dialog that stays within the screen.
    void hostileValuesStayTextAndTheDialogFitsTheScreen() {
        const struct {
            // Passed to the QVERIFY2 checks as their message, so a failure tells which case it
            // belongs to.
            const char* what;
            std::string name;
            std::string manufacturer;
        } cases[] = {
            {"10,000 characters without a space", std::string(10000, 'n'), "Acme"},
            {"10,000 characters in words",
             [] {
                 // Each round adds five characters, so the loop ends at exactly 10,000 after 2,000
                 // rounds. The spaces offer places to break the line, which the case before this
                 // one lacks.
                 std::string words;
                 while (words.size() < 10000) words += "word ";
                 return words;
             }(),
             "Acme"},
            {"markup and a bidi override", "evil\u202Eexe.txt",
             "<h1>Big</h1><img src='/etc/x.png'><i>"},
            {"controls and zero-width", "x\x1b]0;owned\x07\u200By", "A\u2066c\u2069me\xc2\x9b"},
        };
        // The available area leaves out space taken by things like a task bar. The frame geometry
        // compared with it below includes the title bar.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (const auto& c : cases) {
            Properties d;
            d.set("friendlyName", c.name);
            d.set("manufacturer", c.manufacturer);
            d.set("manufacturerURL", "http://acme.example/\u202Eexe");
            QWidget parent;
            parent.resize(400, 300);
            parent.show();
            PropDialog dialog(QString::fromStdString(c.name), d, QString(), &parent);
            _browser.opened.clear();
            // Shows that the script was entered at all; if it were skipped, none of its checks
            // would have run.
            bool ran = false;
            run_with(dialog, [&] {
                ran = true;
                QVERIFY2(screen.contains(dialog.frameGeometry()), c.what);
                QVERIFY2(!has_hidden(dialog.windowTitle()), c.what);
                // The title is limited to 100 characters even where the name has 10,000, whereas
                // the label below must carry the whole value.
                QVERIFY2(dialog.windowTitle().size() <= 100, c.what);
                for (const char* key : {"friendlyName", "manufacturer", "manufacturerURL"}) {
                    auto* label = dialog.findChild<QLabel*>(QLatin1String(key));
                    // Dereferenced without a check, which is fine for these three keys because all
                    // of them were set above.
                    const QString sent = QString::fromStdString(*d.get(key));
                    QCOMPARE(label->textFormat(), Qt::PlainText);
                    QCOMPARE(label->text(), shown_text(sent));
                    // A long value wraps, and is not cut short.
                    QCOMPARE(label->wordWrap(), sent.size() > 1000);
                    // heightForWidth() gives the height the wrapped text needs at the label's
                    // present width; a smaller label would cut off its last lines.
                    QVERIFY2(!label->wordWrap() ||
                                 label->height() >= label->heightForWidth(label->width()),
                             c.what);
                    const QString spoken =
                        QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
                    QVERIFY2(!has_hidden(spoken), c.what);
                }
                // The link opens as the device sent it, not as shown.
                QTest::mouseClick(dialog.findChild<QLabel*>(QStringLiteral("manufacturerURL")),
                                  Qt::LeftButton);
                dialog.accept();
            });
            QVERIFY2(ran, c.what);
            // One address per case, since the recorder was emptied above. It still contains the
            // raw U+202E, while the label shows that character as a mark.
            QCOMPARE(_browser.opened,
                     QList<QUrl>{QUrl(QStringLiteral("http://acme.example/\u202Eexe"))});
        }
    }

    // A link that cannot be opened is named on standard output with what
    // the device put in it escaped: no control sequence reaches a terminal.
    void aRefusedLinkIsPrintedWithItsControlsEscaped() {
        StdoutCapture out;
        // ESC ] 0 ; up to the BEL character is the sequence that sets a terminal's window title,
        // so printed raw it would act on the terminal.
        QVERIFY(!open_web_link(QStringLiteral("http\x1b]0;owned\x07x\u202E")));
        const std::string printed = out.restore();
        QCOMPARE(printed,
                 std::string("Can't open this link: http\\x1b]0;owned\\x07x\\u202e is not a "
                             "web address.\n"));
    }

  private:
    // One recorder serves the whole test object, which is why its list has to be cleared between
    // tests and between cases.
    sondrik::testing::BrowserRecorder _browser;
};

QTEST_MAIN(TestPropDialog)
#include "test_prop_dialog.moc"
