// The broadcast search for devices that speak the maker's older discovery
// protocol: one short request per usable address to UDP port 8008 (sent
// three times or more, see Repeats), and every host that answers before half
// a second without a send and without a new device gets a legacy row; an
// address is read for 10 s at most, however often its devices repeat their
// replies. The adapters are searched side by side.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "discovery/device_list.h"
#include "net/adapters.h"

namespace sondrik {

inline constexpr uint16_t LEGACY_PORT = 8008;
inline constexpr const char* LEGACY_BROADCAST = "255.255.255.255";
inline constexpr std::chrono::milliseconds LEGACY_ANSWER_TIMEOUT{500};
inline constexpr std::chrono::milliseconds LEGACY_ADDRESS_LIMIT{10000};

// "DISCOVER_GRENDAVIK_REQUEST " followed by the sending socket's port.
std::string legacy_request(uint16_t local_port);

class LegacySearch {
  public:
    using Adapters = std::function<std::vector<net::Adapter>()>;
    // Told of each newly listed device: the host address its reply came to
    // and the device's address. Called on the search thread.
    using Observer =
        std::function<void(const std::string& local_address, const std::string& device_address)>;
    // generation: the list's generation of the search this one belongs
    // to; its devices are refused once the list has been cleared since.
    LegacySearch(DeviceList& list, Adapters adapters,
                 std::optional<std::uint64_t> generation = std::nullopt);

    void set_observer(Observer observer) { _observer = std::move(observer); }

    // The body of the legacy search thread. A stop ends it at once.
    void old_search_task(std::stop_token stop = {});
    void old_search(std::stop_token stop = {});

  private:
    DeviceList& _list;
    Adapters _adapters;
    std::optional<std::uint64_t> _generation;
    Observer _observer;
};

}  // namespace sondrik
