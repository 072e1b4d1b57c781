/*
 * Runs tasks on dedicated threads or on a pool that grows as tasks are submitted, with one mutex
 * guarding the queue, the thread lists and the count. A task is counted when accepted and counted
 * off after it has run and its function object is gone, or when stop() drops it from the queue.
 * Tasks run with the mutex released, so they may submit or spawn more.
 */
#include "discovery/workers.h"

namespace sondrik {

Workers::Workers(std::size_t pool_size) : _pool_size(pool_size == 0 ? 1 : pool_size) {}

Workers::~Workers() {
    stop();
}

void Workers::spawn(std::function<void()> task) {
    std::lock_guard lock(_mutex);
    if (_stopped) return;
    _reap_dedicated();
    ++_alive;
    Dedicated& entry = _dedicated.emplace_back();
    entry.thread = std::thread([this, &entry, task = std::move(task)]() mutable {
        task();
        task = nullptr;  // whatever it holds goes before the count does
        std::lock_guard done_lock(_mutex);
        entry.done = true;
        --_alive;
        _changed.notify_all();
    });
}

void Workers::_reap_dedicated() {
    for (auto it = _dedicated.begin(); it != _dedicated.end();) {
        // Joining under the mutex cannot deadlock: done is set with the mutex held, so a thread
        // seen as done has already let it go.
        if (it->done) {
            // The thread has left its task and only returns now.
            it->thread.join();
            it = _dedicated.erase(it);
        } else {
            ++it;
        }
    }
}

void Workers::submit(std::function<void()> task) {
    std::lock_guard lock(_mutex);
    if (_stopped) return;
    ++_alive;
    _queue.push_back(std::move(task));
    if (_idle_threads > 0)
        _work.notify_one();
    else if (_pool.size() < _pool_size)
        _pool.emplace_back(&Workers::_pool_loop, this);
}

void Workers::_pool_loop() {
    std::unique_lock lock(_mutex);
    while (true) {
        while (_queue.empty()) {
            if (_stopped) return;
            ++_idle_threads;
            _work.wait(lock);
            --_idle_threads;
        }
        std::function<void()> task = std::move(_queue.front());
        _queue.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        --_alive;
        _changed.notify_all();
    }
}

void Workers::stop() {
    std::vector<std::thread> pool;
    std::list<Dedicated> dedicated;
    {
        std::lock_guard lock(_mutex);
        _stopped = true;
        // Only queued tasks are taken off here; a running one counts itself off when it ends. A
        // second stop finds the queue empty and subtracts nothing.
        _alive -= _queue.size();
        _queue.clear();
        _work.notify_all();
        _changed.notify_all();
        pool.swap(_pool);
    }
    // Joined without the mutex, which each pool thread needs to count off its task and see
    // _stopped.
    for (std::thread& thread : pool) thread.join();
    // No thread is added once stopped; the entries stay where they are while
    // their threads finish, as a list moves no element it splices.
    {
        std::lock_guard lock(_mutex);
        dedicated.splice(dedicated.end(), _dedicated);
    }
    for (Dedicated& entry : dedicated) entry.thread.join();
}

std::size_t Workers::alive() const {
    std::lock_guard lock(_mutex);
    return _alive;
}

bool Workers::wait_until_at_most(std::size_t remaining, std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _alive <= remaining; });
}

}  // namespace sondrik
