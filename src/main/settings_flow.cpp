#include "main/settings_flow.h"

#include <QMessageBox>
#include <QWidget>
#include <utility>

#include "dialogs/mipas_dialog.h"
#include "dialogs/modal_dialog.h"
#include "discovery/live_list.h"
#include "main/controller.h"
#include "main/status_line.h"
#include "mipas/texts.h"
#include "net/adapters.h"

namespace sondrik {

SettingsFlow::SettingsFlow(QWidget* window, DeviceList& devices, LiveList& live,
                           NotifyReader& notify_reader, Controller& controller, StatusLine& status,
                           std::function<const SearchReport&()> last_search)
    : QObject(window),
      _window(window),
      _devices(devices),
      _live(live),
      _controller(controller),
      _status(status),
      _last_search(std::move(last_search)),
      _exchange(std::make_unique<MipasExchange>(notify_reader, static_cast<ExchangeHost&>(*this))) {
    setObjectName(QStringLiteral("settings_flow"));
}

SettingsFlow::~SettingsFlow() = default;

void SettingsFlow::change_ip_click(const QString& name, const std::string& uuid,
                                   const QString& link, const std::string& address) {
    (void)link;
    MIPASDialog dialog(exchange_title(), name, QString::fromStdString(uuid), _window);
    // What is being changed: where the device is now, and where it was found.
    for (const DeviceList::Entry& device : _devices.section(DeviceSection::ssdp)) {
        if (device->settings_uuid() != uuid) continue;
        const FoundDevice found = _last_search().device(*device);
        QStringList current{QString::fromStdString(found.address)};
        if (!device->sender.ip.empty() && device->sender.ip != found.address)
            current << QString::fromStdString(device->sender.ip);
        dialog.set_addresses(current.join(QStringLiteral(", ")),
                             QString::fromStdString(found.adapter_address));
        break;
    }
    // After a failed change, the values typed last: a retry is one
    // correction and OK. Kept in memory only, for this run.
    if (const auto typed = _typed_last.find(uuid); typed != _typed_last.end())
        dialog.set_values(typed->second);
    dialog.run();
    if (!dialog.settings) return;
    _typed_last[uuid] = dialog.getresult();
    // A device put on a network none of this computer's adapters is on
    // cannot be reached from here afterwards: asked once, Cancel first.
    if (!reachable_after(*dialog.settings, net::list_subnets()) &&
        !ask_before(
            _window, QString::fromStdString(texts::unreachable_title(translated)),
            QString::fromStdString(texts::unreachable_warning(dialog.settings->ip, translated))))
        return;
    change_ip_multicast(uuid, *dialog.settings, address, name);
}

void SettingsFlow::change_ip_multicast(const std::string& uuid, const MIPASSettings& settings,
                                       const std::string& address, const QString& name) {
    // The status line says what runs until it has ended.
    const QString shown = name.isEmpty() ? QString::fromStdString(uuid) : name;
    _changing << shown;
    _status.set_changing(_changing);
    // Where the unit is listed, and its LOCATION there: what tells its own
    // confirmation from another host's, and where to look after the change.
    ChangeTarget target{uuid, settings, address, {}};
    for (const DeviceList::Entry& device : _devices.section(DeviceSection::ssdp)) {
        if (device->settings_uuid() != uuid) continue;
        if (!address.empty() && device->address() != address) continue;
        target.current_address = device->address();
        target.current_location = device->record.location;
        break;
    }
    auto result = std::make_shared<ExchangeResult>();
    _controller.start_exchange(
        [this, target, result] { *result = _exchange->change({target}).front().result(); },
        [this, result, uuid = target.uuid, shown] {
            _changing.removeOne(shown);
            _status.set_changing(_changing);
            show_exchange_result(*result, uuid, shown.toStdString());
        });
}

void SettingsFlow::show_exchange_result(const ExchangeResult& result, const std::string& uuid,
                                        const std::string& device) {
    const bool success = result.success();
    // The values typed are kept for a retry only while it failed.
    if (success) _typed_last.erase(uuid);
    const std::string text = success ? texts::exchange_succeeded(result, translated)
                                     : texts::exchange_failed(device, translated);
    show_message_box(_window, success ? QMessageBox::Information : QMessageBox::Critical,
                     exchange_title(), QString::fromStdString(text));
}

void SettingsFlow::device_answered(const SSDPRecord& record, const net::Endpoint& from) {
    _live.heard(record, from, NotifySubtype::alive);
}

std::vector<net::Adapter> SettingsFlow::adapters() {
    return net::list_adapters();
}

}  // namespace sondrik
