// The one reader of the notify socket (UDP port 1900): a thread for the whole
// run that hands each NOTIFY to whoever waits for it: the settings exchanges
// watching for their device's confirmation, and admission while a search
// listens. Nobody else reads the socket or sets its options.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "discovery/notify_watch.h"
#include "discovery/ssdp_record.h"
#include "discovery/workers.h"
#include "net/udp_socket.h"

namespace sondrik {

class NotifyReader {
  public:
    // Takes one NOTIFY for admission. Called on the reader's thread: it must
    // hand the work on and return.
    using Admit = std::function<void(const SSDPRecord& record, const net::Endpoint& from)>;
    // The same, told what the NOTIFY says of its device (alive, byebye...);
    // the record carries its max-age.
    using Hear = std::function<void(const SSDPRecord& record, const net::Endpoint& from,
                                    NotifySubtype subtype)>;

    // A listening slot: while it lives, every NOTIFY read goes to its Admit.
    // Once it is gone, its Admit is never called again, and no call of it
    // is still under way.
    class Listening {
      public:
        ~Listening();
        Listening(const Listening&) = delete;
        Listening& operator=(const Listening&) = delete;

      private:
        friend class NotifyReader;
        struct Slot;
        Listening(NotifyReader& owner, std::shared_ptr<Slot> slot) : _owner(owner), _slot(slot) {}

        NotifyReader& _owner;
        std::shared_ptr<Slot> _slot;
    };

    // socket: bound to the SSDP port, or null when it could not be bound; then
    // nothing is read and only answers can confirm a settings change.
    explicit NotifyReader(net::UdpSocket* socket);
    NotifyReader(const NotifyReader&) = delete;
    NotifyReader& operator=(const NotifyReader&) = delete;

    // Starts the reading thread on `workers`; it ends when the socket is shut down.
    void start(Workers& workers);
    bool reading() const { return _socket != nullptr; }

    // Has the socket join the SSDP group on the interface that owns
    // interface_ip, once per address for the run (memberships stay).
    void join_group(const std::string& interface_ip);

    [[nodiscard]] std::unique_ptr<Listening> listen(Admit admit);
    [[nodiscard]] std::unique_ptr<Listening> listen(Hear hear);
    std::size_t listening_count() const;

    // Where the exchanges watch for their device's NOTIFY.
    NotifyWatch& notify_watch() { return _notify_watch; }

    // The body of the reading thread.
    void read_task();

  private:
    net::UdpSocket* const _socket;
    NotifyWatch _notify_watch;
    mutable std::mutex _mutex;
    // Guarded; each Admit is called outside it, holding its own slot's
    // lock, so that a listener may start or stop listening as it is called.
    std::list<std::shared_ptr<Listening::Slot>> _listening;
    // Addresses whose interface has joined the SSDP group; a join that
    // failed is tried again at the address's next search.
    std::set<std::string> _joined;
};

}  // namespace sondrik
