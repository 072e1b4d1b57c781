#include "cli/cli_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <stop_token>

#include "discovery/admission.h"
#include "discovery/ssdp_search.h"
#include "discovery/workers.h"
#include "legacy/legacy_search.h"

namespace sondrik::cli {
namespace {

// How long the listing waits, after the search cycle, for the next
// admission to end. An admission ends within its fetch's deadline (12 s)
// of its first attempt, and admissions start as fast as connections may be
// made; so while any is still going, one ends within that time. A farm of
// thousands thus takes as long as it takes, and only admissions that make
// no progress at all are given up.
constexpr std::chrono::seconds ADMISSION_WAIT{15};

const char* settings_text(SettingsState settings) {
    switch (settings) {
        case SettingsState::none:
            return "none";
        case SettingsState::disabled:
            return "disabled";
        case SettingsState::enabled:
            return "enabled";
    }
    return "none";
}

// A listed device as the command line reports it.
FoundDevice found(const ListedDevice& listed) {
    FoundDevice device;
    device.name = listed.name;
    device.link = listed.link;
    device.tag = listed.tag;
    device.settings = settings_text(listed.settings);
    if (listed.section == DeviceSection::legacy) {
        device.section = "legacy";
        device.address = listed.name;
        return device;
    }
    device.section = "ssdp";
    device.address = listed.record.host;
    device.model = listed.record.server;
    device.firmware = listed.record.version;
    device.uuid = listed.record.uuid;
    device.maker_model = find_ssdp_enhanced_device(listed.record.server).has_value();
    device.description = listed.description;
    return device;
}

bool chosen(const std::vector<std::string>& choices, const std::string& adapter,
            const std::string& address) {
    if (choices.empty()) return true;
    return std::find(choices.begin(), choices.end(), address) != choices.end() ||
           std::find(choices.begin(), choices.end(), adapter) != choices.end();
}

// Everything a search uses, kept together for the length of one search.
class CliSearch : public SearchHost {
  public:
    CliSearch(const std::vector<net::Adapter>& adapters, const SearchOptions& options,
              net::UdpSocket* notify_socket)
        : _options(options),
          _notify(notify_socket != nullptr ? *notify_socket : _unbound),
          _notify_reader(notify_socket),
          _search(notify_socket != nullptr ? &_notify_reader : nullptr, *this, _workers),
          _admission(_devices, _stop.get_token()),
          _legacy(_devices, [this] { return this->adapters(); }) {
        _notify_reader.start(_workers);
        for (const net::Adapter& adapter : adapters) {
            AdapterReport report{adapter.name, {}};
            net::Adapter searched{adapter.name, {}};
            for (const std::string& address : adapter.addresses) {
                AddressReport entry;
                entry.address = address;
                if (!net::is_usable_address(address))
                    entry.skipped = "loopback address";
                else if (!chosen(options.chosen, adapter.name, address))
                    entry.skipped = "not chosen";
                else
                    searched.addresses.push_back(address);
                report.addresses.push_back(entry);
            }
            _reports.push_back(report);
            if (!searched.addresses.empty()) _chosen.push_back(searched);
        }
        _legacy.set_observer([this](const std::string& local, const std::string& device) {
            std::lock_guard lock(_mutex);
            _legacy_local[device] = local;
            if (AddressReport* entry = _entry(local)) ++entry->legacy_answers;
        });
    }

    // Work still under way uses the members below: it ends first. Fetches
    // that outlived the listing are given up rather than waited for.
    ~CliSearch() override {
        _stop.request_stop();
        _workers.stop();
    }
    CliSearch(const CliSearch&) = delete;
    CliSearch& operator=(const CliSearch&) = delete;

    SearchOutcome run() {
        if (_options.legacy) _workers.spawn([this] { _legacy.old_search_task(); });
        _search.ssdp_search_task();
        // NOTIFY messages sent in answer to the search came while it ran.
        _notify.shutdown();
        SearchOutcome outcome;
        if (_options.progress && _workers.alive() > 0)
            std::fprintf(stderr, "Waiting for the last descriptions...\n");
        for (std::size_t left = _workers.alive(); left > 0; left = _workers.alive()) {
            if (!_workers.wait_until_at_most(left - 1, ADMISSION_WAIT)) {
                outcome.finished = false;
                outcome.given_up = _workers.alive();
                break;
            }
        }
        std::lock_guard lock(_mutex);
        outcome.adapters = _reports;
        for (const DeviceList::Entry& listed : _devices.devices()) {
            FoundDevice& device = outcome.devices.emplace_back(found(*listed));
            device.adapter_address = _adapter_address(device, listed->sender.ip);
        }
        return outcome;
    }

