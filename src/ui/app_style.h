// The program's style: the platform's own, with tooltips that wait a full
// second of hovering before they appear, every time (no quick follow-up
// tooltip after one has shown), and passwords masked with "*".
#pragma once

#include <QProxyStyle>

namespace sondrik {

class AppStyle : public QProxyStyle {
  public:
    static constexpr int TOOLTIP_DELAY_MS = 1000;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override {
        switch (hint) {
            case QStyle::SH_ToolTip_WakeUpDelay:
                return TOOLTIP_DELAY_MS;
            case QStyle::SH_ToolTip_FallAsleepDelay:
                // While this runs after a tooltip, the next one shows in 20 ms.
                return 0;
            case QStyle::SH_LineEdit_PasswordCharacter:
                return '*';
            default:
                break;
        }
        return QProxyStyle::styleHint(hint, option, widget, return_data);
    }
};

}  // namespace sondrik
