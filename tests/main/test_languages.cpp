// The window in the language of its locale (LANG, as the test is run with):
// no text of ours that a user can reach is left in English, Qt's own
// buttons speak the same language, and no text is cut short. With
// SONDRIK_SHOTS_DIR set, a shot of each window is kept there.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDomDocument>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <functional>
#include <memory>

#include "dialogs/mipas_dialog.h"
#include "dialogs/prop_dialog.h"
#include "main/sondrik2.h"
#include "support/child_process.h"
#include "support/window_support.h"
#include "table/button_settings.h"
#include "ui/translations.h"

using namespace std::chrono_literals;
using sondrik::Sondrik2;
using sondrik::testing::device_table;
using sondrik::testing::export_action;
using sondrik::testing::listed_device;
using sondrik::testing::scaled;
using sondrik::testing::search_button;
using sondrik::testing::settings_flow;

namespace {

void when_modal(QObject* context, std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isActiveWindow()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(20);
}

}  // namespace

class TestLanguages : public QObject {
    Q_OBJECT

    std::unique_ptr<Sondrik2> _app;
    QString _language;
    // The English source texts whose translation differs: any of them on
    // screen is a text left untranslated.
    QSet<QString> _english;
    QStringList _leaks;
    QStringList _clipped;

    void look_at(const QString& where, const QString& text) {
        if (text.isEmpty()) return;
        // A text made of a source and a device's name ("Device information,
        // Office") still shows the source.
        for (const QString& english : std::as_const(_english))
            if (text == english || text.startsWith(english + QStringLiteral(", ")))
                _leaks << QStringLiteral("%1: \"%2\"").arg(where, text);
    }

