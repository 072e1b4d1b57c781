// The NOTIFY messages that running settings exchanges wait for. Every reader
// of the shared notify socket (the listeners and the exchanges themselves)
// offers each NOTIFY it reads here, so an exchange learns of its device's
// NOTIFY whichever thread happened to receive it.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "discovery/ssdp_record.h"

namespace sondrik {

class NotifyWatch {
  public:
    using Clock = std::chrono::steady_clock;

    // What has been offered for one UUID while it was watched.
    class Watching {
      public:
        ~Watching();
        Watching(const Watching&) = delete;
        Watching& operator=(const Watching&) = delete;

        // The locations of the NOTIFYs seen, each once.
        std::set<std::string> locations() const;
        // When the last of them was offered; nothing before the first.
        std::optional<Clock::time_point> last_seen() const;

      private:
        friend class NotifyWatch;
        Watching(NotifyWatch& owner, std::string uuid) : _owner(owner), _uuid(std::move(uuid)) {}

        NotifyWatch& _owner;
        const std::string _uuid;
        // Guarded by the owner's mutex.
        std::set<std::string> _locations;
        std::optional<Clock::time_point> _last_seen;
    };

    NotifyWatch() = default;
    NotifyWatch(const NotifyWatch&) = delete;
    NotifyWatch& operator=(const NotifyWatch&) = delete;

    // Counts every NOTIFY of this UUID (letter case counts) offered from now
    // until the returned object goes. Several may watch the same UUID.
    std::unique_ptr<Watching> watch(const std::string& uuid);

    // Offers a NOTIFY read from the notify socket to everyone watching.
    void offer(const SSDPRecord& notify);

  private:
    mutable std::mutex _mutex;
    std::vector<Watching*> _watching;
};

}  // namespace sondrik
