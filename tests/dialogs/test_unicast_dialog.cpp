// The list of addresses searched directly: what cannot be read is refused
// with its reason, in the user's language, and nothing of it is added.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <functional>

#include "dialogs/unicast_dialog.h"

using namespace sondrik;

class TestUnicastDialog : public QObject {
    Q_OBJECT

    // Types each text into the entry and presses Add, then cancels; the
    // error line after each.
    QStringList refusals_of(const QStringList& texts) {
        QStringList errors;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<UnicastDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("unicast_entry"));
            auto* add = dialog->findChild<QPushButton*>(QStringLiteral("unicast_add"));
            auto* error = dialog->findChild<QLabel*>(QStringLiteral("unicast_error"));
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("unicast_list"));
            for (const QString& text : texts) {
                entry->setText(text);
                QTest::mouseClick(add, Qt::LeftButton);
                errors << (error->isVisible() ? error->text() : QString());
                QCOMPARE(list->count(), 0);
                QCOMPARE(entry->text(), text);  // kept, to be mended
            }
            QTest::mouseClick(dialog->cancel_button, Qt::LeftButton);
        });
        UnicastDialog dialog(nullptr);
        dialog.run();
        return errors;
    }

  private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("sondrik2-test"));
        QCoreApplication::setApplicationName(QStringLiteral("unicast_dialog_tests"));
        QSettings().clear();
    }

    void eachReasonNamesWhatWasTyped() {
        const QStringList typed = {
            QStringLiteral("ftp://198.18.9.10/d.xml"),
            QStringLiteral("http://198.18.9.10/a b"),
            QStringLiteral("http://printer.local/d.xml"),
            QStringLiteral("10.0.5.0/x"),
            QStringLiteral("10.0.0.0/21"),
            QStringLiteral("10.0.5.50-10.0.5.10"),
            QStringLiteral("10.0.5.7/24"),
            QStringLiteral("126.255.255.255-127.0.0.1"),
            QStringLiteral("printer.local"),
            QStringLiteral("127.0.0.1"),
        };
        const QStringList expected = {
            QStringLiteral("Not added: “ftp://198.18.9.10/d.xml”: only http and https URLs are "
                           "fetched."),
            QStringLiteral("Not added: “http://198.18.9.10/a b” is not a URL that can be read."),
            QStringLiteral("Not added: “http://printer.local/d.xml”: the URL's host must be an "
                           "IPv4 address a description may be fetched from."),
            QStringLiteral("Not added: “10.0.5.0/x” is no range (an address such as 10.0.5.20, a "
                           "range such as 10.0.5.0/24 or 10.0.5.10-10.0.5.50, or a description "
                           "URL such as http://10.0.5.20:49152/description.xml)."),
            QStringLiteral("Not added: “10.0.0.0/21” holds 2048 addresses; a range may hold 1024 "
                           "at most (a /22)."),
            QStringLiteral("Not added: “10.0.5.50-10.0.5.10”: the range ends before it begins."),
            // (a question would end in "?.")
            QStringLiteral("Not added: “10.0.5.7/24” does not begin its range; that range is "
                           "10.0.5.0/24."),
            QStringLiteral("Not added: “126.255.255.255-127.0.0.1” holds 127.0.0.0, which cannot "
                           "be asked (loopback, multicast or broadcast)."),
            QStringLiteral("Not added: “printer.local” is no address (an address such as "
                           "10.0.5.20, a range such as 10.0.5.0/24 or 10.0.5.10-10.0.5.50, or a "
                           "description URL such as http://10.0.5.20:49152/description.xml)."),
            QStringLiteral("Not added: “127.0.0.1” cannot be asked (loopback, multicast or "
                           "broadcast)."),
        };
        QCOMPARE(refusals_of(typed), expected);
    }

    // The window's languages word the reason too, not only the frame.
    void theReasonInGerman() {
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/i18n/sondrik2_de.qm")));
        QCoreApplication::installTranslator(&german);
        const QStringList errors = refusals_of({QStringLiteral("10.0.0.0/21")});
        QCoreApplication::removeTranslator(&german);
        QCOMPARE(errors, QStringList(QStringLiteral(
                             "Nicht hinzugefügt: „10.0.0.0/21“ umfasst 2048 Adressen; ein Bereich "
                             "darf höchstens 1024 umfassen (ein /22).")));
    }
};

QTEST_MAIN(TestUnicastDialog)
#include "test_unicast_dialog.moc"
