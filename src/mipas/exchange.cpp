#include "mipas/exchange.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>

#include "discovery/ssdp_protocol.h"
#include "discovery/ssdp_record.h"
#include "discovery/utf8.h"

namespace sondrik {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds ANSWER_TIMEOUT{1000};
constexpr std::chrono::milliseconds NOTIFY_TIMEOUT{500};
// The notify phase of one address ends at the latest this long after the
// answers stopped. Only the device's own NOTIFYs extend the phase, by
// NOTIFY_TIMEOUT each; without a cap, a device that keeps announcing itself
// would hold the exchange (and the Search button) for as long as it does.
// The maker's devices confirm within about 1.2 s of the request, that is
// within 0.2 s of the answers' 1 s of silence: 2 s is plenty.
constexpr std::chrono::milliseconds NOTIFY_PHASE_LIMIT{2000};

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
           s.password + ";" + std::to_string(s.dhcp) + ";" + s.ip + ";" + s.netmask + ";" +
           s.gateway +
           ";\r\n"
           "\r\n";
}

MipasExchange::MipasExchange(net::UdpSocket& sock_notify, ExchangeHost& host,
                             NotifyWatch& notify_watch)
    : _sock_notify(sock_notify), _host(host), _notify_watch(notify_watch) {}

void MipasExchange::change_ip_multicast_task(const std::string& uuid,
                                             const MIPASSettings& settings_dict) {
    const std::optional<std::string> built = mipas_request(uuid, settings_dict);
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
    // The device's NOTIFY may reach any reader of the notify socket (a
    // listener of an earlier search, another exchange, this one): watched
    // from before the first request until the result is known.
    const std::unique_ptr<NotifyWatch::Watching> notifies = _notify_watch.watch(uuid);
    // Locations of the device's answers.
    std::set<std::string> answers;
    auto confirmed = [&] { return !answers.empty() || !notifies->locations().empty(); };

    for (const net::Adapter& adapter : _host.adapters()) {
        if (confirmed()) break;
        for (const std::string& address : adapter.addresses) {
            if (!net::is_usable_address(address)) continue;
            auto sock = net::open_bound_socket(address, 0);
            if (!sock) continue;
            (void)_sock_notify.join_group(std::string(ssdp::MULTICAST_SSDP_GROUP), address);
            // Read below through receive_within, which bounds each wait itself.
            (void)_sock_notify.set_receive_timeout(NOTIFY_TIMEOUT);
            // Without its time-out the socket would wait for ever for answers.
            if (sock->set_receive_timeout(ANSWER_TIMEOUT)) continue;
            if (sock->send_to(request, group)) continue;
            while (true) {
                net::ReceiveResult answer = sock->receive(ssdp::DATAGRAM_BUFFER_SIZE);
                if (!answer) break;
                const std::string& text = answer.datagram.data;
                if (!is_valid_utf8(text)) continue;
                const SSDPRecord record = parse_ssdp_data(text);
                if (record.uuid == uuid) answers.insert(record.location);
            }
            // Half a second after the device's last NOTIFY, or after the
            // answers stopped when none has come; other traffic does not count.
            const Clock::time_point answers_stopped = Clock::now();
            const Clock::time_point latest = answers_stopped + NOTIFY_PHASE_LIMIT;
            while (true) {
                const Clock::time_point last =
                    std::max(answers_stopped, notifies->last_seen().value_or(answers_stopped));
                const Clock::time_point end = std::min(last + NOTIFY_TIMEOUT, latest);
                const Clock::time_point now = Clock::now();
                if (now >= end) break;
                net::ReceiveResult notify = _sock_notify.receive_within(
                    ssdp::DATAGRAM_BUFFER_SIZE,
                    std::chrono::ceil<std::chrono::milliseconds>(end - now));
                if (!notify) {
                    if (notify.timed_out()) continue;
                    break;
                }
                const std::string& text = notify.datagram.data;
                if (is_valid_utf8(text) && is_notify(text))
                    _notify_watch.offer(parse_ssdp_data(text));
            }
            if (confirmed()) break;
        }
    }

    _host.show_exchange_result(confirmed());
    _host.set_activity(Activity::idle);
}

}  // namespace sondrik
