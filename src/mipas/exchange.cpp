#include "mipas/exchange.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "discovery/admission.h"
#include "discovery/description.h"
#include "discovery/ssdp_record.h"
#include "discovery/utf8.h"
#include "net/http_fetch.h"
#include "net/location.h"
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
                           std::optional<std::string> current_address, std::string current_location,
                           StillAnswers still_answers)
    : _dhcp(settings.dhcp),
      _new_address(settings.ip),
      // A device listed without a host in its LOCATION is somewhere unknown.
      _current_address(current_address && !current_address->empty() ? std::move(current_address)
                                                                    : std::nullopt),
      _current_location(std::move(current_location)),
      _still_answers(std::move(still_answers)) {}

void Confirmation::answer(const std::string& sender, const std::string& location) {
    if (_confirmed) return;
    const bool from_before = _current_address && sender == *_current_address;
    const bool from_new = !_dhcp && sender == _new_address;
    if (!from_before && !from_new) return;
    _confirmed = true;
    _confirmed_by = sender;
    _confirmed_location = location;
}

void Confirmation::notify(NotifySubtype subtype, const std::string& host, const std::string& sender,
                          const std::string& location) {
    if (_confirmed) return;
    if (subtype == NotifySubtype::byebye && _current_address && sender == *_current_address)
        _left = true;
    // ssdp:update and the rest say nothing of the device's address; an
    // alive that names another host than its sender proves nothing of
    // either.
    if (subtype != NotifySubtype::alive || host.empty() || host != sender) return;
    if (!_alive_confirms(sender, location)) return;
    _confirmed = true;
    _confirmed_by = sender;
    _confirmed_location = location;
}

bool Confirmation::_alive_confirms(const std::string& sender, const std::string& location) {
    if (!_dhcp) {
        if (sender != _new_address) return false;
        // Settings that keep the address it had: only a return after it
        // left shows them taken.
        return _current_address != _new_address || _left;
    }
    // Where it was is not known: nothing tells the device from another
    // host that claims its UUID.
    if (!_current_address) return false;
    // The DHCP server may give the old address back: the device is seen
    // again after it left, or somewhere it was not before, once it no
    // longer answers where it was.
    if (sender == *_current_address) return _left;
    const std::optional<std::string> old_url =
        net::url_at(_current_location.empty() ? location : _current_location, *_current_address);
    // With nothing to ask there, nothing shows that it has gone.
    if (!old_url || !_still_answers) return false;
    return !_still_answers(*_current_address, *old_url);
}

std::optional<std::string> Confirmation::new_address() const {
    if (!_dhcp) return _new_address;
    if (_confirmed && _confirmed_by != _current_address) return _confirmed_by;
    return std::nullopt;
}

std::string Confirmation::location() const {
    return !_dhcp && !_current_location.empty() ? _current_location : _confirmed_location;
}

namespace {

// Whether what answers `url` at `address` is the unit's description: fetched
// only from that address, as admission fetches, within `limits`.
bool describes_unit_at(const std::string& url, const std::string& address, const std::string& uuid,
                       const net::FetchLimits& limits) {
    const FetchPlan plan = plan_fetch(url, address);
    if (!plan.url) return false;
    const std::optional<std::string> body = net::http_get(*plan.url, limits);
    if (!body) return false;
    const std::optional<UPnPDescription> description = description_from_body(*body);
    // A description without a UDN does not say whose it is.
    return description && description->contains("UDN") && describes(*description, uuid);
}

// Fetches kept within seconds, where admission's may take twelve: each an
// attempt of at most 1.5 s, and the host's own shortage waited out briefly.
net::FetchLimits short_fetch(int attempts, std::chrono::milliseconds pause,
                             std::chrono::milliseconds deadline) {
    net::FetchLimits limits;
    limits.connect_timeout = std::chrono::milliseconds(1000);
    limits.total_timeout = std::chrono::milliseconds(1500);
    limits.attempts = attempts;
    limits.backoff = {pause, pause};
    limits.deadline = deadline;
    limits.host_patience = std::chrono::milliseconds(1000);
    return limits;
}

// The check that the old address no longer answers for the unit: one
// attempt and one more after a lost one.
const net::FetchLimits OLD_ADDRESS_CHECK =
    short_fetch(2, std::chrono::milliseconds(300), std::chrono::milliseconds(2500));
// After an old address was found still answering, a further alive from
// elsewhere asks it again only this much later: a host that floods alives
// does not have the unit fetched for each.
constexpr std::chrono::milliseconds OLD_ADDRESS_RECHECK{1000};
// The look at the new address: three tries within four seconds, as the
// device may still be taking its address.
const net::FetchLimits NEW_ADDRESS_LOOK =
    short_fetch(3, std::chrono::milliseconds(500), std::chrono::milliseconds(4000));

}  // namespace

