// The line under the window's table: what the user should know about port
// 1900, the adapters searched, the settings being changed, the devices
// listed and the last search.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "discovery/search_report.h"
#include "net/adapters.h"

class QTimer;

namespace sondrik {

class SondrikTableModel;

class StatusLine : public QLabel {
    Q_OBJECT
  public:
    // Where the line reads what it says; each must outlive it.
    struct Sources {
        // The rows listed and shown (its changes are followed).
        const SondrikTableModel* model = nullptr;
        // Whether the list is to follow the devices between searches.
        std::function<bool()> keep_listening;
        // The computer's adapters a search can cover, and those chosen
        // (empty: all).
        std::function<std::vector<net::Adapter>()> searchable_adapters;
        std::function<std::vector<std::string>()> chosen_adapters;
        // What the last search did, and whether a search runs.
        std::function<const SearchReport&()> last_search;
        std::function<bool()> searching;
    };
    StatusLine(QWidget* parent, Sources sources);

    // Why announcements cannot be heard; empty when they can.
    void set_port_problem(const QString& problem);
    // A search starts: the counts are shown from the first on, and the
    // earlier search's descriptions still loading no longer count.
    void search_started();
    bool searched() const { return _searched; }
    // While a search runs, the line is read again every second: what holds
    // it back (the neighbour table) may change without a row coming.
    void set_search_running(bool running);
    // The last search has ended: the line says when.
    void search_ended();
    // The devices whose settings are being changed, as their rows name them.
    void set_changing(const QStringList& names);
    // The user changed the adapters left out of the search.
    void adapters_changed();
    // The search run's admissions not yet ended: descriptions still
    // loading, which the line counts. Called from any thread.
    void admissions_changed(std::size_t under_way);

    // Sets the line's text now.
    void refresh();
    // One refresh for a burst of rows: at most once a paint interval, each
    // new text being laid out anew.
    void refresh_soon();

  private:
    // What the line says of the adapters left out; empty when none is.
    // Read again from the system at most once a second.
    QString _left_out_note();
    // Why nothing was searched in the last search; empty when an address was.
    QString _nothing_searched() const;
    // The adapters whose search brought no answer, and what to do, in a
    // sentence; empty when every adapter searched heard something.
    QString _silent_adapters() const;

    Sources _sources;
    QString _port_problem;
    QString _last_search;
    QStringList _changing;
    QString _left_out_text;
    QElapsedTimer _left_out_read;
    bool _searched = false;
    std::chrono::steady_clock::time_point _search_started;
    bool _pending = false;
    // When the line was last set.
    QElapsedTimer _shown;
    QTimer* _refresh_timer = nullptr;
    std::atomic<std::size_t> _loading{0};
    std::atomic<bool> _loading_posted{false};
};

}  // namespace sondrik
