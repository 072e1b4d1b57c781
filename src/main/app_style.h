// The program's style: the platform's own, with tooltips that wait a full
// second of hovering before they appear.
#pragma once

#include <QProxyStyle>

namespace sondrik {

class AppStyle : public QProxyStyle {
public:
    static constexpr int TOOLTIP_DELAY_MS = 1000;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay) return TOOLTIP_DELAY_MS;
        return QProxyStyle::styleHint(hint, option, widget, return_data);
    }
};

}  // namespace sondrik