UnitSearch locate_unit(const std::string& uuid, const std::vector<net::Adapter>& adapters,
                       std::chrono::milliseconds wait) {
    UnitSearch search;
    if (!is_valid_uuid_token(uuid)) return search;
    const std::string request =
        "M-SEARCH * HTTP/1.1\r\n"
        "HOST:239.255.255.250:1900\r\n"
        "ST:uuid:" +
        uuid +
        "\r\n"
        "MX:1\r\n"
        "MAN:\"ssdp:discover\"\r\n"
        "\r\n";
    const net::Endpoint group{std::string(ssdp::MULTICAST_SSDP_GROUP), ssdp::MULTICAST_SSDP_PORT};
    net::SocketSet set(adapters);
    std::vector<net::UdpSocket*> sockets = set.sockets();
    for (net::UdpSocket*& socket : sockets)
        if (socket != nullptr && socket->send_to(request, group)) socket = nullptr;
    net::SocketChannel channel(
        std::move(sockets), [&request](net::UdpSocket&) { return request; }, group,
        ssdp::DATAGRAM_BUFFER_SIZE);
    std::string first_location;
    (void)net::read_with_repeats(
        channel, Clock::now(), {.silence = std::nullopt, .cap = wait},
        [&](const net::Received& received) {
            const std::string& text = received.datagram.data;
            if (!is_valid_utf8(text)) return net::Heard::old;
            const SSDPRecord record = parse_ssdp_data(text);
            const std::string& from = received.datagram.from.ip;
            if (record.uuid != uuid || record.host != from) return net::Heard::old;
            if (std::find(search.answered_from.begin(), search.answered_from.end(), from) !=
                search.answered_from.end())
                return net::Heard::old;
            if (search.answered_from.empty()) first_location = record.location;
            search.answered_from.push_back(from);
            return net::Heard::news;
        });
    if (search.answered_from.size() == 1)
        search.found = UnitPlace{search.answered_from.front(), first_location};
    return search;
}

MipasExchange::MipasExchange(NotifyReader& notify_reader, ExchangeHost& host)
    : _notify_reader(notify_reader), _host(host) {}

namespace {

// The requests of the units not yet confirmed, each from every socket.
class BatchChannel : public net::RequestChannel {
  public:
    BatchChannel(std::vector<net::UdpSocket*> sockets, std::function<bool(std::size_t)> pending,
                 const std::vector<std::optional<std::string>>& requests, net::Endpoint to)
        : _sockets(sockets),
          _pending(std::move(pending)),
          _requests(requests),
          _to(std::move(to)),
          _reader(
              std::move(sockets), [](net::UdpSocket&) { return std::string(); }, _to,
              ssdp::DATAGRAM_BUFFER_SIZE) {}

    void send() override {
        for (net::UdpSocket* socket : _sockets) {
            if (socket == nullptr) continue;
            for (std::size_t i = 0; i < _requests.size(); ++i)
                if (_requests[i] && _pending(i)) (void)socket->send_to(*_requests[i], _to);
        }
    }
    std::optional<std::vector<net::Received>> read(std::chrono::milliseconds wait) override {
        return _reader.read(wait);
    }
    void interrupt() override { _reader.interrupt(); }

