#include "discovery/workers.h"

#include <thread>

namespace sondrik {

Workers::Workers() : _state(std::make_shared<State>()) {}

void Workers::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(_state->mutex);
        ++_state->alive;
    }
    std::thread([state = _state, task = std::move(task)] {
        task();
        std::lock_guard lock(state->mutex);
        --state->alive;
        state->changed.notify_all();
    }).detach();
}

std::size_t Workers::alive() const {
    std::lock_guard lock(_state->mutex);
    return _state->alive;
}

bool Workers::wait_until_at_most(std::size_t remaining, std::chrono::milliseconds timeout) {
    std::unique_lock lock(_state->mutex);
    return _state->changed.wait_for(lock, timeout, [&] { return _state->alive <= remaining; });
}

}  // namespace sondrik
