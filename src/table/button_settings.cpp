#include "table/button_settings.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPixmapCache>

#include "ui/contrast.h"
#include "ui/cursor.h"

namespace sondrik {
namespace {

constexpr int ICON_SIZE = 16;
// A focus ring as wide as the guidelines ask of one that is to be seen.
constexpr int FOCUS_RING_WIDTH = 2;

}  // namespace

void set_button_face(RowButton* button, const QString& image, const QString& fallback) {
    // Every row's button shows the same pixmap. An icon read from the file
    // for each button would be a new pixmap each time, and Qt's pixmap cache
    // keeps what it draws of each (and its disabled look) by the pixmap's
    // identity: buttons made again after every search would fill the cache
    // up to its limit of megabytes.
    const QString key = QStringLiteral("sondrik_button:") + image;
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap) && pixmap.load(image)) QPixmapCache::insert(key, pixmap);
    if (!pixmap.isNull()) {
        button->setIcon(QIcon(pixmap));
        button->setIconSize(QSize(ICON_SIZE, ICON_SIZE));
    } else {
        button->setText(fallback);
    }
}

QString ButtonSettings::settings_tooltip() {
    return tr("Change network settings...");
}
QString ButtonSettings::settings_unavailable_tooltip() {
    return tr(
        "Change network settings...\n\nChange of the network settings in this "
        "firmware version is unavailable");
}
QString ButtonSettings::settings_beyond_reach_tooltip() {
    return tr(
        "Change network settings...\n\nThis device was found only by asking its address "
        "directly. A settings change travels by multicast on this computer's own networks "
        "and cannot reach it.");
}
QString ButtonSettings::information_tooltip() {
    return tr("Device information");
}
const QString ButtonSettings::SETTINGS_IMAGE = QStringLiteral(":/images/settings2.png");
const QString ButtonSettings::INFORMATION_IMAGE = QStringLiteral(":/images/properties.png");

RowButton::RowButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setAutoFillBackground(true);
    // Out of the window's Tab chain: the table moves the focus from row to
    // row itself, making the buttons of rows out of view as it goes.
    setFocusPolicy(Qt::NoFocus);
}

void RowButton::_paint_background(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Button, color);
    setPalette(p);
}

void RowButton::set_background(const QColor& color) {
    bg_default = color;
    // Also under the mouse: a recoloured row shows its new colour at once.
    _paint_background(color);
}

QColor RowButton::focus_color() const {
    const QColor row = bg_default.isValid() ? bg_default : palette().color(QPalette::Window);
    const QColor away = relative_luminance(row) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    return readable_on(palette().color(QPalette::Active, QPalette::Highlight), row, away,
                       CONTROL_CONTRAST + 0.5);
}

void RowButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    if (!hasFocus()) return;
    // The style's own focus frame is faint on the rows' light colours.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(focus_color(), FOCUS_RING_WIDTH));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void RowButton::enterEvent(QEnterEvent* event) {
    if (isEnabled()) _paint_background(QColor(ACTIVE_COLOR));
    QToolButton::enterEvent(event);
}

void RowButton::leaveEvent(QEvent* event) {
    if (isEnabled()) _paint_background(bg_default);
    QToolButton::leaveEvent(event);
}

ButtonSettings::ButtonSettings(std::function<void()> command_change,
                               std::function<void()> command_view, const QColor& bg_color,
                               const QString& tag_, bool state_normal, DeviceType type,
                               QWidget* parent)
    : QWidget(parent), tag(tag_), _bg(bg_color) {
    setObjectName(QStringLiteral("row_buttons"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    info_button = new RowButton(this);
    info_button->setObjectName(QStringLiteral("information_button"));
    set_button_face(info_button, INFORMATION_IMAGE, QStringLiteral("i"));
    info_button->setToolTip(information_tooltip());
    info_button->setAccessibleName(information_tooltip());
    info_button->setCursor(pointer_cursor_shape());
    info_button->set_background(bg_color);
    connect(info_button, &QToolButton::clicked, this, [command_view] { command_view(); });
    layout->addWidget(info_button);

    if (type == DeviceType::our) {
        // Qt shows no cursor of its own over a disabled widget: the
        // question-mark arrow of an unavailable settings button is set on an
        // enabled holder around it.
        auto* holder = new QWidget(this);
        holder->setObjectName(QStringLiteral("settings_holder"));
        auto* holder_layout = new QHBoxLayout(holder);
        holder_layout->setContentsMargins(0, 0, 0, 0);
        settings_button = new RowButton(holder);
        settings_button->setObjectName(QStringLiteral("settings_button"));
        holder_layout->addWidget(settings_button);
        set_button_face(settings_button, SETTINGS_IMAGE, QStringLiteral("S"));
        // Said without the dots, as the row's menu says it; the device's
        // name follows it where assistive technology reads it out.
        settings_button->setAccessibleName(tr("Change network settings"));
        if (state_normal) {
            settings_button->setToolTip(settings_tooltip());
            settings_button->setCursor(pointer_cursor_shape());
        } else {
            settings_button->setToolTip(settings_unavailable_tooltip());
            // Assistive technology says why it cannot be pressed.
            settings_button->setAccessibleDescription(settings_unavailable_tooltip());
            holder->setCursor(Qt::WhatsThisCursor);
            settings_button->setEnabled(false);
        }
        settings_button->set_background(bg_color);
        connect(settings_button, &QToolButton::clicked, this,
                [command_change] { command_change(); });
        layout->addWidget(holder);
    }
    layout->addStretch(1);
}

void ButtonSettings::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), _bg);
}

QList<RowButton*> ButtonSettings::buttons() const {
    QList<RowButton*> list{info_button};
    if (settings_button) list << settings_button;
    return list;
}

QList<RowButton*> ButtonSettings::focusable_buttons() const {
    QList<RowButton*> list;
    for (RowButton* button : buttons())
        if (button->isEnabled()) list << button;
    return list;
}

void ButtonSettings::change_button_color(const QColor& color) {
    _bg = color;
    update();
    info_button->set_background(color);
    if (settings_button) settings_button->set_background(color);
}

}  // namespace sondrik
