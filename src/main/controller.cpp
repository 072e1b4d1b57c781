#include "main/controller.h"

#include <utility>

namespace sondrik {

Controller::Controller(UiDispatcher& ui, Workers& workers, std::function<void(Activity)> show)
    : _ui(ui), _workers(workers), _show(std::move(show)) {}

Activity Controller::activity() const {
    if (_searches > 0) return Activity::searching;
    if (_exchanges > 0) return Activity::applying_settings;
    return Activity::idle;
}

void Controller::_changed() {
    const Activity now = activity();
    if (now == _shown) return;
    _shown = now;
    _show(now);
}

void Controller::_run(int& running, std::function<void()> job, std::function<void()> ended) {
    ++running;
    _changed();
    _workers.spawn([this, &running, job = std::move(job), ended = std::move(ended)] {
        job();
        // At program exit the hand-off is closed: nothing is left to show.
        _ui.run([this, &running, &ended] {
            --running;
            _changed();
            if (ended) ended();
        });
    });
}

bool Controller::start_search(std::function<void()> search) {
    if (_searches > 0) return false;
    _run(_searches, std::move(search), _search_ended);
    return true;
}

void Controller::start_exchange(std::function<void()> exchange) {
    _run(_exchanges, std::move(exchange), nullptr);
}

}  // namespace sondrik
