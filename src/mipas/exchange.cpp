#include "mipas/exchange.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

#include "discovery/ssdp_record.h"
#include "discovery/utf8.h"
#include "net/repeated_request.h"
#include "net/socket_set.h"
#include "net/ssdp_protocol.h"

namespace sondrik {
namespace {

using Clock = std::chrono::steady_clock;

// How often the wait looks whether a reader of the notify socket has seen the
// device's NOTIFY meanwhile.
constexpr std::chrono::milliseconds NOTIFY_LOOK{50};

// The sockets' channel, read at most NOTIFY_LOOK at a time: after each read
// the wait takes in what the watch holds, and stops once that confirms.
class WatchedChannel : public net::RequestChannel {
  public:
    WatchedChannel(net::RequestChannel& sockets, std::function<bool()> look,
                   std::stop_source& confirmed)
        : _sockets(sockets), _look(std::move(look)), _confirmed(confirmed) {}

    void send() override { _sockets.send(); }
    std::optional<std::vector<net::Received>> read(std::chrono::milliseconds wait) override {
        std::optional<std::vector<net::Received>> received =
            _sockets.read(std::min(wait, NOTIFY_LOOK));
        if (_look()) _confirmed.request_stop();
        return received;
    }
    void interrupt() override { _sockets.interrupt(); }

  private:
    net::RequestChannel& _sockets;
    std::function<bool()> _look;
    std::stop_source& _confirmed;
};

}  // namespace

bool is_valid_uuid_token(std::string_view uuid) {
    if (uuid.empty()) return false;
    for (char c : uuid) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == ':';
        if (!allowed) return false;
    }
    return true;
}

std::optional<std::string> mipas_request(const std::string& uuid, const MIPASSettings& s) {
    if (!is_valid_uuid_token(uuid)) return std::nullopt;
    return "M-SEARCH * HTTP/1.1\r\n"
           "HOST:239.255.255.250:1900\r\n"
           "ST:uuid:" +
           uuid +
           "\r\n"
           "MX:2\r\n"
           "MAN:\"ssdp:discover\"\r\n"
           "MIPAS:" +
           s.password + ";" + (s.dhcp ? "1" : "0") + ";" + s.ip + ";" + s.netmask + ";" +
           s.gateway +
           ";\r\n"
           "\r\n";
}

Confirmation::Confirmation(const MIPASSettings& settings,
                           std::optional<std::string> current_address)
    : _dhcp(settings.dhcp),
      _new_address(settings.ip),
      // A device listed without a host in its LOCATION is somewhere unknown.
      _current_address(current_address && !current_address->empty() ? std::move(current_address)
                                                                    : std::nullopt) {}

void Confirmation::answer() {
    _confirmed = true;
}

void Confirmation::notify(NotifySubtype subtype, const std::string& host) {
    if (_confirmed) return;
    if (subtype == NotifySubtype::byebye) _left = true;
    // ssdp:update and the rest say nothing of the device's address.
    if (subtype != NotifySubtype::alive || host.empty()) return;
    _confirmed = _alive_confirms(host);
    if (!_first_alive_host) _first_alive_host = host;
}

bool Confirmation::_alive_confirms(const std::string& host) const {
    if (!_dhcp) {
        if (host != _new_address) return false;
        // Settings that keep the address it had: only a return after it
        // left shows them taken.
        return _current_address != _new_address || _left;
    }
    // The DHCP server may give the old address back: the device is seen
    // again after it left, or somewhere it was not before.
    if (_left) return true;
    if (_current_address) return host != *_current_address;
    // Where it was is not known: only a move seen within the wait tells.
    return _first_alive_host && host != *_first_alive_host;
}

MipasExchange::MipasExchange(NotifyReader& notify_reader, ExchangeHost& host)
    : _notify_reader(notify_reader), _host(host) {}

void MipasExchange::change_ip_multicast_task(const std::string& uuid, const MIPASSettings& settings,
                                             std::optional<std::string> current_address) {
    const std::optional<std::string> built = mipas_request(uuid, settings);
    if (!built) {
        // Nothing is sent for a UUID that would change the request's lines.
        _host.show_exchange_result(false);
        return;
    }
    const std::string& request = *built;

    const net::Endpoint group{std::string(ssdp::MULTICAST_SSDP_GROUP), ssdp::MULTICAST_SSDP_PORT};
    // The device's NOTIFYs count whoever reads them, from before the first
    // request until the result is known.
    const std::unique_ptr<NotifyWatch::Watching> notifies =
        _notify_reader.notify_watch().watch(uuid);
    Confirmation confirmation(settings, std::move(current_address));
    auto look = [&] {
        for (const NotifyWatch::Seen& seen : notifies->take())
            confirmation.notify(seen.subtype, seen.host);
        return confirmation.confirmed();
    };

    // One socket per usable address, each sending the request; then one wait
    // for all of them, so the result comes within the same time however many
    // addresses the host has.
    net::SocketSet set(_host.adapters());
    std::vector<net::UdpSocket*> sockets = set.sockets();
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (sockets[i] == nullptr) continue;
        _notify_reader.join_group(set.members()[i].address);
        if (sockets[i]->send_to(request, group)) sockets[i] = nullptr;
    }

    // A lost request is sent again: a device that takes the same settings
    // twice changes nothing, and confirms each copy.
    net::SocketChannel channel(
        std::move(sockets), [&request](net::UdpSocket&) { return request; }, group,
        ssdp::DATAGRAM_BUFFER_SIZE);
    std::stop_source notify_confirmed;
    WatchedChannel watched(channel, look, notify_confirmed);
    const net::ReadingRules rules{.silence = std::nullopt, .cap = CONFIRMATION_WINDOW};
    (void)net::read_with_repeats(
        watched, Clock::now(), rules,
        [&](const net::Received& received) {
            const std::string& text = received.datagram.data;
            if (!is_valid_utf8(text)) return net::Heard::old;
            SSDPRecord record = parse_ssdp_data(text);
            if (record.uuid != uuid) return net::Heard::old;
            record.max_age = parse_max_age(text);
            confirmation.answer();
            // The answer comes from where the device now is.
            _host.device_answered(record, received.datagram.from);
            return net::Heard::enough;
        },
        notify_confirmed.get_token());

    // A NOTIFY the reader handed over at the very end still counts.
    _host.show_exchange_result(look());
}

}  // namespace sondrik
