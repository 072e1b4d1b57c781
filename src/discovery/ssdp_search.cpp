#include "discovery/ssdp_search.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "discovery/device_list.h"
#include "discovery/maker_models.h"
#include "discovery/utf8.h"
#include "net/repeated_request.h"
#include "net/socket_set.h"
#include "net/ssdp_protocol.h"

namespace sondrik {
namespace {

const net::Endpoint SSDP_GROUP_ENDPOINT{std::string(ssdp::MULTICAST_SSDP_GROUP),
                                        ssdp::MULTICAST_SSDP_PORT};

}  // namespace

SsdpSearch::SsdpSearch(NotifyReader* notify_reader, SearchHost& host, Workers& workers)
    : _notify_reader(notify_reader), _host(host), _workers(workers) {}

void SsdpSearch::ssdp_search_task(std::stop_token stop) {
    // NOTIFYs (the maker's devices also send one in answer) are admitted
    // while the search runs.
    std::unique_ptr<NotifyReader::Listening> listening;
    if (_notify_reader != nullptr)
        listening =
            _notify_reader->listen([this](const SSDPRecord& record, const net::Endpoint& from) {
                _admit(record, from, true);
            });

    // Every address at once: the request goes out from each, back to back
    // in the adapters' order, and one wait reads them all. Each address
    // keeps its own reading: its copies, its second of silence after its
    // own last send and its own last new device, its cap.
    net::SocketSet set(_host.adapters(), {.receive_buffer = ssdp::RECEIVE_BUFFER_BYTES});
    if (stop.stop_requested()) return;
    std::vector<SearchAddressResult> results(set.size());
    net::SocketChannel channel(
        set.sockets(), [](net::UdpSocket&) { return std::string(ssdp::SEARCH_REQUEST); },
        SSDP_GROUP_ENDPOINT, ssdp::DATAGRAM_BUFFER_SIZE);
    net::LaneReading reading(channel, {ssdp::SEARCH_ANSWER_TIMEOUT, ssdp::SEARCH_ADDRESS_LIMIT});
    for (std::size_t i = 0; i < set.size(); ++i) {
        const net::SocketSet::Member& member = set.members()[i];
        _host.search_address_started(member.address);
        SearchAddressResult& result = results[i];
        if (member.error) {
            result.status = SearchAddressResult::Status::bind_failed;
            result.error = member.error;
            _host.search_address_ended(member.address, result);
            continue;
        }
        if (_notify_reader != nullptr) _notify_reader->join_group(member.address);
        if (std::error_code error = reading.start(i)) {
            result.status = SearchAddressResult::Status::send_failed;
            result.error = error;
            _host.search_address_ended(member.address, result);
        }
    }

    // A device is admitted once per search, on whichever address heard it
    // first (the unicast search's included); answers to the repeats from
    // devices already seen do not hold an address open.
    std::mutex devices_mutex;
    std::set<DeviceIdentity> devices;
    const auto first_heard = [&](const SSDPRecord& record) {
        // Units at one address are told apart by their UUID.
        const DeviceIdentity identity =
            record_identity(record, find_ssdp_enhanced_device(record.server).has_value());
        std::lock_guard lock(devices_mutex);
        return devices.insert(identity).second;
    };
    // The answer is its sender's, whatever host its LOCATION names: another's
    // name in it must not make the real one a duplicate.
    const auto record_of = [](const net::Datagram& datagram) {
        SSDPRecord record = parse_ssdp_data(datagram.data);
        record.max_age = parse_max_age(datagram.data);
        record.host = datagram.from.ip;
        return record;
    };

    // Addresses beyond multicast's reach are asked beside it, on a thread
    // of their own, at their own pace; a description URL given is fetched
    // as the LOCATION of an answer.
    const UnicastPlan unicast = _host.unicast_plan();
    const std::set<std::string> swept(unicast.addresses.begin(), unicast.addresses.end());
    std::set<std::string> answered;  // hosts that answered the sweep; guarded by devices_mutex
    const auto admit_url = [&](const UnicastTarget& url) {
        SSDPRecord record;
        record.location = url.url;
        record.host = url.url_host;
        const net::Endpoint from{url.url_host, 0};
        _host.unicast_answer_received(record, from);
        if (first_heard(record)) _admit(record, from, false);
    };
    // A URL on an address the sweep asks waits for it: a device that
    // answers brings its own LOCATION, and one row.
    for (const UnicastTarget& url : unicast.urls)
        if (swept.count(url.url_host) == 0) admit_url(url);
    std::jthread unicast_thread;
    if (!unicast.addresses.empty())
        unicast_thread = std::jthread([&](std::stop_token unicast_stop) {
            const UnicastSweepResult result = unicast_sweep(
                unicast.addresses,
                [&](const net::Datagram& datagram) {
                    if (!is_valid_utf8(datagram.data)) return net::Heard::old;
                    const SSDPRecord record = record_of(datagram);
                    _host.unicast_answer_received(record, datagram.from);
                    {
                        std::lock_guard lock(devices_mutex);
                        answered.insert(record.host);
                    }
                    if (!first_heard(record)) return net::Heard::old;
                    _admit(record, datagram.from, false);
                    return net::Heard::news;
                },
                unicast_stop);
            if (unicast_stop.stop_requested()) return;
            for (const UnicastTarget& url : unicast.urls) {
                bool heard = swept.count(url.url_host) == 0;
                {
                    std::lock_guard lock(devices_mutex);
                    heard = heard || answered.count(url.url_host) > 0;
                }
                if (!heard) admit_url(url);
            }
            _host.unicast_ended(result);
        });
    // Made once the thread is there: a stop already asked for runs it at once.
    const std::stop_callback stop_unicast(stop, [&unicast_thread] {
        if (unicast_thread.joinable()) unicast_thread.request_stop();
    });

    reading.run(
        [&](const net::Received& answer) {
            const std::string& address = set.members()[answer.socket].address;
            ++results[answer.socket].answers;
            if (!is_valid_utf8(answer.datagram.data)) return net::Heard::old;
            const SSDPRecord record = record_of(answer.datagram);
            _host.search_answer_received(address, record, answer.datagram.from);
            if (!first_heard(record)) return net::Heard::old;
            _admit(record, answer.datagram.from, false);
            return net::Heard::news;
        },
        [&](std::size_t lane, net::ReadingEnd) {
            _host.search_address_ended(set.members()[lane].address, results[lane]);
        },
        stop);
    // The search ends with the last of its readings, the unicast one too.
    if (unicast_thread.joinable()) unicast_thread.join();
}

void SsdpSearch::_admit(const SSDPRecord& record, const net::Endpoint& from, bool notify_flag) {
    // The task reaches the host, never this search, which may be gone by
    // the time a pool thread is free.
    _workers.submit([host = &_host, held = _host.admission_queued(), record, from, notify_flag] {
        host->add_new_item_task(record, from, notify_flag);
    });
}

}  // namespace sondrik
