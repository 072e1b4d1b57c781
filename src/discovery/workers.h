// Worker threads that are counted, so that tests (and a shutting down
// program) can tell when the work has ended: dedicated threads for long-lived
// tasks (a search, a listener), and a bounded pool for the many short ones
// (admissions), so that a thousand devices never mean a thousand threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace sondrik {

class Workers {
public:
    static constexpr std::size_t DEFAULT_POOL_SIZE = 16;

    explicit Workers(std::size_t pool_size = DEFAULT_POOL_SIZE);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Runs task on a new detached thread of its own.
    void spawn(std::function<void()> task);
    // Runs task on the pool, as soon as one of its threads is free.
    void submit(std::function<void()> task);

    // Dedicated threads still running, plus pool tasks queued or running.
    std::size_t alive() const;
    // Waits until at most `remaining` are alive; false on time-out.
    bool wait_until_at_most(std::size_t remaining, std::chrono::milliseconds timeout);

private:
    // Shared with the threads, so the count outlives a Workers object that is
    // destroyed while detached threads still run.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;  // alive went down
        std::condition_variable work;     // a pool task was queued, or stop
        std::size_t alive = 0;
        std::deque<std::function<void()>> queue;
        std::size_t pool_threads = 0;
        std::size_t idle_threads = 0;
        std::size_t pool_size = 0;
        bool stop = false;
    };
    static void _pool_loop(std::shared_ptr<State> state);
    std::shared_ptr<State> _state;
};

}  // namespace sondrik
