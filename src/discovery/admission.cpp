#include "discovery/admission.h"

#include <vector>

#include "discovery/text_util.h"
#include "net/location.h"

namespace sondrik {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool has_text(const std::optional<std::string>& value) {
    return value && !trim(*value).empty();
}

}  // namespace

std::string build_link(const std::optional<std::string>& presentation_url,
                       const std::string& sender_ip, const std::string& location,
                       bool maker_model) {
    // The maker's models serve their pages on port 80 whether or not the
    // description says so; a foreign device without a presentationURL has
    // no page to go to (the media servers and renderers met have nothing
    // listening there), and its link is its bare address, a fallback row's.
    if (!has_text(presentation_url)) return maker_model ? "http://" + sender_ip : sender_ip;
    const std::string_view url = trim(*presentation_url);
    if (starts_with_ignoring_case(url, "http://") || starts_with_ignoring_case(url, "https://"))
        return std::string(url);
    // Appended rather than "/" + text: GCC 12 at -O3 sees a false overlap in
    // prepending a literal to a temporary string.
    std::string path = url.front() == '/' ? "" : "/";
    path += url;
    std::string host = sender_ip;
    // A foreign device's pages usually live where its description does; the
    // maker's models serve theirs on port 80 whatever serves the description.
    if (!maker_model) {
        const std::optional<net::Location> url = net::parse_location(location);
        if (url && url->explicit_port && url->port != 80) {
            host += ':';
            host += std::to_string(url->port);
        }
    }
    return "http://" + host + path;
}

FetchPlan plan_fetch(const std::string& location, const std::string& sender_ip,
                     const Resolve& resolves_to) {
    FetchPlan plan;
    const std::optional<net::Location> url = net::parse_location(location);
    if (!url || !net::is_fetchable_ipv4(sender_ip)) return plan;
    // A dotted quad stands for itself; any other spelling of an address
    // (0x7f.1, 2130706433) is read by the name lookup as the fetch would.
    const bool same = url->host == sender_ip ||
                      (url->host.find(':') == std::string::npos &&
                       !net::is_fetchable_ipv4(url->host) && resolves_to(url->host, sender_ip));
    if (!same) {
        plan.elsewhere = url->host;
        return plan;
    }
    plan.url = location.find('@') == std::string::npos && url->host == sender_ip
                   ? std::optional(location)
                   : net::url_at(location, sender_ip);
    return plan;
}

Admission::Admission(DeviceList& list, std::stop_token stop, Fetch fetch,
                     std::optional<std::uint64_t> generation, Resolve resolve)
    : _list(list),
      _stop(std::move(stop)),
      _fetch(std::move(fetch)),
      _generation(generation),
      _resolve(std::move(resolve)) {
    // Whether a unit still answers where it is listed is asked within
    // shorter bounds; a fetch given by the owner (a test's) answers both.
    using FetchFunction = std::optional<UPnPDescription> (*)(const std::string&, std::stop_token);
    const FetchFunction* given = _fetch.target<FetchFunction>();
    _check = given != nullptr && *given == &fetch_description ? Fetch(&fetch_description_quickly)
                                                              : _fetch;
}

bool Admission::_claim(const DeviceIdentity& identity, const SSDPRecord& record, bool renewal) {
    std::lock_guard lock(_mutex);
    // A renewal is of a listed row, which admits() would refuse.
    if (_under_way.count(identity) != 0 ||
        (!renewal && !_list.admits(identity, record.host, record.location)))
        return false;
    _under_way.insert(identity);
    return true;
}

void Admission::_release(const DeviceIdentity& identity) {
    std::lock_guard lock(_mutex);
    _under_way.erase(identity);
}

std::string uuid_tail(const std::string& uuid) {
    // UUIDs handed out in series differ at their end.
    constexpr std::size_t TAIL = 8;
    return uuid.size() <= TAIL ? uuid : "\u2026" + uuid.substr(uuid.size() - TAIL);
}

bool Admission::_still_answers(const ListedDevice& listed) {
    const FetchPlan plan = plan_fetch(listed.record.location, listed.record.host, _resolve);
    if (!plan.url) return false;
    const std::optional<UPnPDescription> description = _check(*plan.url, _stop);
    // A description without a UDN does not say whose it is.
    return description && description->contains("UDN") &&
           describes(*description, listed.record.uuid);
}

