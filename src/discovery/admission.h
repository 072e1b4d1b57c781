// Admission: turns one SSDP record into one device of the device list. Fetches
// the description, recognises the maker's models by their SERVER token, gates
// the settings change by firmware version and picks the row's name and link.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "discovery/description.h"
#include "discovery/device_list.h"
#include "discovery/maker_models.h"
#include "discovery/ssdp_record.h"
#include "net/location.h"
#include "net/udp_socket.h"

namespace sondrik {

// The row's link from the description's presentationURL; without one (or
// with an empty one), a foreign device's is its bare address: no web page.
std::string build_link(const std::optional<std::string>& presentation_url,
                       const std::string& sender_ip, const std::string& location, bool maker_model);

// The end of a UUID, which is where units of one series differ, for names
// that must tell them apart.
std::string uuid_tail(const std::string& uuid);

// False when the description's UDN names another device than `uuid`.
bool describes(const UPnPDescription& description, const std::string& uuid);

// Where a device's description is fetched from, given the address its
// answer or NOTIFY came from. Only from that sender, named by its address or
// by a name that resolves to it, and never from a loopback, unspecified,
// multicast or broadcast address.
struct FetchPlan {
    // What to fetch (the LOCATION without user information, at the
    // sender's address); none: nothing is fetched.
    std::optional<std::string> url;
    // The host the LOCATION named when it is another than the sender.
    std::optional<std::string> elsewhere;
    bool operator==(const FetchPlan&) const = default;
};
// `resolves_to(name, ip)`: whether a name lookup of `name` gives `ip`.
using Resolve = std::function<bool(const std::string& name, const std::string& ip)>;
FetchPlan plan_fetch(const std::string& location, const std::string& sender_ip,
                     const Resolve& resolves_to = &net::resolves_to);

class Admission {
  public:
    using Fetch =
        std::function<std::optional<UPnPDescription>(const std::string& url, std::stop_token stop)>;

    // stop: ends the admissions under way (their fetches give up at once and
    // nothing more is listed), for an owner that must not wait for them.
    // generation: the list's generation of the search the admissions
    // belong to; once the list has been cleared for another, they list
    // nothing more.
    explicit Admission(DeviceList& list, std::stop_token stop = {},
                       Fetch fetch = &fetch_description,
                       std::optional<std::uint64_t> generation = std::nullopt,
                       Resolve resolve = &net::resolves_to);

    // The body of an admission thread.
    void add_new_item_task(const SSDPRecord& record, const net::Endpoint& addr, bool notify_flag);
    // A listed device heard to have changed (another LOCATION, BOOTID or
    // CONFIGID from its row's address): its description fetched anew renews
    // its row in place (DeviceList::renew).
    void renew_task(const SSDPRecord& record, const net::Endpoint& addr);

  private:
    void _admit(const SSDPRecord& record, const net::Endpoint& addr, bool notify_flag,
                bool renewal);
    // Claims the device for this admission; false when the list would not
    // take it from where the record says or another admission for it is under way, either
    // of which makes this one's row a duplicate.
    bool _claim(const DeviceIdentity& identity, const SSDPRecord& record, bool renewal);
    void _release(const DeviceIdentity& identity);
    // Whether the unit's row's own address still gives a description that
    // names the unit's UUID.
    bool _still_answers(const ListedDevice& listed);

    DeviceList& _list;
    std::stop_token _stop;
    Fetch _fetch;
    Fetch _check;  // for _still_answers
    std::optional<std::uint64_t> _generation;
    Resolve _resolve;
    std::mutex _mutex;
    std::set<DeviceIdentity> _under_way;
};

}  // namespace sondrik
