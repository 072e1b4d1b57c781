// The application object: the main window with its Search button and the
// list of found devices, the notify socket, and the start of each search.
#pragma once

#include <QCursor>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "discovery/admission.h"
#include "discovery/device_list.h"
#include "discovery/live_list.h"
#include "discovery/notify_reader.h"
#include "discovery/search_report.h"
#include "discovery/ssdp_search.h"
#include "discovery/workers.h"
#include "main/controller.h"
#include "mipas/exchange.h"
#include "net/udp_socket.h"
#include "run/search_run.h"
#include "table/sondrik_table.h"
#include "ui/ui_dispatch.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QWidget;

namespace sondrik {

class Sondrik2 : public QObject, public ExchangeHost, private SearchRun::Observer {
    Q_OBJECT
  public:
    // Builds the window (not yet shown, at its remembered size and place) and
    // binds the notify socket to UDP port 1900, shared with other programs
    // that allow it. Where another program holds the port alone, the window
    // starts without hearing announcements and its status line says why.
    Sondrik2();
    ~Sondrik2() override;

    static QString window_title();
    // The title of the settings dialog and of the box that ends the exchange.
    static QString exchange_title() { return tr("Change settings..."); }

    // The Search button's command.
    void start_thread_search();

    // Shows the window, restored if minimised, above the others and active
    // (or its open dialog, which must be answered first).
    void bring_to_front();

    // The window's size and place, kept in the user's settings between runs;
    // restored within the screens present (a place off every screen is
    // moved onto one). Saved when the window is closed.
    void save_geometry() const;
    void restore_geometry();
    // The optional columns shown, kept in the user's settings as they are
    // chosen; restored when the window is built.
    void restore_columns();

    // The adapters a search covers, by name: those of this computer the
    // user has not left out in the "Adapters to search" menu (remembered in
    // the user's settings); empty for all, as at first. An adapter left out
    // is not searched at all. At least one adapter is always searched.
    std::vector<std::string> chosen_adapters() const;

    // "Export list…" (Ctrl+S, and in each row's menu): asks for a file and
    // writes the devices shown to it, as JSON when its name ends in .json,
    // else as CSV, with the adapters of the last search. Not while a
    // search runs.
    void export_list();
    // Writes the export to `path`; a box tells why when it cannot. True
    // when written.
    bool export_to(const QString& path);
    // The export's file, as the save dialog asks for it; empty when the
    // user cancels. Tests put their own in its place.
    std::function<QString()> ask_export_path;
    // What the last search did (nothing searched before the first).
    const SearchReport& last_search() const { return _run ? _run->report() : _no_search; }

    // Called on the UI thread once the event loop has ended: refuses further
    // widget work from workers, wakes every worker blocked on the network and
    // joins them all. The destructor calls it too.
    void shutdown();

    // The table's callbacks.
    void open_link(RowTag tag, const QString& link);
    void change_ip_click(const QString& name, const std::string& uuid, const QString& link,
                         const std::string& address = {});
    void view_prop(const Properties& properties, const QString& link);

    // Starts the settings exchange on a worker thread; address: the device's
    // address before the change, as its row shows it (empty: the address of
    // the row that has this UUID, if any; else unknown).
    // name: the device's, as its row shows it (the status line says it is
    // being changed, the box that ends the change names it).
    void change_ip_multicast(const std::string& uuid, const MIPASSettings& settings,
                             const std::string& address = {}, const QString& name = {});

    // The box that ends a single change, on the UI thread once the exchange
    // has ended; uuid and device: the unit's, as the change was started.
    void show_exchange_result(const ExchangeResult& result, const std::string& uuid = {},
                              const std::string& device = {});

    // ExchangeHost: the controller shows the busy state.
    void device_answered(const SSDPRecord& record, const net::Endpoint& from) override;
    std::vector<net::Adapter> adapters() override;

    QWidget* root = nullptr;
    QPushButton* button = nullptr;
    QAction* export_action = nullptr;
    // "Keep listening between searches": checked, the list follows the
    // devices' announcements once searched (remembered, on by default).
    QAction* keep_listening_action = nullptr;
    SondrikTable* main_table = nullptr;
    // Under the table: what the user should know about port 1900, the
    // devices listed and the last search.
    QLabel* status_line = nullptr;
    QCursor pointer_cursor;
    net::UdpSocket sock_notify;

    DeviceList& devices() { return _devices; }
    Workers& workers() { return _workers; }
    const Controller& controller() const { return *_controller; }

    // Whether NOTIFY messages are heard (the notify socket is bound).
    bool hears_notify() const { return _notify_reader->reading(); }
    LiveList& live_list() { return *_live; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // False when another program holds the port alone; _port_problem says so.
    bool _bind_notify_socket();
    // Gives the Search button the look of the busy state.
    void _show_activity(Activity activity);
    void _show_status();
    // The adapters left out, as the user's settings keep them, and the
    // "Adapters to search" menu that changes them.
    QStringList _left_out_adapters() const;
    void _fill_adapters_menu(QMenu* menu);
    // What the status line says of the adapters left out; empty when none
    // is. Read again from the system at most once a second.
    QString _left_out_note();
    QString _left_out_text;
    QElapsedTimer _left_out_read;
    // One status update for a burst of rows.
    void _schedule_status();

    QString _ask_export_path();
    void _make_room_for_columns();

    // Why nothing was searched in the last search; empty when an address was.
    QString _nothing_searched() const;
    // The devices whose settings are being changed.
    QStringList _changing;
    // What the user typed for a device whose change has not succeeded yet,
    // by its UUID; in memory only.
    std::map<std::string, MIPASSettings> _typed_last;

    QString _port_problem;
    QString _last_search;
    // The counts are shown from the first search on.
    bool _searched = false;
    std::chrono::steady_clock::time_point _search_started;
    bool _status_pending = false;
    // When the status line was last set: while rows pour in it is set at
    // most once a paint interval, each new text being laid out anew.
    QElapsedTimer _status_shown;
    // While a search runs, the status line is read again every second: what
    // holds it back (the neighbour table) may change without a row coming.
    QTimer* _status_refresh = nullptr;
    // The search run's admissions not yet ended: descriptions still
    // loading, which the status line counts.
    std::atomic<std::size_t> _loading{0};
    std::atomic<bool> _loading_posted{false};
    void admissions_changed(std::size_t under_way) override;
    // The Search button had the focus when it was disabled: the focus waits
    // on the window and comes back to the button when it is enabled again.
    bool _focus_parked = false;

    // First in, last out: the table watches it until the window goes.
    DeviceList _devices;
    // Before the first search, the export's report of nothing searched.
    SearchReport _no_search;
    UiDispatcher _ui;
    Workers _workers;
    std::unique_ptr<NotifyReader> _notify_reader;
    std::unique_ptr<Controller> _controller;
    std::unique_ptr<MipasExchange> _exchange;
    std::unique_ptr<LiveList> _live;
    // The running or last search; touched on the UI thread only.
    std::shared_ptr<SearchRun> _run;
};

}  // namespace sondrik
