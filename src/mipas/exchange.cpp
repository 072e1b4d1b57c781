#include "mipas/exchange.h"

#include <memory>
#include <set>

#include "discovery/ssdp_protocol.h"
#include "discovery/ssdp_record.h"
#include "discovery/utf8.h"

namespace sondrik {
namespace {

constexpr std::chrono::milliseconds ANSWER_TIMEOUT{1000};
constexpr std::chrono::milliseconds NOTIFY_TIMEOUT{500};

}  // namespace

std::string mipas_request(const std::string& uuid, const MIPASSettings& s) {
    return "M-SEARCH * HTTP/1.1\r\n"
           "HOST:239.255.255.250:1900\r\n"
           "ST:uuid:" + uuid + "\r\n"
           "MX:2\r\n"
           "MAN:\"ssdp:discover\"\r\n"
           "MIPAS:" + s.password + ";" + std::to_string(s.dhcp) + ";" + s.ip + ";" + s.netmask +
           ";" + s.gateway + ";\r\n"
           "\r\n";
}

MipasExchange::MipasExchange(net::UdpSocket& sock_notify, ExchangeHost& host)
    : _sock_notify(sock_notify), _host(host) {}

void MipasExchange::change_ip_multicast_task(const std::string& uuid,
                                             const MIPASSettings& settings_dict) {
    const std::string request = mipas_request(uuid, settings_dict);
    _host.set_button_look(ButtonLook::applying_settings);

    const net::Endpoint group{std::string(ssdp::MULTICAST_SSDP_GROUP), ssdp::MULTICAST_SSDP_PORT};
    std::set<std::string> confirmations;
    // A message confirms when it is readable text from the target itself.
    auto confirm = [&](const net::ReceiveResult& received, bool want_notify) {
        const std::string& text = received.datagram.data;
        if (!is_valid_utf8(text)) return;
        if (want_notify && !is_notify(text)) return;
        const SSDPRecord record = parse_ssdp_data(text);
        if (record.uuid == uuid) confirmations.insert(record.location);
    };

    for (const net::Adapter& adapter : _host.adapters()) {
        if (!confirmations.empty()) break;
        for (const std::string& address : adapter.addresses) {
            if (!net::is_usable_address(address)) continue;
            auto sock = net::open_bound_socket(address, 0);
            if (!sock) continue;
            (void)_sock_notify.join_group(std::string(ssdp::MULTICAST_SSDP_GROUP), address);
            _sock_notify.set_receive_timeout(NOTIFY_TIMEOUT);
            sock->set_receive_timeout(ANSWER_TIMEOUT);
            if (sock->send_to(request, group)) continue;
            while (true) {
                net::ReceiveResult answer = sock->receive(ssdp::DATAGRAM_BUFFER_SIZE);
                if (!answer) break;
                confirm(answer, false);
            }
            while (true) {
                net::ReceiveResult notify = _sock_notify.receive(ssdp::DATAGRAM_BUFFER_SIZE);
                if (!notify) break;
                confirm(notify, true);
            }
            if (!confirmations.empty()) break;
        }
    }

    _host.show_exchange_result(!confirmations.empty());
    _host.set_button_look(ButtonLook::idle);
}

}  // namespace sondrik
