// When a request sent by UDP goes out again: once at once, then twice more
// about half a second apart, so that one lost datagram (the request or its
// answer) does not lose a device. On a lossy link that is not enough, so a
// further copy goes (half a second after the last, six in all at most)
// while asking still finds something: as long as the last copy brought a
// new answer, or when it drew no answer at all where the copy before it did
// (the copy itself was lost: devices answer every copy). A device that
// answers only once costs nothing more, and on a clean network the three go
// out and no more. Every copy is the same bytes.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

namespace sondrik::net {

class Repeats {
  public:
    using Clock = std::chrono::steady_clock;
    // Offsets from the first send of the copies that always go.
    static constexpr std::array<std::chrono::milliseconds, 3> SEND_TIMES{
        std::chrono::milliseconds(0), std::chrono::milliseconds(500),
        std::chrono::milliseconds(1000)};
    static constexpr std::size_t MAX_SENDS = 6;
    static constexpr std::chrono::milliseconds FURTHER_GAP{500};

    // The first send is made at `first_send`. silence: how long the reading
    // waits after a send for something to come; without it (a reading that
    // ends on what it waits for, not on silence) only the three go out.
    explicit Repeats(Clock::time_point first_send,
                     std::optional<std::chrono::milliseconds> silence = std::nullopt)
        : _first(first_send), _last(first_send), _silence(silence) {}

    // When the next copy is due; nothing while none is (or once all have gone).
    std::optional<Clock::time_point> next() const {
        if (_sent < SEND_TIMES.size()) return _first + SEND_TIMES[_sent];
        if (!_silence || _sent >= MAX_SENDS) return std::nullopt;
        if (_news_since_last) return std::max(_last + FURTHER_GAP, *_news_since_last);
        // The copy before the last drew answers and the last none: it was
        // lost on its way, and the reading would end now.
        if (_previous_drew && !_answer_since_last) return _last + *_silence;
        return std::nullopt;
    }
    bool due(Clock::time_point now) const {
        const auto at = next();
        return at && now >= *at;
    }
    // Records a send (made or failed) at `now`.
    void sent(Clock::time_point now) {
        ++_sent;
        _last = now;
        _news_since_last.reset();
        _previous_drew = _answer_since_last;
        _answer_since_last = false;
    }
    // Records an answer heard at `now`; news: a new one, not a repeat.
    void heard(Clock::time_point now, bool news) {
        _answer_since_last = true;
        if (news && !_news_since_last) _news_since_last = now;
    }
    Clock::time_point first_send() const { return _first; }
    Clock::time_point last_send() const { return _last; }
    std::size_t sends() const { return _sent; }

  private:
    Clock::time_point _first;
    Clock::time_point _last;
    std::optional<std::chrono::milliseconds> _silence;
    std::size_t _sent = 1;        // the first send
    bool _previous_drew = false;  // the copy before the last drew an answer
    bool _answer_since_last = false;
    std::optional<Clock::time_point> _news_since_last;
};

}  // namespace sondrik::net
