#include "mipas/exchange.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <vector>

#include "discovery/ssdp_protocol.h"
#include "discovery/ssdp_record.h"
#include "discovery/utf8.h"
#include "net/repeats.h"

namespace sondrik {
namespace {

using Clock = std::chrono::steady_clock;

// How often the wait looks whether a reader of the notify socket has seen the
// device's NOTIFY meanwhile.
constexpr std::chrono::milliseconds NOTIFY_LOOK{50};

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

MipasExchange::MipasExchange(NotifyReader& notify_reader, ExchangeHost& host)
    : _notify_reader(notify_reader), _host(host) {}

void MipasExchange::change_ip_multicast_task(const std::string& uuid,
                                             const MIPASSettings& settings) {
    const std::optional<std::string> built = mipas_request(uuid, settings);
    if (!built) {
        // Nothing is sent for a UUID that would change the request's lines.
        _host.set_activity(Activity::applying_settings);
        _host.show_exchange_result(false);
        _host.set_activity(Activity::idle);
        return;
    }
    const std::string& request = *built;
    _host.set_activity(Activity::applying_settings);

    const net::Endpoint group{std::string(ssdp::MULTICAST_SSDP_GROUP), ssdp::MULTICAST_SSDP_PORT};
    // The device's NOTIFY is counted whoever reads it, from before the first
    // request until the result is known.
    const std::unique_ptr<NotifyWatch::Watching> notifies =
        _notify_reader.notify_watch().watch(uuid);
    // Locations of the device's answers.
    std::set<std::string> answers;
    auto confirmed = [&] { return !answers.empty() || !notifies->locations().empty(); };

    // One socket per usable address, each sending the request; then one wait
    // for all of them, so the result comes within the same time however many
    // addresses the host has.
    std::vector<std::unique_ptr<net::UdpSocket>> owned;
    std::vector<net::UdpSocket*> sockets;
    for (const net::Adapter& adapter : _host.adapters()) {
        for (const std::string& address : adapter.addresses) {
            if (!net::is_usable_address(address)) continue;
            auto sock = net::open_bound_socket(address, 0);
            if (!sock) continue;
            _notify_reader.join_group(address);
            if (sock->send_to(request, group)) continue;
            sockets.push_back(sock.get());
            owned.push_back(std::move(sock));
        }
    }

    // A lost request is sent again: a device that takes the same settings
    // twice changes nothing, and confirms each copy.
    net::Repeats repeats(Clock::now());
    const Clock::time_point ends = repeats.first_send() + CONFIRMATION_WINDOW;
    while (!sockets.empty() && !confirmed()) {
        const Clock::time_point now = Clock::now();
        if (now >= ends) break;
        if (repeats.due(now)) {
            for (net::UdpSocket* sock : sockets) (void)sock->send_to(request, group);
            repeats.sent(now);
            continue;
        }
        Clock::time_point wake = std::min(ends, now + NOTIFY_LOOK);
        if (const auto next = repeats.next()) wake = std::min(wake, *next);
        std::vector<net::UdpSocket*> failed;
        for (std::size_t i : net::wait_readable(
                 sockets, std::chrono::ceil<std::chrono::milliseconds>(wake - now))) {
            net::ReceiveResult answer = sockets[i]->receive_within(ssdp::DATAGRAM_BUFFER_SIZE,
                                                                   std::chrono::milliseconds(0));
            if (!answer) {
                // Shut down at program exit: nothing more comes to it.
                if (!answer.timed_out()) failed.push_back(sockets[i]);
                continue;
            }
            const std::string& text = answer.datagram.data;
            if (!is_valid_utf8(text)) continue;
            const SSDPRecord record = parse_ssdp_data(text);
            if (record.uuid == uuid) answers.insert(record.location);
        }
        for (net::UdpSocket* sock : failed) std::erase(sockets, sock);
    }

    _host.show_exchange_result(confirmed());
    _host.set_activity(Activity::idle);
}

}  // namespace sondrik
