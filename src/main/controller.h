// The window's running jobs (searches and settings exchanges) and the busy
// state they make. Jobs start and end on the UI thread, so the look of the
// Search button follows what runs, not which worker wrote last.
#pragma once

#include <functional>
#include <utility>

#include "discovery/ssdp_search.h"
#include "discovery/workers.h"
#include "ui/ui_dispatch.h"

namespace sondrik {

// What the program is busy with, for the window to show (its Search button
// takes a look for each).
enum class Activity { idle, searching, applying_settings };

class Controller {
  public:
    // show: puts the busy state on screen; called on the UI thread when it changes.
    Controller(UiDispatcher& ui, Workers& workers, std::function<void(Activity)> show);

    // Runs search on a worker unless a search is running; false then.
    bool start_search(std::function<void()> search);
    // Runs exchange on a worker; exchanges may overlap each other and a search.
    // ended: called on the UI thread once the exchange is over, while it
    // still counts as running: the busy look lasts until ended returns (a
    // box it shows has been closed), and the worker does not wait for it.
    void start_exchange(std::function<void()> exchange, std::function<void()> ended = {});

    // ended: called on the UI thread each time a search has ended.
    void set_search_ended(std::function<void()> ended) { _search_ended = std::move(ended); }

    // Searching while any search runs, else applying settings while any
    // exchange runs, else idle.
    Activity activity() const;

  private:
    void _changed();
    // Counts a job in `running` while it runs on a worker; `ended` runs on
    // the UI thread once it is over.
    void _run(int& running, std::function<void()> job, std::function<void()> ended);

    UiDispatcher& _ui;
    Workers& _workers;
    std::function<void(Activity)> _show;
    std::function<void()> _search_ended;
    // Touched on the UI thread only.
    int _searches = 0;
    int _exchanges = 0;
    Activity _shown = Activity::idle;
};

}  // namespace sondrik
