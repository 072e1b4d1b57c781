// The application object: the main window with its Search button and the
// list of found devices, the notify socket, and the start of each search.
#pragma once

#include <QCursor>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

#include "discovery/ssdp_search.h"
#include "discovery/workers.h"
#include "main/ui_dispatch.h"
#include "net/udp_socket.h"

class QListWidget;
class QPushButton;
class QWidget;

namespace sondrik {

inline constexpr const char* DEFAULT_TEXT_COLOR = "black";
inline constexpr const char* DEFAULT_BG_COLOR = "white";

// The pointing-hand cursor of links and buttons. Qt knows it on every
// platform, macOS included, so there is nothing to fall back from.
QCursor pointer_cursor_shape();

class Sondrik2 : public QObject, public SearchHost {
    Q_OBJECT
public:
    static constexpr int DEVICE_TYPE_OUR = 0;
    static constexpr int DEVICE_TYPE_OTHER = 1;

    // Builds the window (not yet shown) and binds the notify socket to UDP
    // port 1900; throws std::system_error when the port cannot be bound.
    Sondrik2();
    ~Sondrik2() override;

    static QString window_title();

    // The Search button's command.
    void start_thread_search();

    // Called once the event loop has ended: refuses further widget work from
    // workers and wakes every listener blocked on the notify socket.
    void shutdown();

    // SearchHost
    void set_button_look(ButtonLook look) override;
    std::vector<net::Adapter> adapters() override;
    void add_new_item_task(const SSDPRecord& data_dict, const net::Endpoint& addr,
                           bool notify_flag) override;

    QWidget* root = nullptr;
    QPushButton* button = nullptr;
    // What the searches have found so far, one plain line per discovery.
    QListWidget* found_list = nullptr;
    QCursor pointer_cursor;
    net::UdpSocket sock_notify;
    std::atomic<bool> _notify_stop_flag{false};

    Workers& workers() { return _workers; }
    SsdpSearch& ssdp_search() { return *_search; }

private:
    void _bind_notify_socket();

    UiDispatcher _ui;
    Workers _workers;
    std::unique_ptr<SsdpSearch> _search;
};

}  // namespace sondrik
