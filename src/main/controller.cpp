#include "main/controller.h"

#include <QTimer>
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

void Controller::start_exchange(std::function<void()> exchange, std::function<void()> ended) {
    ++_exchanges;
    _changed();
    _workers.spawn([this, exchange = std::move(exchange), ended = std::move(ended)] {
        exchange();
        _ui.run([this, ended] {
            // Later, from the event loop: what ended shows may wait for the
            // user, and this worker is done.
            QTimer::singleShot(0, &_ui, [this, ended] {
                if (ended) ended();
                --_exchanges;
                _changed();
            });
        });
    });
}

}  // namespace sondrik