    // Every text of a window and its children, and whether each fits.
    void inspect(QWidget* top, const QString& name) {
        sondrik::testing::keep_shot(top->grab().toImage(), _language + QLatin1Char('-') + name);
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        widgets.prepend(top);
        for (QWidget* w : widgets) {
            if (!w->isVisibleTo(top)) continue;
            const QString where = name + QLatin1Char('/') + w->metaObject()->className();
            look_at(where, w->windowTitle());
            look_at(where, w->toolTip());
            look_at(where, w->accessibleName());
            look_at(where, w->accessibleDescription());
            if (auto* label = qobject_cast<QLabel*>(w)) {
                look_at(where, label->text());
                const bool fits = label->wordWrap()
                                      ? label->height() >= label->heightForWidth(label->width())
                                      : label->width() >= label->sizeHint().width();
                if (!fits && !label->text().isEmpty() && label->textFormat() != Qt::RichText)
                    _clipped << QStringLiteral("%1: \"%2\"").arg(where, label->text());
            }
            if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                look_at(where, button->text());
                if (!button->text().isEmpty() && button->width() < button->sizeHint().width())
                    _clipped << QStringLiteral("%1: \"%2\"").arg(where, button->text());
            }
            if (auto* group = qobject_cast<QGroupBox*>(w)) {
                look_at(where, group->title());
                if (group->width() < group->fontMetrics().horizontalAdvance(group->title()))
                    _clipped << QStringLiteral("%1: \"%2\"").arg(where, group->title());
            }
            if (auto* entry = qobject_cast<QLineEdit*>(w)) look_at(where, entry->placeholderText());
            for (QAction* action : w->actions()) {
                look_at(where + QStringLiteral("/action"), action->text());
                look_at(where + QStringLiteral("/action"), action->toolTip());
            }
        }
    }

  private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        _language = QLocale::system().name().left(2);
        QVERIFY2(_language != QLatin1String("en") && _language != QLatin1String("C"),
                 "run with LANG naming a language of ours");
        QVERIFY(sondrik::install_translators(*QCoreApplication::instance()));
        QFile ts(QStringLiteral(SONDRIK_TRANSLATIONS_DIR "/sondrik2_%1.ts").arg(_language));
        QVERIFY(ts.open(QIODevice::ReadOnly));
        QDomDocument document;
        QVERIFY(document.setContent(&ts));
        const QDomNodeList messages = document.elementsByTagName(QStringLiteral("message"));
        for (int i = 0; i < messages.size(); ++i) {
            const QDomElement message = messages.at(i).toElement();
            const QString source = message.firstChildElement(QStringLiteral("source")).text();
            QDomElement translation = message.firstChildElement(QStringLiteral("translation"));
            QString translated = translation.text();
            if (translation.firstChildElement(QStringLiteral("numerusform")).isElement())
                translated = translation.firstChildElement(QStringLiteral("numerusform")).text();
            if (translated != source) _english.insert(source);
        }
        QVERIFY(_english.size() > 50);

        _app = std::make_unique<Sondrik2>();
        _app->window()->resize(640, 420);
        _app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app->window()));
        _app->start_thread_search();
        QTRY_VERIFY_WITH_TIMEOUT(search_button(*_app)->isEnabled(),
                                 static_cast<int>(scaled(20s).count()));
        _app->devices().insert(listed_device("Office Access Point", "198.18.1.10", true));
        _app->devices().insert(listed_device("Print Station", "198.18.1.14", false));
        _app->devices().insert(sondrik::ListedDevice::legacy("198.18.1.16"));
        QTRY_COMPARE(device_table(*_app)->model->ssdp_row_count(), 2);
        QTest::qWait(100);
    }

    void cleanupTestCase() {
        if (_app) _app->shutdown();
        _app.reset();
    }

    void theMainWindowAndItsMenus() {
        inspect(_app->window(), QStringLiteral("window"));
        // The table's texts: its header rows, column titles and notes.
        auto* model = device_table(*_app)->model;
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->is_header_row(row))
                look_at(QStringLiteral("table header row"), model->index(row, 0).data().toString());
        for (int column = 0; column < model->columnCount(); ++column)
            look_at(QStringLiteral("column title"),
                    model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        look_at(QStringLiteral("settings tooltip"), sondrik::ButtonSettings::settings_tooltip());
        std::unique_ptr<QMenu> menu(device_table(*_app)->row_menu(1));
        menu->popup(_app->window()->mapToGlobal(QPoint(40, 80)));
        QTRY_VERIFY(menu->isVisible());
        inspect(menu.get(), QStringLiteral("row-menu"));
        menu->hide();
        std::unique_ptr<QMenu> columns(device_table(*_app)->columns_menu());
        columns->popup(_app->window()->mapToGlobal(QPoint(40, 40)));
        QTRY_VERIFY(columns->isVisible());
        inspect(columns.get(), QStringLiteral("columns-menu"));
        columns->hide();
        QVERIFY2(_leaks.isEmpty(), qPrintable(_leaks.join(QLatin1Char('\n'))));
    }

    void dialogsAndBoxes() {
        // The settings dialog, then its warning for an empty form.
        sondrik::MIPASDialog dialog(
            sondrik::SettingsFlow::exchange_title(), QStringLiteral("Office Access Point"),
            QStringLiteral("5d3f0000-0000-4000-8000-000000000010"), _app->window());
        dialog.set_addresses(QStringLiteral("198.18.1.10"), QStringLiteral("198.18.1.1"));
        bool warned = false;
        when_modal(this, [&](QWidget* shown) {
            inspect(shown, QStringLiteral("settings-dialog"));
            when_modal(this, [&](QWidget* box) {
                inspect(box, QStringLiteral("settings-warning"));
                warned = true;
                qobject_cast<QMessageBox*>(box)->accept();
                when_modal(this, [&](QWidget* again) { qobject_cast<QDialog*>(again)->reject(); });
            });
            QTest::keyClick(dialog.password_entry, Qt::Key_Return);
        });
        dialog.run();
        QVERIFY(warned);

        sondrik::Properties properties;
        properties.set("friendlyName", "Office Access Point");
        properties.set("manufacturer", "Sim Devices");
        properties.set("modelName", "XQ7-AX");
        properties.set("serialNumber", "0001");
        properties.set("UDN", "uuid:5d3f0000-0000-4000-8000-000000000010");
        properties.set("presentationURL", "/index.html");
        properties.set("version", "4.7.9");
        sondrik::PropDialog info(QStringLiteral("Office Access Point"), properties,
                                 QStringLiteral("http://198.18.1.10/index.html"), _app->window());
        when_modal(this, [&](QWidget* shown) {
            inspect(shown, QStringLiteral("information-dialog"));
            qobject_cast<QDialog*>(shown)->accept();
        });
        info.run();

        // The boxes that end a settings change, and the export's failure.
        const std::pair<const char*, sondrik::ExchangeResult> results[] = {
            {"success-confirmed", {true, false}},
            {"success-found", {false, true}},
            {"success-both", {true, true}},
            {"error", {false, false}}};
        for (const auto& [name, result] : results) {
            when_modal(this, [&, name](QWidget* box) {
                inspect(box, QString::fromLatin1(name));
                qobject_cast<QMessageBox*>(box)->accept();
            });
            settings_flow(*_app)->show_exchange_result(result);
        }
        when_modal(this, [&](QWidget* box) {
            inspect(box, QStringLiteral("export-failed"));
            qobject_cast<QMessageBox*>(box)->accept();
        });
        QVERIFY(
            !export_action(*_app)->export_to(QStringLiteral("/nonexistent-folder/devices.csv")));

        QVERIFY2(_leaks.isEmpty(), qPrintable(_leaks.join(QLatin1Char('\n'))));
        QVERIFY2(_clipped.isEmpty(), qPrintable(_clipped.join(QLatin1Char('\n'))));
    }

    void qtsOwnButtonsSpeakTheLanguage() {
        // A box of Qt's own words: its Cancel is not "Cancel".
        QMessageBox box(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
                        QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes, _app->window());
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')) ==
                     QLatin1String("Cancel"),
                 false);
        QCOMPARE(
            box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')) == QLatin1String("Yes"),
            false);
    }
};

QTEST_MAIN(TestLanguages)
#include "test_languages.moc"
