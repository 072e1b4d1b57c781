// The device information dialog: the device's known properties under
// readable captions, with web addresses that open in the browser on a click.
#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "dialogs/modal_dialog.h"
#include "discovery/description.h"

namespace sondrik {

class PropDialog : public ModalDialog {
    Q_OBJECT
  public:
    // Which properties are shown, and under which caption.
    static const std::vector<std::pair<const char*, const char*>>& labels();

    PropDialog(const QString& device_name, const Properties& properties, const QString& url,
               QWidget* parent);

  protected:
    QWidget* body(QWidget* master) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A left click anywhere in the dialog.
    void _on_click(QObject* clicked);

    quint64 _last_release = 0;
    Properties _properties;
    QString _url;
};

}  // namespace sondrik
