// Detached worker threads that are counted, so that tests (and a shutting
// down program) can tell when the short-lived ones have ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace sondrik {

class Workers {
public:
    Workers();
    // Runs task on a new detached thread.
    void spawn(std::function<void()> task);
    std::size_t alive() const;
    // Waits until at most `remaining` workers are alive; false on time-out.
    bool wait_until_at_most(std::size_t remaining, std::chrono::milliseconds timeout);

private:
    // Shared with the threads, so the count outlives a Workers object that is
    // destroyed while detached threads still run.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t alive = 0;
    };
    std::shared_ptr<State> _state;
};

}  // namespace sondrik
