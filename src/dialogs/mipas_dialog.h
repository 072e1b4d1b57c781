// The dialog in which the user types the device password and the new
// network settings (or chooses DHCP) for one of the maker's devices.
#pragma once

#include <QLineEdit>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/modal_dialog.h"
#include "mipas/settings.h"

class QCheckBox;

namespace sondrik {

// An address entry that shows a grey example (Qt's placeholder text) until
// the user types into it. The example goes when the entry gets the focus
// (or, made with clear_on_click, is clicked) and comes back when it is left
// empty; the entry's text stays empty meanwhile.
class PlaceholderEntry : public QLineEdit {
    Q_OBJECT
  public:
    PlaceholderEntry(const QString& placeholder, bool clear_on_click, QWidget* parent);
    // True while nothing is typed.
    bool is_default() const { return text().isEmpty(); }
    // The user's text, empty while nothing is typed.
    QString value() const { return text(); }

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QString _placeholder;
    bool _clear_on_click;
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

    // Fills the dialog with values typed before (getresult() of an earlier
    // dialog, not the completed settings): the password, DHCP and the
    // addresses, an empty one showing its example. Set before run().
    void set_values(const MIPASSettings& values);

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
    std::optional<MIPASSettings> _values;
};

}  // namespace sondrik
