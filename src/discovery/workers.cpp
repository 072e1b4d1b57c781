#include "discovery/workers.h"

#include <thread>

namespace sondrik {

Workers::Workers(std::size_t pool_size) : _state(std::make_shared<State>()) {
    _state->pool_size = pool_size == 0 ? 1 : pool_size;
}

Workers::~Workers() {
    std::lock_guard lock(_state->mutex);
    _state->stop = true;
    _state->work.notify_all();
}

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

void Workers::submit(std::function<void()> task) {
    std::lock_guard lock(_state->mutex);
    ++_state->alive;
    _state->queue.push_back(std::move(task));
    if (_state->idle_threads > 0) {
        _state->work.notify_one();
    } else if (_state->pool_threads < _state->pool_size) {
        ++_state->pool_threads;
        std::thread(&Workers::_pool_loop, _state).detach();
    }
}

void Workers::_pool_loop(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    while (true) {
        while (state->queue.empty()) {
            if (state->stop) {
                --state->pool_threads;
                return;
            }
            ++state->idle_threads;
            state->work.wait(lock);
            --state->idle_threads;
        }
        std::function<void()> task = std::move(state->queue.front());
        state->queue.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // whatever it holds goes before the count does
        lock.lock();
        --state->alive;
        state->changed.notify_all();
    }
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
