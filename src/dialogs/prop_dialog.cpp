#include "dialogs/prop_dialog.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <cstdio>

#include "dialogs/links.h"
#include "ui/cursor.h"

namespace sondrik {

const std::vector<std::pair<const char*, const char*>>& PropDialog::labels() {
    static const std::vector<std::pair<const char*, const char*>> captions{
        {"friendlyName", QT_TRANSLATE_NOOP("sondrik::PropDialog", "Friendly name")},
        {"manufacturer", QT_TRANSLATE_NOOP("sondrik::PropDialog", "Manufacturer")},
        {"manufacturerURL", QT_TRANSLATE_NOOP("sondrik::PropDialog", "Manufacturer URL")},
        {"modelDescription", QT_TRANSLATE_NOOP("sondrik::PropDialog", "Model description")},
        {"modelName", QT_TRANSLATE_NOOP("sondrik::PropDialog", "Model name")},
        {"modelNumber", QT_TRANSLATE_NOOP("sondrik::PropDialog", "Model number")},
        {"modelURL", QT_TRANSLATE_NOOP("sondrik::PropDialog", "Model URL")},
        {"serialNumber", QT_TRANSLATE_NOOP("sondrik::PropDialog", "Serial number")},
        {"UDN", QT_TRANSLATE_NOOP("sondrik::PropDialog", "UDN")},
        {"presentationURL", QT_TRANSLATE_NOOP("sondrik::PropDialog", "Presentation URL")},
        {"server", QT_TRANSLATE_NOOP("sondrik::PropDialog", "SSDP server")},
        {"uuid", QT_TRANSLATE_NOOP("sondrik::PropDialog", "UUID")},
        {"version", QT_TRANSLATE_NOOP("sondrik::PropDialog", "Firmware version")},
        {"ssdp_url", QT_TRANSLATE_NOOP("sondrik::PropDialog", "URL")},
    };
    return captions;
}

PropDialog::PropDialog(const QString& device_name, const Properties& properties, const QString& url,
                       QWidget* parent)
    : ModalDialog(parent, device_name, Buttons::ok_only), _properties(properties), _url(url) {
    setObjectName(QStringLiteral("prop_dialog"));
}

QWidget* PropDialog::body(QWidget* master) {
    auto* grid = new QGridLayout(master);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    const QFont text_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QFont caption_font = text_font;
    caption_font.setBold(true);
    QFont link_font = text_font;
    link_font.setUnderline(true);

    int row = 0;
    for (const auto& [key, value] : _properties.entries()) {
        if (!value) continue;
        const char* caption = nullptr;
        for (const auto& [k, c] : labels())
            if (key == k) caption = c;
        if (caption == nullptr) continue;

        auto* name = new QLabel(tr("%1: ").arg(tr(caption)), master);
        name->setFont(caption_font);
        name->setContentsMargins(5, 0, 5, 0);
        grid->addWidget(name, row, 0, Qt::AlignLeft);

        const bool presentation = key == "presentationURL";
        const QString text = presentation ? _url : QString::fromStdString(*value);
        auto* label = new QLabel(text, master);
        label->setObjectName(QString::fromStdString(key));
        label->setTextFormat(Qt::PlainText);
        // Serial numbers and MAC addresses are copied from here; Tab reaches
        // each value for a selection by keyboard.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setFocusPolicy(Qt::StrongFocus);
        label->setContentsMargins(5, 0, 5, 0);
        if (presentation || text.startsWith(QLatin1String("http"))) {
            label->setFont(link_font);
            label->setCursor(pointer_cursor_shape());
        } else {
            label->setFont(text_font);
        }
        grid->addWidget(label, row, 1, Qt::AlignLeft);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    // Every click in the dialog goes to one handler.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    installEventFilter(this);
    return nullptr;
}

bool PropDialog::eventFilter(QObject* watched, QEvent* event) {
    // A click is taken when the button comes up, so that a drag that selects
    // part of a web address does not open it.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* release = static_cast<QMouseEvent*>(event);
        // A release that the clicked element ignores travels on to its
        // parents: handle it once, for the element it was meant for.
        if (release->button() == Qt::LeftButton && release->timestamp() != _last_release) {
            _last_release = release->timestamp();
            _on_click(watched);
        }
    }
    return ModalDialog::eventFilter(watched, event);
}

void PropDialog::_on_click(QObject* clicked) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(clicked)) {
        if (label->hasSelectedText()) return;
        text = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(clicked)) {
        text = button->text();
    } else {
        std::printf("Nothing to open here: the dialog's background has no text.\n");
        std::fflush(stdout);
        return;
    }
    if (text.startsWith(QLatin1String("http"))) open_web_link(text);
}

}  // namespace sondrik
