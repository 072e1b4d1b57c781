// A device's settings change, as the window runs it: the settings dialog
// (with the values typed last after a failed change), the question before
// a move off this computer's networks, the exchange on a worker, and the box
// that ends it. The status line names the devices being changed meanwhile.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/search_report.h"
#include "mipas/exchange.h"
#include "mipas/plan.h"
#include "table/sondrik_table.h"

class QWidget;

namespace sondrik {

class Controller;
class LiveList;
class NotifyReader;
class StatusLine;

class SettingsFlow : public QObject, private ExchangeHost {
    Q_OBJECT
  public:
    // window: the dialogs' parent (the flow is its child, "settings_flow");
    // the others must outlive the flow.
    // table: where the units changed in this run are marked.
    SettingsFlow(QWidget* window, DeviceList& devices, LiveList& live, NotifyReader& notify_reader,
                 Controller& controller, StatusLine& status, SondrikTable& table,
                 std::function<const SearchReport&()> last_search);
    ~SettingsFlow() override;

    // The title of the settings dialog and of the box that ends the exchange.
    static QString exchange_title() { return tr("Change settings..."); }

    // The table's settings button: the dialog, then the exchange.
    void change_ip_click(const QString& name, const std::string& uuid, const QString& link,
                         const std::string& address = {});

    // Starts the settings exchange on a worker thread; address: the device's
    // address before the change, as its row shows it (empty: the address of
    // the row that has this UUID, if any; else unknown).
    // name: the device's, as its row shows it (the status line says it is
    // being changed, the box that ends the change names it).
    void change_ip_multicast(const std::string& uuid, const MIPASSettings& settings,
                             const std::string& address = {}, const QString& name = {});

    // The table's "Change network settings of N devices…": the batch dialog
    // for the units (the rows that cannot join said in it), one exchange for
    // all of them on a worker, each unit's state shown as it comes, and the
    // units confirmed marked as changed.
    void change_many(const std::vector<SondrikTable::SelectedUnit>& units,
                     const std::vector<SondrikTable::RefusedUnit>& refused);

    // The box that ends a single change, on the UI thread once the exchange
    // has ended; uuid and device: the unit's, as the change was started.
    void show_exchange_result(const ExchangeResult& result, const std::string& uuid = {},
                              const std::string& device = {});

  private:
    // Units changed a moment ago that have not announced themselves at
    // their new address yet are asked about before they are changed again:
    // true to go on. names: theirs, as their rows show them.
    bool _may_change_again(const QStringList& names);
    // What the checks of a batch know of the network now.
    ListedAddresses _listed() const;

    // ExchangeHost: a unit's answer lists it where it is now.
    void device_answered(const SSDPRecord& record, const net::Endpoint& from) override;
    std::vector<net::Adapter> adapters() override;

    QWidget* _window;
    DeviceList& _devices;
    LiveList& _live;
    Controller& _controller;
    StatusLine& _status;
    SondrikTable& _table;
    std::function<const SearchReport&()> _last_search;
    std::unique_ptr<MipasExchange> _exchange;
    // The devices whose settings are being changed.
    QStringList _changing;
    // What the user typed for a device whose change has not succeeded yet,
    // by its UUID; in memory only.
    std::map<std::string, MIPASSettings> _typed_last;
};

}  // namespace sondrik