    // SearchHost
    void set_activity(Activity activity) override { (void)activity; }
    std::vector<net::Adapter> adapters() override { return _chosen; }

    void add_new_item_task(const SSDPRecord& record, const net::Endpoint& addr,
                           bool notify_flag) override {
        if (!_options.admit) return;
        _admission.add_new_item_task(record, addr, notify_flag);
    }

    void search_address_started(const std::string& address) override {
        if (_options.progress) std::fprintf(stderr, "Searching from %s...\n", address.c_str());
    }

    void search_answer_received(const std::string& address, const SSDPRecord& record,
                                const net::Endpoint& from) override {
        (void)from;
        std::lock_guard lock(_mutex);
        _answered_at.emplace(record.host, address);
    }

    void search_address_ended(const std::string& address,
                              const SearchAddressResult& result) override {
        std::lock_guard lock(_mutex);
        AddressReport* entry = _entry(address);
        if (entry == nullptr) return;
        switch (result.status) {
            case SearchAddressResult::Status::searched:
                entry->searched = true;
                entry->answers = result.answers;
                break;
            case SearchAddressResult::Status::bind_failed:
                entry->skipped = "cannot bind: " + result.error.message();
                break;
            case SearchAddressResult::Status::send_failed:
                entry->skipped = "cannot send: " + result.error.message();
                break;
        }
        if (_options.progress) {
            if (entry->searched)
                std::fprintf(stderr, "  %zu answer%s\n", entry->answers,
                             entry->answers == 1 ? "" : "s");
            else
                std::fprintf(stderr, "  %s\n", entry->skipped.c_str());
        }
    }

  private:
    // The host address a device's answer came to; called with _mutex held.
    std::string _adapter_address(const FoundDevice& device, const std::string& sender) const {
        if (device.section == "legacy") {
            if (auto it = _legacy_local.find(sender); it != _legacy_local.end()) return it->second;
        } else if (auto it = _answered_at.find(device.address); it != _answered_at.end()) {
            return it->second;
        }
        // A device heard only through its NOTIFY: where the routes lead.
        return net::source_address_for(sender).value_or("");
    }

    AddressReport* _entry(const std::string& address) {
        for (AdapterReport& adapter : _reports)
            for (AddressReport& entry : adapter.addresses)
                if (entry.address == address && entry.skipped.empty()) return &entry;
        return nullptr;
    }

    SearchOptions _options;
    std::stop_source _stop;  // this search's admissions
    net::UdpSocket _unbound;
    net::UdpSocket& _notify;
    Workers _workers;
    DeviceList _devices;
    NotifyReader _notify_reader;
    SsdpSearch _search;
    Admission _admission;
    LegacySearch _legacy;
    std::vector<net::Adapter> _chosen;

    std::mutex _mutex;
    std::vector<AdapterReport> _reports;
    std::map<std::string, std::string> _answered_at;   // device address -> host address
    std::map<std::string, std::string> _legacy_local;  // legacy device -> host address
};

}  // namespace

bool SearchOutcome::any_searched() const {
    for (const AdapterReport& adapter : adapters)
        for (const AddressReport& entry : adapter.addresses)
            if (entry.searched) return true;
    return false;
}

std::vector<std::string> unknown_choices(const std::vector<net::Adapter>& adapters,
                                         const std::vector<std::string>& choices) {
    std::vector<std::string> unknown;
    for (const std::string& choice : choices) {
        bool found = false;
        for (const net::Adapter& adapter : adapters)
            found = found || adapter.name == choice ||
                    std::find(adapter.addresses.begin(), adapter.addresses.end(), choice) !=
                        adapter.addresses.end();
        if (!found) unknown.push_back(choice);
    }
    return unknown;
}

SearchOutcome run_search(const std::vector<net::Adapter>& adapters, const SearchOptions& options,
                         net::UdpSocket* notify_socket) {
    CliSearch search(adapters, options, notify_socket);
    return search.run();
}

}  // namespace sondrik::cli
