#include "dialogs/mipas_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "mipas/texts.h"
#include "ui/contrast.h"
#include "ui/shown_text.h"

namespace sondrik {
namespace {

// The device's name as the dialog shows it: its end is in the UUID below.
constexpr qsizetype NAME_CHARACTERS = 80;

// Screen readers announce a control by its caption, without the ": ".
QString accessible(const QString& caption) {
    QString name = caption;
    if (name.endsWith(QStringLiteral(": "))) name.chop(2);
    return name;
}

}  // namespace

std::string translated(const char* source) {
    return QCoreApplication::translate(texts::CONTEXT, source).toStdString();
}

PlaceholderEntry::PlaceholderEntry(const QString& placeholder, bool clear_on_click, QWidget* parent)
    : QLineEdit(parent), _placeholder(placeholder), _clear_on_click(clear_on_click) {
    // What the user types in the theme's text colour, the example in its
    // placeholder colour, made readable where a theme draws it too faintly.
    QPalette theme = palette();
    theme.setColor(QPalette::PlaceholderText, placeholder_color(theme));
    setPalette(theme);
    setPlaceholderText(_placeholder);
}

void PlaceholderEntry::focusInEvent(QFocusEvent* event) {
    // Qt would keep the example while the entry is empty, focused or not.
    setPlaceholderText(QString());
    QLineEdit::focusInEvent(event);
}

void PlaceholderEntry::focusOutEvent(QFocusEvent* event) {
    setPlaceholderText(_placeholder);
    QLineEdit::focusOutEvent(event);
}

void PlaceholderEntry::mousePressEvent(QMouseEvent* event) {
    if (_clear_on_click) setPlaceholderText(QString());
    QLineEdit::mousePressEvent(event);
}

MIPASDialog::MIPASDialog(const QString& title, const QString& device, const QString& uuid,
                         QWidget* parent)
    : ModalDialog(parent, title), _device(device), _uuid(uuid) {
    setObjectName(QStringLiteral("mipas_dialog"));
}

void MIPASDialog::set_values(const MIPASSettings& values) {
    _values = values;
}

void MIPASDialog::set_addresses(const QString& current, const QString& adapter) {
    _current = current;
    _adapter = adapter;
}

QWidget* MIPASDialog::body(QWidget* master) {
    auto* layout = new QVBoxLayout(master);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* device_area = new QWidget(master);
    auto* device_grid = new QGridLayout(device_area);
    device_grid->setContentsMargins(0, 0, 0, 0);
    device_grid->setColumnStretch(1, 1);
    auto add_label = [&](const QString& text, int row, int col) {
        auto* label = new QLabel(text, device_area);
        label->setContentsMargins(5, 0, 5, 0);
        device_grid->addWidget(label, row, col, Qt::AlignLeft);
        return label;
    };
    add_label(tr("Device: "), 0, 0);
    // The name and the UUID come from the network: plain text, never
    // markup, their hidden characters shown.
    auto add_device_text = [&](const QString& text, int row) {
        auto* label = add_label(QString(), row, 1);
        label->setTextFormat(Qt::PlainText);
        label->setText(shown_text_cut(text, NAME_CHARACTERS));
        return label;
    };
    auto* device_label = add_device_text(_device, 0);
    device_label->setObjectName(QStringLiteral("device_label"));
    if (!_uuid.isEmpty()) {
        add_label(tr("UUID: "), 1, 0);
        auto* uuid_label = add_device_text(_uuid, 1);
        uuid_label->setObjectName(QStringLiteral("uuid_label"));
    }
    // Addresses come from the network too.
    auto add_value = [&](const QString& caption, const QString& value, const char* name, int row) {
        if (value.isEmpty()) return;
        add_label(caption, row, 0);
        auto* label = add_device_text(value, row);
        label->setObjectName(QLatin1String(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setAccessibleName(caption.trimmed().chopped(1));
    };
    add_value(tr("Current address: "), _current, "current_address_label", 2);
    add_value(tr("Found on adapter: "), _adapter, "adapter_address_label", 3);
    auto* password_label = add_label(tr("Password: "), 4, 0);
    password_label->setContentsMargins(5, 5, 5, 5);
    password_entry = new QLineEdit(device_area);
    password_entry->setObjectName(QStringLiteral("password_entry"));
    password_entry->setEchoMode(QLineEdit::Password);
    password_entry->setAccessibleName(tr("Password"));
    device_grid->addWidget(password_entry, 4, 1);
    layout->addWidget(device_area);
    layout->addSpacing(fontMetrics().height());

    auto* group = new QGroupBox(tr("Network settings"), master);
    QFont bold = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    bold.setBold(true);
    group->setFont(bold);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    // Said outright, or the group's bold title font would pass on to them.
    QFont plain = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    plain.setBold(false);
    auto caption = [&](const QString& text, int row) {
        auto* label = new QLabel(text, group);
        label->setFont(plain);
        grid->addWidget(label, row, 0, Qt::AlignLeft);
    };
    caption(tr("Get IP from DHCP: "), 0);
    dhcp_check = new QCheckBox(group);
    dhcp_check->setObjectName(QStringLiteral("dhcp_check"));
    dhcp_check->setAccessibleName(accessible(tr("Get IP from DHCP: ")));
    grid->addWidget(dhcp_check, 0, 1, Qt::AlignLeft);
    auto entry = [&](const QString& text, const char* placeholder, bool clear_on_click, int row,
                     const char* name) {
        caption(text, row);
        auto* e = new PlaceholderEntry(QLatin1String(placeholder), clear_on_click, group);
        e->setObjectName(QLatin1String(name));
        e->setFont(plain);
        e->setAccessibleName(accessible(text));
        grid->addWidget(e, row, 1);
        return e;
    };
    ip_entry = entry(tr("IP address: "), DEFAULT_ENTRY_IP_TEXT, true, 1, "ip_entry");
    mask_entry = entry(tr("Network Mask: "), DEFAULT_ENTRY_MASK_TEXT, true, 2, "mask_entry");
    gateway_entry =
        entry(tr("Default Gateway: "), DEFAULT_ENTRY_GATEWAY_TEXT, false, 3, "gateway_entry");
    connect(dhcp_check, &QCheckBox::toggled, this, &MIPASDialog::_dhcp_change_state);
    if (_values) {
        password_entry->setText(QString::fromStdString(_values->password));
        // A retry usually corrects the password: typing replaces it.
        password_entry->selectAll();
        dhcp_check->setChecked(_values->dhcp);
        ip_entry->setText(QString::fromStdString(_values->ip));
        mask_entry->setText(QString::fromStdString(_values->netmask));
        gateway_entry->setText(QString::fromStdString(_values->gateway));
    }
    layout->addWidget(group, 0, Qt::AlignHCenter);
    layout->addSpacing(fontMetrics().height());
    return password_entry;
}

void MIPASDialog::_dhcp_change_state(bool checked) {
    for (QLineEdit* e : {static_cast<QLineEdit*>(ip_entry), static_cast<QLineEdit*>(mask_entry),
                         static_cast<QLineEdit*>(gateway_entry)})
        e->setEnabled(!checked);
}

MIPASSettings MIPASDialog::getresult() const {
    MIPASSettings s;
    s.password = password_entry->text().toStdString();
    s.dhcp = dhcp_check->isChecked();
    s.ip = ip_entry->value().toStdString();
    s.netmask = mask_entry->value().toStdString();
    s.gateway = gateway_entry->value().toStdString();
    return s;
}

MIPASDialog::Warning MIPASDialog::settings_warning(const std::vector<SettingsProblem>& problems) {
    const texts::Warning warning = texts::settings_warning(problems, translated);
    return {QString::fromStdString(warning.title), QString::fromStdString(warning.text)};
}

QWidget* MIPASDialog::_entry_at_fault(SettingsProblem problem) const {
    // The warnings about a value's format or a missing value send the user
    // back to the password entry; a value that would strand the device is
    // fixed in its own entry.
    switch (problem) {
        case SettingsProblem::ip_unspecified:
        case SettingsProblem::ip_loopback:
        case SettingsProblem::ip_multicast:
        case SettingsProblem::ip_reserved:
        case SettingsProblem::ip_network_address:
        case SettingsProblem::ip_broadcast_address:
            return ip_entry;
        case SettingsProblem::netmask_not_contiguous:
        case SettingsProblem::netmask_zero:
            return mask_entry;
        case SettingsProblem::gateway_outside_subnet:
        case SettingsProblem::gateway_is_ip:
            return gateway_entry;
        default:
            return nullptr;
    }
}

bool MIPASDialog::validate() {
    auto checked = validate_settings(getresult());
    if (auto* problems = std::get_if<std::vector<SettingsProblem>>(&checked)) {
        const Warning warning = settings_warning(*problems);
        show_message_box(this, QMessageBox::Warning, warning.title, warning.text);
        if (QWidget* entry = _entry_at_fault(problems->front())) focus_after_failure(entry);
        return false;
    }
    settings = std::get<MIPASSettings>(checked);
    return true;
}

}  // namespace sondrik
