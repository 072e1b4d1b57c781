// The application object: the main window with its Search button and the
// list of found devices, the notify socket, and the start of each search.
#pragma once

#include <QCursor>
#include <QObject>
#include <QString>
#include <memory>

#include "discovery/admission.h"
#include "discovery/device_list.h"
#include "discovery/live_list.h"
#include "discovery/notify_reader.h"
#include "discovery/search_report.h"
#include "discovery/ssdp_search.h"
#include "discovery/workers.h"
#include "main/controller.h"
#include "net/udp_socket.h"
#include "run/search_run.h"
#include "table/sondrik_table.h"
#include "ui/ui_dispatch.h"

class QAction;
class QMenu;
class QPushButton;
class QWidget;

namespace sondrik {

class ListExportAction;
class SettingsFlow;
class StatusLine;

// Builds the window and starts searches; the settings flow, the export and
// the status line are classes of their own, parts of the window.
class Sondrik2 : public QObject, private SearchRun::Observer {
    Q_OBJECT
  public:
    // Builds the window (not yet shown, at its remembered size and place) and
    // binds the notify socket to UDP port 1900, shared with other programs
    // that allow it. Where another program holds the port alone, the window
    // starts without hearing announcements and its status line says why.
    Sondrik2();
    ~Sondrik2() override;

    static QString window_title();

    // The main window; its parts are found by their object names:
    // "search_button", "device_table", "status_line", "export_action",
    // "keep_listening_action", "search_action", "settings_flow".
    QWidget* window() const { return _root; }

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

    // What the last search did (nothing searched before the first).
    const SearchReport& last_search() const { return _run ? _run->report() : _no_search; }

    // Called on the UI thread once the event loop has ended: refuses further
    // widget work from workers, wakes every worker blocked on the network and
    // joins them all. The destructor calls it too.
    void shutdown();

    // The table's callbacks (its settings button goes to the settings flow).
    void open_link(RowTag tag, const QString& link);
    void view_prop(const Properties& properties, const QString& link);

    DeviceList& devices() { return _devices; }
    Workers& workers() { return _workers; }
    const Controller& controller() const { return *_controller; }

    // Whether NOTIFY messages are heard (the notify socket is bound).
    bool hears_notify() const { return _notify_reader->reading(); }
    LiveList& live_list() { return *_live; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // False when another program holds the port alone; the status line says so.
    bool _bind_notify_socket();
    // Gives the Search button the look of the busy state.
    void _show_activity(Activity activity);
    // The adapters left out, as the user's settings keep them, and the
    // "Adapters to search" menu that changes them.
    QStringList _left_out_adapters() const;
    void _fill_adapters_menu(QMenu* menu);
    void _make_room_for_columns();
    void admissions_changed(std::size_t under_way) override;

    QWidget* _root = nullptr;
    QPushButton* _button = nullptr;
    ListExportAction* _export = nullptr;
    // "Keep listening between searches": checked, the list follows the
    // devices' announcements once searched (remembered, on by default).
    QAction* _keep_listening = nullptr;
    SondrikTable* _table = nullptr;
    // Under the table: what the user should know about port 1900, the
    // devices listed and the last search.
    StatusLine* _status = nullptr;
    // The settings button's dialog and exchange, and the box that ends it.
    SettingsFlow* _settings = nullptr;
    QCursor _pointer_cursor;
    net::UdpSocket _sock_notify;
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
    std::unique_ptr<LiveList> _live;
    // The running or last search; touched on the UI thread only.
    std::shared_ptr<SearchRun> _run;
};

}  // namespace sondrik
