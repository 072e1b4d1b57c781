/*
 * Composes one plain-text label from independent sentences, each added only when its condition
 * holds. Setters and signals record facts or ask for an update, and refresh() rebuilds the whole
 * text from those facts and from the callbacks in Sources. Model changes go through
 * refresh_soon(), which merges bursts, while a one-second timer drives refresh() directly during a
 * search. Counts from other threads arrive through two atomics and a queued call, so the widget
 * itself is touched only on its own thread.
 */
#include "main/status_line.h"

#include <QLocale>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "discovery/device_list.h"
#include "net/neighbours.h"
#include "table/table_model.h"

namespace sondrik {
namespace {

// The line follows a burst of rows as often as the table is repainted for
// it.
constexpr qint64 INTERVAL_MS = 50;

// "12 SSDP devices, 3 legacy devices."
QString device_counts(int ssdp, int legacy) {
    // Only exactly 1 takes the singular, so an empty list reads "0 SSDP devices, 0 legacy
    // devices."
    const QString ssdp_count =
        ssdp == 1 ? StatusLine::tr("1 SSDP device") : StatusLine::tr("%1 SSDP devices").arg(ssdp);
    const QString legacy_count = legacy == 1 ? StatusLine::tr("1 legacy device")
                                             : StatusLine::tr("%1 legacy devices").arg(legacy);
    return StatusLine::tr("%1, %2.").arg(ssdp_count, legacy_count);
}

// Why an address was not searched, in the window's words.
QString skip_reason(const AddressReport& entry) {
    const QString error = QString::fromStdString(entry.error.message());
    switch (entry.skipped) {
        case SkipReason::none:
            break;
        case SkipReason::loopback:
            return StatusLine::tr("loopback address");
        case SkipReason::not_chosen:
            return StatusLine::tr("not chosen");
        case SkipReason::cannot_bind:
            return StatusLine::tr("cannot bind: %1").arg(error);
        case SkipReason::cannot_send:
            return StatusLine::tr("cannot send: %1").arg(error);
    }
    // Reached for SkipReason::none, which has no words of its own.
    return {};
}

}  // namespace

// The constructor body must read _sources, not the parameter, which has been moved from. The model
// has to be set by then: it is connected here and dereferenced on every refresh.
StatusLine::StatusLine(QWidget* parent, Sources sources)
    : QLabel(parent), _sources(std::move(sources)) {
    setObjectName(QStringLiteral("status_line"));
    // Process names come from outside the program.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    _refresh_timer = new QTimer(this);
    _refresh_timer->setInterval(1000);
    connect(_refresh_timer, &QTimer::timeout, this, &StatusLine::refresh);
    // The counts follow the rows as they come, not only the search's end.
    const SondrikTableModel* model = _sources.model;
    // All five signals end in refresh_soon(), so a search that inserts many rows at once does not
    // lay the text out for each of them.
    connect(model, &QAbstractItemModel::rowsInserted, this, &StatusLine::refresh_soon);
    connect(model, &QAbstractItemModel::modelReset, this, &StatusLine::refresh_soon);
    connect(model, &QAbstractItemModel::dataChanged, this, &StatusLine::refresh_soon);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &StatusLine::refresh_soon);
    connect(model, &SondrikTableModel::list_full, this, &StatusLine::refresh_soon);
}

// Only stores the text; it appears with the next refresh.
void StatusLine::set_port_problem(const QString& problem) {
    _port_problem = problem;
}

// Resets the facts without redrawing. The start time is kept because refresh() asks whether the
// neighbour table held descriptions back since then.
void StatusLine::search_started() {
    _searched = true;
    _search_started = std::chrono::steady_clock::now();
    _loading = 0;
}

void StatusLine::set_search_running(bool running) {
    if (running)
        _refresh_timer->start();
    else
        _refresh_timer->stop();
}

// The source's searching() should already be false here: refresh() leaves out the sentences on
// unsearched and silent adapters while it is true.
void StatusLine::search_ended() {
    _last_search = tr("Last search ended at %1.")
                       .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    refresh();
}

void StatusLine::set_changing(const QStringList& names) {
    _changing = names;
    refresh();
}

