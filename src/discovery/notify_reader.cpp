#include "discovery/notify_reader.h"

#include "discovery/ssdp_protocol.h"
#include "discovery/utf8.h"

namespace sondrik {

NotifyReader::Listening::~Listening() {
    std::lock_guard lock(_owner._mutex);
    _owner._listening.erase(_slot);
}

NotifyReader::NotifyReader(net::UdpSocket* socket) : _socket(socket) {}

void NotifyReader::start(Workers& workers) {
    if (_socket != nullptr) workers.spawn([this] { read_task(); });
}

void NotifyReader::join_group(const std::string& interface_ip) {
    if (_socket == nullptr) return;
    {
        std::lock_guard lock(_mutex);
        if (!_joined.insert(interface_ip).second) return;
    }
    // An existing membership (another program's socket cannot cause one, a
    // second address on the same interface can) is no reason to stop.
    (void)_socket->join_group(std::string(ssdp::MULTICAST_SSDP_GROUP), interface_ip);
}

std::unique_ptr<NotifyReader::Listening> NotifyReader::listen(Admit admit) {
    std::lock_guard lock(_mutex);
    _listening.push_back(std::move(admit));
    return std::unique_ptr<Listening>(new Listening(*this, std::prev(_listening.end())));
}

std::size_t NotifyReader::listening_count() const {
    std::lock_guard lock(_mutex);
    return _listening.size();
}

void NotifyReader::read_task() {
    while (true) {
        net::ReceiveResult received = _socket->receive(ssdp::DATAGRAM_BUFFER_SIZE);
        if (!received) {
            // Shut down at the end of the run; any other error (none is
            // expected of a bound UDP socket) is not worth a busy loop either.
            if (received.timed_out()) continue;
            return;
        }
        const std::string& text = received.datagram.data;
        if (!is_valid_utf8(text) || !is_notify(text)) continue;
        const SSDPRecord record = parse_ssdp_data(text);
        _notify_watch.offer(record, parse_notify_subtype(text));
        // Held while the slots hand the NOTIFY on, so that a slot that has
        // gone is never called.
        std::lock_guard lock(_mutex);
        for (const Admit& admit : _listening) admit(record, received.datagram.from);
    }
}

}  // namespace sondrik
