#include "dialogs/prop_dialog.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstdio>

#include "dialogs/links.h"
#include "ui/cursor.h"
#include "ui/shown_text.h"

namespace sondrik {
namespace {

// The value a label stands for, as the device sent it: what a click opens.
constexpr const char* VALUE_PROPERTY = "sondrik_value";
// The title is a device's name: a window title needs no more of it.
constexpr qsizetype TITLE_CHARACTERS = 100;
// A value longer than this wraps.
constexpr int VALUE_CHARACTERS = 60;

// The values in a scrolled area as large as they are, up to the room the
// screen leaves: a device's long value wraps, and what still does not fit
// scrolls instead of pushing the dialog off the screen.
class ValuesArea : public QScrollArea {
  public:
    explicit ValuesArea(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        // Tab goes from value to value, and the area follows the focus.
        setFocusPolicy(Qt::NoFocus);
    }

    QSize sizeHint() const override {
        if (widget() == nullptr) return QScrollArea::sizeHint();
        const QSize content = widget()->sizeHint();
        const QSize room = _room();
        QSize size = content.boundedTo(room);
        // A bar that shows takes room from the other side.
        if (content.width() > room.width())
            size.rheight() =
                std::min(room.height(), size.height() + horizontalScrollBar()->sizeHint().height());
        if (content.height() > room.height())
            size.rwidth() =
                std::min(room.width(), size.width() + verticalScrollBar()->sizeHint().width());
        return size;
    }

  private:
    // The screen's free area less what the dialog needs around the values
    // (its margins, its buttons).
    QSize _room() const {
        const QScreen* on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
        const QSize available = on != nullptr ? on->availableGeometry().size() : QSize(800, 600);
        const int around = 6 * fontMetrics().height();
        return {std::max(100, available.width() - around),
                std::max(100, available.height() - around)};
    }
};

}  // namespace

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
        {"found_by", QT_TRANSLATE_NOOP("sondrik::PropDialog", "Found by")},
    };
    return captions;
}

PropDialog::PropDialog(const QString& device_name, const Properties& properties, const QString& url,
                       QWidget* parent)
    : ModalDialog(parent, shown_text_cut(device_name, TITLE_CHARACTERS), Buttons::ok_only),
      _properties(properties),
      _url(url) {
    setObjectName(QStringLiteral("prop_dialog"));
}

QWidget* PropDialog::body(QWidget* master) {
    auto* outer = new QVBoxLayout(master);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* area = new ValuesArea(master);
    area->setObjectName(QStringLiteral("values_area"));
    auto* values = new QWidget(area);
    values->setObjectName(QStringLiteral("values"));
    auto* grid = new QGridLayout(values);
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

        auto* name = new QLabel(tr("%1: ").arg(tr(caption)), values);
        name->setFont(caption_font);
        name->setContentsMargins(5, 0, 5, 0);
        grid->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);

        const bool presentation = key == "presentationURL";
        const QString text = presentation ? _url : QString::fromStdString(*value);
        // Device text: plain, its hidden characters shown, wrapped when long.
        auto* label = new QLabel(values);
        label->setTextFormat(Qt::PlainText);
        label->setText(shown_text(text));
        label->setProperty(VALUE_PROPERTY, text);
        label->setObjectName(QString::fromStdString(key));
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
        // Only a value too long for one line wraps, in lines of about that
        // width: short ones keep their line.
        const int line = VALUE_CHARACTERS * label->fontMetrics().averageCharWidth();
        if (label->sizeHint().width() > line) {
            label->setWordWrap(true);
            label->setMinimumWidth(line);
        }
        grid->addWidget(label, row, 1, Qt::AlignLeft | Qt::AlignTop);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);
    area->setWidget(values);
    outer->addWidget(area);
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
        const QVariant value = label->property(VALUE_PROPERTY);
        text = value.isValid() ? value.toString() : label->text();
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
