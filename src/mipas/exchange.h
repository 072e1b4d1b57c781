// Applies new network settings to the maker's units, one or many at once:
// for each an SSDP search aimed at its UUID that carries a MIPAS line, sent
// from every usable address at once (and again while unconfirmed), then one
// wait for the units' answers or NOTIFYs, and a look for each at its new
// address.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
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
    // The address of the datagram that confirmed; empty before.
    const std::string& confirmed_by() const { return _confirmed_by; }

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
    // A unit's answer to the settings request, which tells where it is now;
    // called on the exchange's thread.
    virtual void device_answered(const SSDPRecord& record, const net::Endpoint& from) {
        (void)record, (void)from;
    }
};

// One unit to change: its UUID, the settings it is to take (checked and
// completed, the password included), and where it was before the change,
// when the caller knows it (see Confirmation).
struct ChangeTarget {
    std::string uuid;
    MIPASSettings settings;
    std::optional<std::string> current_address;
    std::string current_location;
};

// Where a unit's change stands, in the order it goes through them; the last
// four end it.
enum class ChangeState {
    waiting,               // nothing sent yet
    sent,                  // the request is out, no confirmation yet
    confirmed,             // a datagram only the unit could send confirmed it
    found_at_new_address,  // and (or only) its description was found there
    not_confirmed,         // the time for a confirmation ran out
    cancelled,             // stopped before anything confirmed it
};

// How one unit's change ended.
struct ChangeOutcome {
    std::string uuid;
    ChangeState state = ChangeState::waiting;
    bool confirmed = false;
    // The address the confirming datagram came from; empty when none came.
    std::string confirmed_by;
    bool found_at_new_address = false;
    // Where the unit should now be found: the fixed address it was given,
    // or with DHCP the address it confirmed from; nothing when not known.
    std::optional<std::string> new_address;

    ExchangeResult result() const { return {confirmed, found_at_new_address}; }
};

class MipasExchange {
  public:
    // How long after the first request a confirmation still counts. A
    // device busy taking its new address may need a second or two.
    static constexpr std::chrono::milliseconds CONFIRMATION_WINDOW{5000};
    // The looks at new addresses that run at once after the wait.
    static constexpr std::size_t LOOKS_AT_ONCE = 8;

    // notify_reader: whoever reads the notify socket hands the device's
    // NOTIFY to the exchange through it.
    MipasExchange(NotifyReader& notify_reader, ExchangeHost& host);

    // Each state a unit's change takes, by the target's position; called
    // on the exchange's thread or one of its looks, one call at a time.
    using Progress = std::function<void(std::size_t target, ChangeState state)>;

    // The exchange, for one unit or many, on the caller's thread: one
    // request per unit (by its UUID, with its settings) from every usable
    // address at once, sent again while unconfirmed, and one wait for all
    // of them, ended once every unit has confirmed or after
    // CONFIRMATION_WINDOW. Where this computer can reach a unit's new
    // address, a look there follows: its description at the new address,
    // tried for a few seconds while the unit takes the address. A stop ends
    // the wait; the units not confirmed by then are cancelled, and no look
    // follows. One outcome per target, in their order; a target whose UUID
    // is not a valid token, or the second of one UUID, is sent nothing and
    // not confirmed.
    std::vector<ChangeOutcome> change(const std::vector<ChangeTarget>& targets,
                                      const Progress& progress = {}, std::stop_token stop = {});

  private:
    NotifyReader& _notify_reader;
    ExchangeHost& _host;
};

}  // namespace sondrik
