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

bool Controller::start_search(std::function<void()> search) {
    if (_searches > 0) return false;
    ++_searches;
    _changed();
    _workers.spawn([this, search = std::move(search)] {
        search();
        // At program exit the hand-off is closed: nothing is left to show.
        _ui.run([this] {
            --_searches;
            _changed();
            if (_search_ended) _search_ended();
        });
    });
    return true;
}

void Controller::start_exchange(std::function<void()> exchange) {
    ++_exchanges;
    _changed();
    _workers.spawn([this, exchange = std::move(exchange)] {
        exchange();
        _ui.run([this] {
            --_exchanges;
            _changed();
        });
    });
}

}  // namespace sondrik
