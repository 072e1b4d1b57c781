// The dialog in which the user types the device password and the new
// network settings (or chooses DHCP) for one of the maker's devices.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/modal_dialog.h"
#include "mipas/settings.h"

class QCheckBox;

namespace sondrik {

// An address entry that shows a grey example until the user types into it.
class PlaceholderEntry : public QLineEdit {
    Q_OBJECT
  public:
    PlaceholderEntry(const QString& placeholder, bool clear_on_click, QWidget* parent);
    // True while it shows its placeholder rather than user text.
    bool is_default() const { return _default; }
    // The user's text, empty while the placeholder shows.
    QString value() const { return _default ? QString() : text(); }

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void _show_placeholder();
    void _clear_placeholder();
    QString _placeholder;
    bool _clear_on_click;
    bool _default = true;
    QColor _text_color;
    QColor _placeholder_color;
};

// A text of the shared module in the user's language.
std::string translated(const char* source);

class MIPASDialog : public ModalDialog {
    Q_OBJECT
  public:
    static constexpr const char* DEFAULT_ENTRY_IP_TEXT = "192.168.1.1";
    static constexpr const char* DEFAULT_ENTRY_MASK_TEXT = "255.255.0.0";
    static constexpr const char* DEFAULT_ENTRY_GATEWAY_TEXT = "192.168.1.1";

    // The title and text of the warning box for what validate_settings found.
    struct Warning {
        QString title;
        QString text;
    };
    static Warning settings_warning(const std::vector<SettingsProblem>& problems);

    MIPASDialog(const QString& title, const QString& device, const QString& uuid, QWidget* parent);

    // What is being changed, shown read-only above the settings: the
    // device's address or addresses now, and the adapter address it was
    // found on (empty: not shown). Set before run().
    void set_addresses(const QString& current, const QString& adapter);

    // The values as typed.
    MIPASSettings getresult() const;
    // Set once OK succeeded; absent when cancelled.
    std::optional<MIPASSettings> settings;

    QLineEdit* password_entry = nullptr;
    QCheckBox* dhcp_check = nullptr;
    PlaceholderEntry* ip_entry = nullptr;
    PlaceholderEntry* mask_entry = nullptr;
    PlaceholderEntry* gateway_entry = nullptr;

  protected:
    QWidget* body(QWidget* master) override;
    bool validate() override;

  private:
    void _dhcp_change_state(bool checked);
    QWidget* _entry_at_fault(SettingsProblem problem) const;
    QString _device;
    QString _uuid;
    QString _current;
    QString _adapter;
};

}  // namespace sondrik
