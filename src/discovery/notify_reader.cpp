#include "discovery/notify_reader.h"

#include <vector>

#include "discovery/utf8.h"
#include "net/ssdp_protocol.h"

namespace sondrik {

struct NotifyReader::Listening::Slot {
    Hear admit;
    // Held while admit runs; recursive, as a listener may end its own
    // listening from inside it.
    std::recursive_mutex calling;
    bool gone = false;  // guarded by `calling`
};

NotifyReader::Listening::~Listening() {
    {
        std::lock_guard lock(_owner._mutex);
        _owner._listening.remove(_slot);
    }
    // Waits for a call under way on the reader's thread.
    std::lock_guard lock(_slot->calling);
    _slot->gone = true;
}

NotifyReader::NotifyReader(net::UdpSocket* socket) : _socket(socket) {}

void NotifyReader::start(Workers& workers) {
    if (_socket != nullptr) workers.spawn([this] { read_task(); });
}

void NotifyReader::join_group(const std::string& interface_ip) {
    if (_socket == nullptr) return;
    {
        std::lock_guard lock(_mutex);
        if (_joined.count(interface_ip) != 0) return;
    }
    // An existing membership (another program's socket cannot cause one, a
    // second address on the same interface can) counts as joined.
    const std::error_code error =
        _socket->join_group(std::string(ssdp::MULTICAST_SSDP_GROUP), interface_ip);
    if (error && error != std::errc::address_in_use) return;
    std::lock_guard lock(_mutex);
    _joined.insert(interface_ip);
}

std::unique_ptr<NotifyReader::Listening> NotifyReader::listen(Admit admit) {
    return listen(
        Hear([admit = std::move(admit)](const SSDPRecord& record, const net::Endpoint& from,
                                        NotifySubtype) { admit(record, from); }));
}

std::unique_ptr<NotifyReader::Listening> NotifyReader::listen(Hear hear) {
    auto slot = std::make_shared<Listening::Slot>();
    slot->admit = std::move(hear);
    std::lock_guard lock(_mutex);
    _listening.push_back(slot);
    return std::unique_ptr<Listening>(new Listening(*this, std::move(slot)));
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
        SSDPRecord record = parse_ssdp_data(text);
        record.max_age = parse_max_age(text);
        const NotifySubtype subtype = parse_notify_subtype(text);
        _notify_watch.offer(record, subtype, received.datagram.from.ip);
        std::vector<std::shared_ptr<Listening::Slot>> slots;
        {
            std::lock_guard lock(_mutex);
            slots.assign(_listening.begin(), _listening.end());
        }
        for (const auto& slot : slots) {
            std::lock_guard calling(slot->calling);
            if (!slot->gone) slot->admit(record, received.datagram.from, subtype);
        }
    }
}

}  // namespace sondrik
