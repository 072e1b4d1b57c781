// The buttons cell of an SSDP row: an information button on every row and,
// for the maker's models, a settings button (disabled when the firmware or a
// missing UUID rules the settings change out). Both follow the row's colour
// and light up under the mouse.
#pragma once

#include <QColor>
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace sondrik {

inline constexpr const char* ACTIVE_COLOR = "#e0e0e0";

// A flat image button whose background is the row colour, or the active
// colour while the mouse is over it.
class RowButton : public QToolButton {
    Q_OBJECT
  public:
    explicit RowButton(QWidget* parent = nullptr);
    void set_background(const QColor& color);
    QColor bg_default;

    // The ring drawn round a focused button: the theme's selection colour,
    // darkened (or lightened) until it stands out from the row at 3 : 1.
    QColor focus_color() const;

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void _paint_background(const QColor& color);
};

// Shows the image on the button or, if there is no such image, the short
// fallback text; the button works the same either way.
void set_button_face(RowButton* button, const QString& image, const QString& fallback);

// Which buttons a row gets: the maker's models have information and settings,
// every other device information only.
enum class DeviceType { our, other };

class ButtonSettings : public QWidget {
    Q_OBJECT
  public:
    // In the user's language, so asked for once the translators are in.
    static QString settings_tooltip();
    static QString settings_unavailable_tooltip();
    static QString settings_beyond_reach_tooltip();
    static QString information_tooltip();
    // The buttons' images, built into the program as resources.
    static const QString SETTINGS_IMAGE;
    static const QString INFORMATION_IMAGE;

    ButtonSettings(std::function<void()> command_change, std::function<void()> command_view,
                   const QColor& bg_color, const QString& tag, bool state_normal, DeviceType type,
                   QWidget* parent = nullptr);

    void change_button_color(const QColor& color);
    // Left to right: the information button, then the settings button if any.
    QList<RowButton*> buttons() const;
    // Those of them that Tab can reach (enabled).
    QList<RowButton*> focusable_buttons() const;

    RowButton* settings_button = nullptr;  // absent for foreign devices
    RowButton* info_button = nullptr;
    QString tag;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor _bg;
};

}  // namespace sondrik