bool describes(const UPnPDescription& description, const std::string& uuid) {
    const std::optional<std::string> udn = description.get("UDN");
    // A description without a UDN cannot say it is another's.
    if (!udn) return true;
    std::string_view text = trim(*udn);
    if (starts_with_ignoring_case(text, "uuid:")) text.remove_prefix(5);
    return text == uuid;
}

void Admission::add_new_item_task(const SSDPRecord& record, const net::Endpoint& addr,
                                  bool notify_flag) {
    _admit(record, addr, notify_flag, false);
}

void Admission::renew_task(const SSDPRecord& record, const net::Endpoint& addr) {
    _admit(record, addr, false, true);
}

void Admission::_admit(const SSDPRecord& record, const net::Endpoint& addr, bool notify_flag,
                       bool renewal) {
    const auto model = find_ssdp_enhanced_device(record.server);
    // Foreign devices are listed from search answers only; their NOTIFYs are
    // dropped before anything is fetched.
    if (!model && notify_flag) return;

    const FetchPlan plan = plan_fetch(record.location, addr.ip, _resolve);
    // The row is the sender's, wherever its LOCATION points: a datagram
    // proves where it came from, and nothing more.
    SSDPRecord own_record = record;
    own_record.host = addr.ip;

    const DeviceIdentity identity = record_identity(own_record, model.has_value());
    if (!_claim(identity, own_record, renewal)) return;
    struct Release {
        Admission* self;
        const DeviceIdentity& identity;
        ~Release() { self->_release(identity); }
    } release{this, identity};

    std::optional<std::string> uuid;
    if (model) {
        uuid = record.uuid;
        const std::string_view minimum = SSDP_ENHANCED_DEVICES[*model].enhanced_ssdp_support_min_fw;
        if (!minimum.empty() && check_firmware(record.version, minimum) != FirmwareCheck::supported)
            uuid = std::string();
    }

    if (_stop.stop_requested()) return;
    // A unit heard from another address than its row's has moved only once
    // its row's address no longer answers for it; until then, whoever else
    // announces its UUID is only named on its row.
    if (identity.kind == DeviceIdentity::Kind::uuid && !renewal) {
        const DeviceList::Entry listed = _list.find(identity);
        if (listed && listed->record.host != own_record.host && _still_answers(*listed)) {
            if (!_stop.stop_requested()) _list.also_announced(identity, own_record.host);
            return;
        }
    }
    if (_stop.stop_requested()) return;
    std::optional<UPnPDescription> description;
    if (plan.url) description = _fetch(*plan.url, _stop);
    // A device whose fetch was stopped is neither local nor not: it goes unlisted.
    if (_stop.stop_requested()) return;
    // Units sharing an address share whatever answers there: a description
    // of another unit names none of them.
    const bool by_uuid = model && !own_record.uuid.empty();
    const bool own = !description || !by_uuid || describes(*description, own_record.uuid);
    const auto list = [&](ListedDevice device) {
        if (renewal)
            _list.renew(std::move(device), _generation);
        else
            _list.insert(std::move(device), _generation);
    };
    if (description) {
        const std::string link = build_link(description->get("presentationURL"), addr.ip,
                                            own_record.location, model.has_value());
        // The name as it reads: a pretty-printed document's line breaks and
        // indentation around it are not part of it.
        std::string name = own ? name_as_read(description->get("friendlyName").value_or("")) : "";
        if (!own)
            name = own_record.server + " " + uuid_tail(own_record.uuid);
        else if (name.empty())
            name = own_record.server.empty() ? addr.ip : own_record.server;
        description->set("version", own_record.version);
        if (!own) description.reset();
        list({.name = name,
              .link = link,
              .tag = RowTag::local,
              .sender = addr,
              .record = own_record,
              .description = std::move(description),
              .settings = settings_state(uuid),
              .gone_since = std::nullopt,
              .shares_address_with = {},
              .pointed_to = std::nullopt,
              .also_announced_from = {}});
    } else {
        list({.name = own_record.server,
              .link = own_record.host,
              .tag = RowTag::not_local,
              .sender = addr,
              .record = own_record,
              .description = std::nullopt,
              .settings = settings_state(uuid),
              .gone_since = std::nullopt,
              .shares_address_with = {},
              .pointed_to = plan.elsewhere,
              .also_announced_from = {}});
    }
}

}  // namespace sondrik
