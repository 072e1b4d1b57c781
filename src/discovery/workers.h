// Worker threads that are counted, so that tests (and a shutting down
// program) can tell when the work has ended: dedicated threads for long-lived
// tasks (a search, a listener), and a bounded pool for the many short ones
// (admissions), so that a thousand devices never mean a thousand threads.
// stop() drops what is queued and joins every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace sondrik {

class Workers {
  public:
    static constexpr std::size_t DEFAULT_POOL_SIZE = 16;

    explicit Workers(std::size_t pool_size = DEFAULT_POOL_SIZE);
    // Stops and joins, as stop() does.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Runs task on a new thread of its own; does nothing once stopped.
    void spawn(std::function<void()> task);
    // Runs task on the pool, as soon as one of its threads is free; does
    // nothing once stopped.
    void submit(std::function<void()> task);

    // Refuses new work, drops the pool tasks that have not started and waits
    // for every running task to end. Whoever calls it first wakes the tasks
    // that may be blocked (sockets shut down, UI hand-off closed). Must not be
    // called from a worker.
    void stop();

    // Dedicated threads still running, plus pool tasks queued or running.
    std::size_t alive() const;
    // Waits until at most `remaining` are alive; false on time-out.
    bool wait_until_at_most(std::size_t remaining, std::chrono::milliseconds timeout);

  private:
    struct Dedicated {
        std::thread thread;
        bool done = false;
    };
    void _pool_loop();
    // Joins dedicated threads that have ended; called with the mutex held.
    void _reap_dedicated();

    mutable std::mutex _mutex;
    std::condition_variable _changed;  // alive went down
    std::condition_variable _work;     // a pool task was queued, or stop
    std::size_t _alive = 0;
    std::deque<std::function<void()>> _queue;
    std::vector<std::thread> _pool;
    std::size_t _idle_threads = 0;
    std::size_t _pool_size = 0;
    std::list<Dedicated> _dedicated;
    bool _stopped = false;
};

}  // namespace sondrik
