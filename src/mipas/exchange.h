// Applies new network settings to one of the maker's devices: an SSDP search
// aimed at its UUID that carries a MIPAS line, sent from every usable address
// at once (and twice more), then one wait for the device's answer or NOTIFY.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/notify_reader.h"
#include "discovery/ssdp_record.h"
#include "mipas/settings.h"
#include "net/adapters.h"
#include "net/udp_socket.h"

namespace sondrik {

// True when uuid is a UUID or USN token: letters, digits and "-._:" only, at
// least one. Anything else (white space, a line break) would change the
// request line it goes into.
bool is_valid_uuid_token(std::string_view uuid);

// The seven-line request, or nothing for a UUID that is not a valid token;
// nothing else in it is escaped.
std::optional<std::string> mipas_request(const std::string& uuid, const MIPASSettings& settings);

// Whether what a device sent during the exchange shows that it took the new
// settings. A refused request gets no reply, and the device goes on
// announcing itself as before; so a NOTIFY counts only where it shows the
// device as the new settings make it: ssdp:alive from the new address, or,
// for DHCP (which may give the old address back), from another address than
// before, or again after the device left (byebye). A byebye alone never
// counts: a device that leaves has taken nothing.
class Confirmation {
  public:
    // current_address: where the device was before the change (the host of
    // its description's URL), when the caller knows it; empty text is unknown.
    Confirmation(const MIPASSettings& settings, std::optional<std::string> current_address);

    // The device answered the settings request: it does so only once it has
    // taken the settings.
    void answer();
    // One NOTIFY of the device, in the order they came; host is its
    // LOCATION's host.
    void notify(NotifySubtype subtype, const std::string& host);

    bool confirmed() const { return _confirmed; }

  private:
    bool _alive_confirms(const std::string& host) const;

    const bool _dhcp;
    const std::string _new_address;
    const std::optional<std::string> _current_address;
    bool _confirmed = false;
    bool _left = false;  // a byebye came
    // Where the first ssdp:alive came from, when the current address is unknown.
    std::optional<std::string> _first_alive_host;
};

// What the exchange needs from the application around it.
class ExchangeHost {
  public:
    virtual ~ExchangeHost() = default;
    virtual std::vector<net::Adapter> adapters() = 0;
    // Shows the success or error box and returns once the user closed it.
    virtual void show_exchange_result(bool success) = 0;
    // The device's answer to the settings request, which tells where it is
    // now; called on the exchange's thread.
    virtual void device_answered(const SSDPRecord& record, const net::Endpoint& from) {
        (void)record, (void)from;
    }
};

class MipasExchange {
  public:
    // How long after the first request a confirmation still counts. A
    // device busy taking its new address may need a second or two.
    static constexpr std::chrono::milliseconds CONFIRMATION_WINDOW{5000};

    // notify_reader: whoever reads the notify socket hands the device's
    // NOTIFY to the exchange through it.
    MipasExchange(NotifyReader& notify_reader, ExchangeHost& host);

    // The body of the exchange thread. current_address: the device's address
    // before the change, when known (see Confirmation).
    void change_ip_multicast_task(const std::string& uuid, const MIPASSettings& settings,
                                  std::optional<std::string> current_address = std::nullopt);

  private:
    NotifyReader& _notify_reader;
    ExchangeHost& _host;
};

}  // namespace sondrik