  private:
    std::vector<net::UdpSocket*> _sockets;
    std::function<bool(std::size_t)> _pending;
    const std::vector<std::optional<std::string>>& _requests;
    net::Endpoint _to;
    net::SocketChannel _reader;  // reads; its own send is never used
};

// One unit during the wait.
struct Unit {
    Unit(const ChangeTarget& target, std::optional<std::string> before)
        : confirmation(target.settings, before, target.current_location,
                       [this](const std::string& address, const std::string& url) {
                           return still_answers(address, url);
                       }) {}

    bool still_answers(const std::string& address, const std::string& url) {
        if (still_answered_at && Clock::now() - *still_answered_at < OLD_ADDRESS_RECHECK)
            return true;
        if (!describes_unit_at(url, address, uuid, OLD_ADDRESS_CHECK)) return false;
        still_answered_at = Clock::now();
        return true;
    }

    std::string uuid;
    Confirmation confirmation;
    std::optional<Clock::time_point> still_answered_at;
    std::unique_ptr<NotifyWatch::Watching> notifies;
    bool reported = false;  // its confirmation was told
};

}  // namespace

std::vector<ChangeOutcome> MipasExchange::change(const std::vector<ChangeTarget>& targets,
                                                 const Progress& progress, std::stop_token stop) {
    std::mutex progress_mutex;
    auto tell = [&](std::size_t i, ChangeState state) {
        if (!progress) return;
        const std::lock_guard lock(progress_mutex);
        progress(i, state);
    };

    std::vector<ChangeOutcome> outcomes(targets.size());
    std::vector<std::optional<std::string>> requests(targets.size());
    std::vector<std::unique_ptr<Unit>> units(targets.size());
    std::map<std::string, std::size_t> by_uuid;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const ChangeTarget& target = targets[i];
        outcomes[i].uuid = target.uuid;
        // Nothing is sent for a UUID that would change the request's lines,
        // nor twice for one unit.
        requests[i] = mipas_request(target.uuid, target.settings);
        if (!requests[i] || !by_uuid.emplace(target.uuid, i).second) {
            requests[i].reset();
            continue;
        }
        std::optional<std::string> before = target.current_address;
        if (before && before->empty()) before.reset();
        units[i] = std::make_unique<Unit>(target, before);
        units[i]->uuid = target.uuid;
        // The unit's NOTIFYs count whoever reads them, from before the first
        // request until the result is known.
        units[i]->notifies = _notify_reader.notify_watch().watch(target.uuid);
    }
    std::size_t unconfirmed = by_uuid.size();

    auto confirmed_now = [&](std::size_t i) {
        Unit& unit = *units[i];
        if (unit.reported || !unit.confirmation.confirmed()) return;
        unit.reported = true;
        --unconfirmed;
        tell(i, ChangeState::confirmed);
    };
    auto look = [&] {
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (!units[i]) continue;
            for (const NotifyWatch::Seen& seen : units[i]->notifies->take())
                units[i]->confirmation.notify(seen.subtype, seen.host, seen.sender, seen.location);
            confirmed_now(i);
        }
        return unconfirmed == 0;
    };

    const net::Endpoint group{std::string(ssdp::MULTICAST_SSDP_GROUP), ssdp::MULTICAST_SSDP_PORT};
    if (unconfirmed > 0) {
        // One socket per usable address, each sending every request; then
        // one wait for all of them, so the result comes within the same
        // time however many addresses the host has and however many units
        // the batch holds.
        net::SocketSet set(_host.adapters());
        std::vector<net::UdpSocket*> sockets = set.sockets();
        for (std::size_t i = 0; i < set.size(); ++i)
            if (sockets[i] != nullptr) _notify_reader.join_group(set.members()[i].address);
        // A lost request is sent again: a unit that takes the same settings
        // twice changes nothing, and confirms each copy.
        BatchChannel channel(
            std::move(sockets),
            [&](std::size_t i) { return units[i] && !units[i]->confirmation.confirmed(); },
            requests, group);
        channel.send();
        for (std::size_t i = 0; i < units.size(); ++i)
            if (units[i]) tell(i, ChangeState::sent);
        std::stop_source all_confirmed;
        WatchedChannel watched(channel, look, all_confirmed);
        std::stop_callback stop_wait(stop, [&] { all_confirmed.request_stop(); });
        const net::ReadingRules rules{.silence = std::nullopt, .cap = CONFIRMATION_WINDOW};
        if (!look())
            (void)net::read_with_repeats(
                watched, Clock::now(), rules,
                [&](const net::Received& received) {
                    const std::string& text = received.datagram.data;
                    if (!is_valid_utf8(text)) return net::Heard::old;
                    SSDPRecord record = parse_ssdp_data(text);
                    const auto found = by_uuid.find(record.uuid);
                    if (found == by_uuid.end()) return net::Heard::old;
                    Unit& unit = *units[found->second];
                    if (unit.confirmation.confirmed()) return net::Heard::old;
                    unit.confirmation.answer(received.datagram.from.ip, record.location);
                    if (!unit.confirmation.confirmed()) return net::Heard::old;
                    confirmed_now(found->second);
                    record.max_age = parse_max_age(text);
                    // The answer comes from where the unit now is.
                    _host.device_answered(record, received.datagram.from);
                    return unconfirmed == 0 ? net::Heard::enough : net::Heard::news;
                },
                all_confirmed.get_token());
        // A NOTIFY the reader handed over at the very end still counts.
        (void)look();
    }

    // Then a look at each new address this computer reaches: the unit's
    // description there, with the path it had; a few at once.
    const bool cancelled = stop.stop_requested();
    const std::vector<net::Subnet> subnets = net::list_subnets();
    std::vector<std::size_t> to_look;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (!units[i]) continue;
        const Confirmation& confirmation = units[i]->confirmation;
        outcomes[i].confirmed = confirmation.confirmed();
        outcomes[i].new_address = confirmation.new_address();
        if (outcomes[i].confirmed) outcomes[i].confirmed_by = confirmation.confirmed_by();
        const std::optional<std::string>& target = outcomes[i].new_address;
        if (!cancelled && target && target != targets[i].current_address &&
            net::reachable_from(*target, subnets))
            to_look.push_back(i);
    }
    std::atomic<std::size_t> next{0};
    auto looker = [&] {
        for (std::size_t k = next++; k < to_look.size(); k = next++) {
            const std::size_t i = to_look[k];
            const auto url =
                net::url_at(units[i]->confirmation.location(), *outcomes[i].new_address);
            if (url && describes_unit_at(*url, *outcomes[i].new_address, targets[i].uuid,
                                         NEW_ADDRESS_LOOK)) {
                outcomes[i].found_at_new_address = true;
                tell(i, ChangeState::found_at_new_address);
            }
        }
    };
    {
        std::vector<std::jthread> lookers;
        const std::size_t count = std::min(to_look.size(), LOOKS_AT_ONCE);
        for (std::size_t t = 1; t < count; ++t) lookers.emplace_back(looker);
        if (count > 0) looker();
    }

    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        ChangeOutcome& outcome = outcomes[i];
        if (outcome.found_at_new_address)
            outcome.state = ChangeState::found_at_new_address;
        else if (outcome.confirmed)
            outcome.state = ChangeState::confirmed;
        else
            outcome.state =
                cancelled && units[i] ? ChangeState::cancelled : ChangeState::not_confirmed;
        if (!outcome.confirmed && !outcome.found_at_new_address) tell(i, outcome.state);
    }
    return outcomes;
}

}  // namespace sondrik
