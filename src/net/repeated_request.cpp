#include "net/repeated_request.h"

#include <algorithm>

#include "net/repeats.h"

namespace sondrik::net {

ReadingEnd read_with_repeats(RequestChannel& channel,
                             std::chrono::steady_clock::time_point first_send,
                             const ReadingRules& rules,
                             const std::function<Heard(const Received&)>& heard,
                             std::stop_token stop, const Now& now) {
    using Clock = std::chrono::steady_clock;
    const std::stop_callback wake(stop, [&channel] { channel.interrupt(); });
    Repeats repeats(first_send);
    Clock::time_point last_news = first_send;
    const Clock::time_point cap_ends = first_send + rules.cap;
    while (true) {
        if (stop.stop_requested()) return ReadingEnd::stopped;
        const Clock::time_point at = now();
        if (at >= cap_ends) return ReadingEnd::cap;
        if (repeats.due(at)) {
            channel.send();
            repeats.sent(at);
            continue;
        }
        Clock::time_point wake_at = cap_ends;
        if (rules.silence) {
            const Clock::time_point silence_ends =
                std::max(repeats.last_send(), last_news) + *rules.silence;
            if (at >= silence_ends) return ReadingEnd::silence;
            wake_at = std::min(wake_at, silence_ends);
        }
        if (const auto next = repeats.next()) wake_at = std::min(wake_at, *next);
        const std::optional<std::vector<Received>> received =
            channel.read(std::chrono::ceil<std::chrono::milliseconds>(wake_at - at));
        if (stop.stop_requested()) return ReadingEnd::stopped;
        if (!received) return ReadingEnd::failed;
        for (const Received& datagram : *received) {
            switch (heard(datagram)) {
                case Heard::old:
                    break;
                case Heard::news:
                    last_news = now();
                    break;
                case Heard::enough:
                    return ReadingEnd::enough;
            }
        }
    }
}

SocketChannel::SocketChannel(std::vector<UdpSocket*> sockets, Request request, Endpoint to,
                             std::size_t max_size)
    : _sockets(std::move(sockets)),
      _failed(_sockets.size(), false),
      _request(std::move(request)),
      _to(std::move(to)),
      _max_size(max_size) {}

void SocketChannel::send() {
    for (std::size_t i = 0; i < _sockets.size(); ++i)
        if (!_failed[i]) (void)_sockets[i]->send_to(_request(*_sockets[i]), _to);
}

std::optional<std::vector<Received>> SocketChannel::read(std::chrono::milliseconds wait) {
    std::vector<UdpSocket*> open;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < _sockets.size(); ++i) {
        if (_failed[i]) continue;
        open.push_back(_sockets[i]);
        positions.push_back(i);
    }
    if (open.empty()) return std::nullopt;
    std::vector<Received> received;
    for (std::size_t ready : wait_readable(open, std::max(wait, std::chrono::milliseconds(0)))) {
        ReceiveResult result = open[ready]->receive_within(_max_size, std::chrono::milliseconds(0));
        if (!result) {
            // Shut down (a stop, or the program's end) or broken: nothing
            // more comes to this socket.
            if (!result.timed_out()) _failed[positions[ready]] = true;
            continue;
        }
        received.push_back({std::move(result.datagram), positions[ready]});
    }
    if (received.empty() && std::find(_failed.begin(), _failed.end(), false) == _failed.end())
        return std::nullopt;
    return received;
}

void SocketChannel::interrupt() {
    for (UdpSocket* socket : _sockets) socket->shutdown();
}

}  // namespace sondrik::net