// Without dropping the cached note, the refresh could repeat the old choice for up to a second.
void StatusLine::adapters_changed() {
    _left_out_read.invalidate();
    refresh();
}

// Touches only atomics on the calling thread. An unchanged count posts nothing, and counts of 3, 4
// and 5 arriving before the UI thread runs cost one queued call, which leads to 5 being shown.
void StatusLine::admissions_changed(std::size_t under_way) {
    // Counted as they come and go: one hand-over to the UI thread waits at
    // a time, which shows the count as it is then.
    if (_loading.exchange(under_way) != under_way && !_loading_posted.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the count is read again: a change arriving from now on posts its
                // own call, so the last count is not lost.
                _loading_posted = false;
                refresh_soon();
            },
            Qt::QueuedConnection);
}

// An empty note is cached like any other, so a refresh on every burst of rows does not list the
// adapters each time.
QString StatusLine::_left_out_note() {
    if (_left_out_read.isValid() && _left_out_read.elapsed() < 1000) return _left_out_text;
    _left_out_read.start();
    _left_out_text.clear();
    const std::vector<std::string> chosen = _sources.chosen_adapters();
    if (chosen.empty()) return _left_out_text;
    QStringList left_out;
    const std::vector<net::Adapter> adapters = _sources.searchable_adapters();
    // Adapters are matched by name. With eth0, wlan0 and tun0 present and the first two chosen,
    // the note names tun0 and says "2 of 3 searched".
    for (const net::Adapter& adapter : adapters)
        if (std::find(chosen.begin(), chosen.end(), adapter.name) == chosen.end())
            left_out << QString::fromStdString(adapter.name);
    const QString names = left_out.join(QStringLiteral(", "));
    const auto searched = static_cast<int>(chosen.size());
    const auto all = static_cast<int>(adapters.size());
    // The arguments are filled in together, so a percent sign in an adapter name is not taken for
    // a placeholder.
    _left_out_text = left_out.size() == 1
                         ? tr("Adapter left out of the search: %1 (%2 of %3 searched).")
                               .arg(names, QString::number(searched), QString::number(all))
                         : tr("Adapters left out of the search: %1 (%2 of %3 searched).")
                               .arg(names, QString::number(searched), QString::number(all));
    return _left_out_text;
}

void StatusLine::refresh_soon() {
    if (_pending) return;
    _pending = true;
    // A line set 20 ms ago waits 30 ms more; one set 200 ms ago, or never, is refreshed as soon as
    // the event loop runs.
    const qint64 since = _shown.isValid() ? _shown.elapsed() : INTERVAL_MS;
    QTimer::singleShot(std::max<qint64>(0, INTERVAL_MS - since), this, [this] {
        // Requests made before this point share this refresh; later ones schedule another.
        _pending = false;
        refresh();
    });
}

QString StatusLine::_nothing_searched() const {
    // The same facts the command line gives: each address and why it was
    // not searched.
    QStringList reasons;
    for (const AdapterReport& adapter : _sources.last_search().adapters())
        for (const AddressReport& address : adapter.addresses) {
            // One searched address anywhere is enough to drop the reasons gathered so far.
            if (address.searched) return {};
            reasons << tr("%1 %2 (%3)")
                           .arg(QString::fromStdString(adapter.name),
                                QString::fromStdString(address.address), skip_reason(address));
        }
    // Reached when the report holds no address at all, so the sentence still gives a reason.
    if (reasons.isEmpty()) reasons << tr("this computer has no IPv4 address");
    return tr("No network adapter could be searched: %1.").arg(reasons.join(QStringLiteral("; ")));
}

QString StatusLine::_silent_adapters() const {
    // An adapter searched that brought no answer at all, neither to the
    // search nor to the legacy broadcast: multicast may stop on its way.
    QStringList silent;
    for (const AdapterReport& adapter : _sources.last_search().adapters()) {
        bool searched = false;
        std::size_t answers = 0;
        for (const AddressReport& entry : adapter.addresses) {
            searched = searched || entry.searched;
            // Answers are summed over the adapter's addresses, so one answering address keeps the
            // whole adapter off the list. An adapter with no searched address is not called silent
            // either.
            answers += entry.answers + entry.legacy_answers;
        }
        if (searched && answers == 0) silent << QString::fromStdString(adapter.name);
    }
    if (silent.isEmpty()) return {};
    return tr("No answer came on %1: multicast may be filtered on that network. "
              "“Search other networks…” under “Adapters to search” in "
              "the row menu can ask addresses directly.")
        .arg(silent.join(QStringLiteral(", ")));
}

