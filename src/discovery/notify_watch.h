// The NOTIFY messages that running settings exchanges wait for. Every reader
// of the shared notify socket (the listeners and the exchanges themselves)
// offers each NOTIFY it reads here, so an exchange learns of its device's
// NOTIFY whichever thread happened to receive it.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/ssdp_record.h"

namespace sondrik {

class NotifyWatch {
  public:
    using Clock = std::chrono::steady_clock;

    // One NOTIFY of the watched device.
    struct Seen {
        NotifySubtype subtype = NotifySubtype::other;
        std::string host;  // of its LOCATION; empty without one (a byebye has none)
        std::string location;
        std::string sender;  // the address the datagram came from
        Clock::time_point at;

        bool operator==(const Seen&) const = default;
    };

    // What has been offered for one UUID while it was watched.
    class Watching {
      public:
        ~Watching();
        Watching(const Watching&) = delete;
        Watching& operator=(const Watching&) = delete;

        // The NOTIFYs offered since the last call, in the order they were
        // offered; the watch keeps none of them afterwards, so a device that
        // floods costs no more than what the watcher has not yet looked at.
        std::vector<Seen> take();

      private:
        friend class NotifyWatch;
        Watching(NotifyWatch& owner, std::string uuid) : _owner(owner), _uuid(std::move(uuid)) {}

        NotifyWatch& _owner;
        const std::string _uuid;
        std::vector<Seen> _seen;  // guarded by the owner's mutex
    };

    NotifyWatch() = default;
    NotifyWatch(const NotifyWatch&) = delete;
    NotifyWatch& operator=(const NotifyWatch&) = delete;

    // Keeps every NOTIFY of this UUID (letter case counts) offered from now
    // until the returned object goes. Several may watch the same UUID.
    std::unique_ptr<Watching> watch(const std::string& uuid);

    // Offers a NOTIFY read from the notify socket, sent from `sender`, to
    // everyone watching.
    void offer(const SSDPRecord& notify, NotifySubtype subtype, const std::string& sender);

  private:
    mutable std::mutex _mutex;
    std::vector<Watching*> _watching;
};

}  // namespace sondrik
