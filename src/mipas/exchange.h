// Applies new network settings to one of the maker's devices: an SSDP search
// aimed at its UUID that carries a MIPAS line, sent from every usable address
// at once (and twice more), then one wait for the device's answer or NOTIFY,
// and a look for its description at the new address.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/notify_reader.h"
#include "discovery/ssdp_record.h"
#include "mipas/result.h"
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
//
// Any host on the LAN can send what the device would, with its UUID: only
// the address a datagram came from tells who sent it. So an answer counts
// only from where the device was (it answers once it has taken the
// settings) or, for fixed settings, from the new address; an alive only
// from the address its LOCATION names, and a byebye only from where the
// device was. With DHCP the new address is not known beforehand: an alive
// from another address counts only once the old one no longer answers for
// the UUID. Where the device was is unknown, only the new address can
// confirm, which a change to DHCP does not name: then nothing confirms it.
class Confirmation {
  public:
    // Whether the device's old address still gives a description that names
    // the unit; `location`: the URL to fetch there.
    using StillAnswers =
        std::function<bool(const std::string& address, const std::string& location)>;

    // current_address: where the device was before the change (the address
    // it was listed at), when the caller knows it; empty text is unknown.
    // current_location: its LOCATION there, when known.
    Confirmation(const MIPASSettings& settings, std::optional<std::string> current_address,
                 std::string current_location = {}, StillAnswers still_answers = {});

    // An answer to the settings request with the UUID, from `sender`.
    void answer(const std::string& sender, const std::string& location);
    // One NOTIFY with the UUID, in the order they came; host is its
    // LOCATION's host, sender the address it came from.
    void notify(NotifySubtype subtype, const std::string& host, const std::string& sender,
                const std::string& location);

    bool confirmed() const { return _confirmed; }
    // Where the device should now be found, for a look there: the new
    // address of fixed settings, or with DHCP the address that confirmed
    // when it is another than the old one; nothing when not known.
    std::optional<std::string> new_address() const;
    // A LOCATION whose path the description at the new address has: the
    // device's known one, or that of what confirmed; empty when neither.
    std::string location() const;

  private:
    bool _alive_confirms(const std::string& sender, const std::string& location);

    const bool _dhcp;
    const std::string _new_address;
    const std::optional<std::string> _current_address;
    const std::string _current_location;
    const StillAnswers _still_answers;
    bool _confirmed = false;
    bool _left = false;  // a byebye came from where the device was
    // Of the datagram that confirmed.
    std::string _confirmed_by;
    std::string _confirmed_location;
};

// Where a search aimed at a unit's UUID found it: the address that answered
// for the UUID with a LOCATION naming that address, and that LOCATION.
struct UnitPlace {
    std::string address;
    std::string location;
    bool operator==(const UnitPlace&) const = default;
};

// What locate_unit heard.
struct UnitSearch {
    // The one address that answered as above; several answered, or none:
    // nothing (another host may claim the UUID too, and nothing tells
    // which is the unit).
    std::optional<UnitPlace> found;
    // Every address that answered as above, in the order first heard.
    std::vector<std::string> answered_from;
};

// A short plain SSDP search (no settings) for ST uuid:<uuid>, from every
// usable address at once, read for `wait` after the first send.
UnitSearch locate_unit(const std::string& uuid, const std::vector<net::Adapter>& adapters,
                       std::chrono::milliseconds wait = std::chrono::milliseconds(1500));

// What the exchange needs from the application around it.
class ExchangeHost {
  public:
    virtual ~ExchangeHost() = default;
    virtual std::vector<net::Adapter> adapters() = 0;
    // Shows the success or error box and returns once the user closed it.
    virtual void show_exchange_result(const ExchangeResult& result) = 0;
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
    // before the change, when known, and current_location its LOCATION
    // there (see Confirmation). Where this computer can reach the device's
    // new address, a look there follows the wait: its description at the
    // new address, tried for a few seconds while the device takes the
    // address.
    void change_ip_multicast_task(const std::string& uuid, const MIPASSettings& settings,
                                  std::optional<std::string> current_address = std::nullopt,
                                  const std::string& current_location = {});

  private:
    NotifyReader& _notify_reader;
    ExchangeHost& _host;
};

}  // namespace sondrik
