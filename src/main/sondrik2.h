// The application object: the main window with its Search button and the
// list of found devices, the notify socket, and the start of each search.
#pragma once

#include <QCursor>
#include <QObject>
#include <QString>
#include <memory>

#include "discovery/admission.h"
#include "discovery/device_list.h"
#include "discovery/notify_reader.h"
#include "discovery/ssdp_search.h"
#include "discovery/workers.h"
#include "legacy/legacy_search.h"
#include "main/controller.h"
#include "mipas/exchange.h"
#include "net/udp_socket.h"
#include "table/sondrik_table.h"
#include "ui/ui_dispatch.h"

class QPushButton;
class QWidget;

namespace sondrik {

class Sondrik2 : public QObject, public SearchHost, public ExchangeHost {
    Q_OBJECT
  public:
    // Builds the window (not yet shown) and binds the notify socket to UDP
    // port 1900; throws std::system_error when the port cannot be bound.
    Sondrik2();
    ~Sondrik2() override;

    static QString window_title();
    // The title of the settings dialog and of the box that ends the exchange.
    static QString exchange_title() { return tr("Change settings..."); }

    // The Search button's command.
    void start_thread_search();

    // Called on the UI thread once the event loop has ended: refuses further
    // widget work from workers, wakes every worker blocked on the network and
    // joins them all. The destructor calls it too.
    void shutdown();

    // The table's callbacks.
    void open_link(const QString& tag, const QString& link);
    void change_ip_click(const QString& name, const std::string& uuid, const QString& link);
    void view_prop(const Properties& properties, const QString& link);

    // Starts the settings exchange on a worker thread.
    void change_ip_multicast(const std::string& uuid, const MIPASSettings& settings);

    // SearchHost and ExchangeHost: the controller shows the busy state.
    void set_activity(Activity activity) override { (void)activity; }
    void show_exchange_result(bool success) override;
    std::vector<net::Adapter> adapters() override;
    void add_new_item_task(const SSDPRecord& record, const net::Endpoint& addr,
                           bool notify_flag) override;

    QWidget* root = nullptr;
    QPushButton* button = nullptr;
    SondrikTable* main_table = nullptr;
    QCursor pointer_cursor;
    net::UdpSocket sock_notify;

    DeviceList& devices() { return _devices; }
    Workers& workers() { return _workers; }
    const Controller& controller() const { return *_controller; }

  private:
    void _bind_notify_socket();
    // Gives the Search button the look of the busy state.
    void _show_activity(Activity activity);

    // First in, last out: the table watches it until the window goes.
    DeviceList _devices;
    UiDispatcher _ui;
    Workers _workers;
    std::unique_ptr<NotifyReader> _notify_reader;
    std::unique_ptr<Controller> _controller;
    std::unique_ptr<SsdpSearch> _search;
    std::unique_ptr<Admission> _admission;
    std::unique_ptr<MipasExchange> _exchange;
    std::unique_ptr<LegacySearch> _legacy;
};

}  // namespace sondrik