// Sentences appear in the order they are added here: problems and hints first, then counts, then
// what is still pending and the last search.
void StatusLine::refresh() {
    const SondrikTableModel& model = *_sources.model;
    QStringList parts;
    if (!_port_problem.isEmpty()) {
        parts << _port_problem;
        if (_sources.keep_listening())
            parts << tr("The list is not kept up to date between searches.");
    }
    if (!_searched) parts << tr("Press Search or F5 to find the devices on your networks.");
    if (const QString left_out = _left_out_note(); !left_out.isEmpty()) parts << left_out;
    for (const QString& name : std::as_const(_changing))
        parts << tr("Changing the settings of %1\u2026").arg(name);
    if (_searched) {
        // An empty list says why when nothing could be searched.
        if (!_sources.searching()) {
            if (const QString nothing = _nothing_searched(); !nothing.isEmpty())
                parts << nothing;
            else if (const QString silent = _silent_adapters(); !silent.isEmpty())
                parts << silent;
        }
        // These counts ignore the filter. With 12 and 3 devices listed and a filter leaving 4 and
        // 1 rows, "5 of 15 shown." follows.
        parts << device_counts(model.ssdp_device_count(), model.legacy_device_count());
        if (!model.filter().isEmpty()) {
            const int shown = model.ssdp_row_count() + model.legacy_row_count();
            const int all = model.ssdp_device_count() + model.legacy_device_count();
            parts << tr("%1 of %2 shown.").arg(shown).arg(all);
        }
        const auto [addresses, sharing] = model.shared_addresses();
        if (addresses > 0)
            parts << (addresses == 1
                          ? tr("1 address answered by %1 devices.").arg(sharing)
                          : tr("%1 addresses answered by %2 devices.").arg(addresses).arg(sharing));
        if (const int gone = model.gone_count(); gone > 0)
            parts << (gone == 1 ? tr("1 device gone.") : tr("%1 devices gone.").arg(gone));
        if (model.full())
            parts << tr("The list is full: %1 devices are listed, and further devices are not.")
                         .arg(QLocale().toString(static_cast<qulonglong>(DeviceList::MAX_DEVICES)));
    }
    // Loaded once, so the test, the choice of singular and the number shown agree even if another
    // thread changes the count meanwhile.
    if (const auto loading = static_cast<qulonglong>(_loading.load()); loading > 0)
        parts << (loading == 1 ? tr("1 description still loading.")
                               : tr("%1 descriptions still loading.").arg(loading));
    if (_searched) {
        // The machine's neighbour (ARP) table, not the devices, held the
        // last search back: say so, and what lifts the limit.
        if (const auto held = net::neighbour_table_held_back(_search_started))
            parts << tr("The computer's neighbour (ARP) table is full (%1 entries at most): "
                        "descriptions wait for entries to free up. The system settings "
                        "%2, %3 and %4 raise the limit.")
                         .arg(held->table.gc_thresh3)
                         .arg(QString::fromLatin1(net::NEIGHBOUR_GC_THRESH3_SETTING.data(),
                                                  net::NEIGHBOUR_GC_THRESH3_SETTING.size()),
                              QString::fromLatin1(net::NEIGHBOUR_GC_THRESH1_SETTING.data(),
                                                  net::NEIGHBOUR_GC_THRESH1_SETTING.size()),
                              QString::fromLatin1(net::NEIGHBOUR_GC_THRESH2_SETTING.data(),
                                                  net::NEIGHBOUR_GC_THRESH2_SETTING.size()));
    }
    // Not cleared when a new search starts, so the earlier end time stays visible until the new
    // search ends.
    if (!_last_search.isEmpty()) parts << _last_search;
    setText(parts.join(QLatin1Char(' ')));
    // Direct refreshes restart this clock too, so refresh_soon() keeps its interval from whichever
    // update came last.
    _shown.start();
}

}  // namespace sondrik
