/*
 * Runs settings changes for one unit or for a batch, from the dialog to the marks in the table.
 * Both ways go through the same steps: ask again if a unit is still waiting after an earlier
 * change, collect the new settings in a dialog, put the names into the status line, and hand a job
 * to the controller. The job fills a shared outcome on a worker; the closure passed after it takes
 * the names out again, marks the confirmed units and reports the result. While a change runs, the
 * exchange calls back through its host interface, which feeds the live list and supplies the
 * adapters.
 */
#include "main/settings_flow.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <stop_token>
#include <utility>

#include "dialogs/batch_dialog.h"
#include "dialogs/mipas_dialog.h"
#include "dialogs/modal_dialog.h"
#include "discovery/live_list.h"
#include "main/controller.h"
#include "main/status_line.h"
#include "mipas/plan.h"
#include "mipas/texts.h"
#include "net/adapters.h"

namespace sondrik {

// The exchange gets this object as its host. The base is private, so the cast has to be made
// inside the class.
SettingsFlow::SettingsFlow(QWidget* window, DeviceList& devices, LiveList& live,
                           NotifyReader& notify_reader, Controller& controller, StatusLine& status,
                           SondrikTable& table, std::function<const SearchReport&()> last_search)
    : QObject(window),
      _window(window),
      _devices(devices),
      _live(live),
      _controller(controller),
      _status(status),
      _table(table),
      _last_search(std::move(last_search)),
      _exchange(std::make_unique<MipasExchange>(notify_reader, static_cast<ExchangeHost&>(*this))) {
    setObjectName(QStringLiteral("settings_flow"));
}

SettingsFlow::~SettingsFlow() = default;

// Runs the dialog and returns without a change when the user declines any of the questions or
// cancels. The row's address goes on to change_ip_multicast, which uses it to pick the right row.
void SettingsFlow::change_ip_click(const QString& name, const std::string& uuid,
                                   const QString& link, const std::string& address) {
    (void)link;
    if (_table.changed_state(uuid) == ChangeMark::waiting && !_may_change_again({name})) return;
    MIPASDialog dialog(exchange_title(), name, QString::fromStdString(uuid), _window);
    // What is being changed: where the device is now, and where it was found.
    for (const DeviceList::Entry& device : _devices.section(DeviceSection::ssdp)) {
        if (device->settings_uuid() != uuid) continue;
        const FoundDevice found = _last_search().device(*device);
        QStringList current{QString::fromStdString(found.address)};
        // The second address is added only when it is known and differs: found at A and answering
        // from B shows "A, B", while A and A shows just "A".
        if (!device->sender.ip.empty() && device->sender.ip != found.address)
            current << QString::fromStdString(device->sender.ip);
        dialog.set_addresses(current.join(QStringLiteral(", ")),
                             QString::fromStdString(found.adapter_address));
        break;
    }
    // After a failed change, the values typed last: a retry is one
    // correction and OK. Kept in memory only, for this run.
    if (const auto typed = _typed_last.find(uuid); typed != _typed_last.end())
        dialog.set_values(typed->second);
    dialog.run();
    if (!dialog.settings) return;
    // Stored before the question below, so the values typed are also there next time when the user
    // cancels at that question. show_exchange_result drops them after a success.
    _typed_last[uuid] = dialog.getresult();
    // A device put on a network none of this computer's adapters is on
    // cannot be reached from here afterwards: asked once, Cancel first.
    if (!reachable_after(*dialog.settings, net::list_subnets()) &&
        !ask_before(
            _window, QString::fromStdString(texts::unreachable_title(translated)),
            QString::fromStdString(texts::unreachable_warning(dialog.settings->ip, translated))))
        return;
    change_ip_multicast(uuid, *dialog.settings, address, name);
}

// Returns once the job is handed over; the result arrives later in the second closure.
void SettingsFlow::change_ip_multicast(const std::string& uuid, const MIPASSettings& settings,
                                       const std::string& address, const QString& name) {
    // The status line says what runs until it has ended.
    const QString shown = name.isEmpty() ? QString::fromStdString(uuid) : name;
    _changing << shown;
    _status.set_changing(_changing);
    // Where the unit is listed, and its LOCATION there: what tells its own
    // confirmation from another host's, and where to look after the change.
    ChangeTarget target{uuid, settings, address, {}};
    for (const DeviceList::Entry& device : _devices.section(DeviceSection::ssdp)) {
        if (device->settings_uuid() != uuid) continue;
        // Two rows may carry the same UUID: a given address selects between them, an empty one
        // takes the first. When no row matches, the target keeps the address passed in and an
        // empty location.
        if (!address.empty() && device->address() != address) continue;
        target.current_address = device->address();
        target.current_location = device->record.location;
        break;
    }
    // Shared by both closures because it must outlive this call: the worker writes it, the closing
    // step reads it.
    auto outcome = std::make_shared<ChangeOutcome>();
    // The exchange works on lists, so a single unit goes in as a list of one and its outcome is
    // taken from the front.
    _controller.start_exchange(
        [this, target, outcome] { *outcome = _exchange->change({target}).front(); },
        [this, outcome, uuid = target.uuid, shown] {
            _changing.removeOne(shown);
            // The status line is updated before the result box opens, so it no longer names the
            // device while the user reads the box.
            _status.set_changing(_changing);
            if (outcome->result().success() && outcome->new_address)
                _table.mark_changed(uuid, *outcome->new_address);
            show_exchange_result(outcome->result(), uuid, shown.toStdString());
        });
}

void SettingsFlow::show_exchange_result(const ExchangeResult& result, const std::string& uuid,
                                        const std::string& device) {
    const bool success = result.success();
    // The values typed are kept for a retry only while it failed.
    if (success) _typed_last.erase(uuid);
    const std::string text = success ? texts::exchange_succeeded(result, translated)
                                     : texts::exchange_failed(device, translated);
    show_message_box(_window, success ? QMessageBox::Information : QMessageBox::Critical,
                     exchange_title(), QString::fromStdString(text));
}

// An empty list means nothing is waiting, and the answer is yes without a box. Otherwise tr()
// fills in %n and arg() fills in %1: waiting units A and B give "2 units" and "(A, B)".
bool SettingsFlow::_may_change_again(const QStringList& names) {
    if (names.isEmpty()) return true;
    // Names from the network: the box shows plain text.
    const QString text =
        names.size() == 1
            ? tr("%1 was changed a moment ago and has not announced itself at its new address "
                 "yet. Changing it again now may undo that change.\n\nChange it again?")
                  .arg(names.front())
            : tr("%n units changed a moment ago have not announced themselves at their new "
                 "address yet (%1). Changing them again now may undo that change.\n\nChange "
                 "them again?",
                 nullptr, static_cast<int>(names.size()))
                  .arg(names.join(QStringLiteral(", ")));
    return ask_before(_window, exchange_title(), text);
}

ListedAddresses SettingsFlow::_listed() const {
    ListedAddresses listed;
    for (const DeviceSection section : {DeviceSection::ssdp, DeviceSection::legacy})
        for (const DeviceList::Entry& device : _devices.section(section)) {
            // Where it answered from: the address a new one would collide with.
            const std::string& address =
                device->sender.ip.empty() ? device->address() : device->sender.ip;
            if (address.empty()) continue;
            // A device without a name is listed under its address, so a collision can still be
            // described.
            listed.emplace(address, device->name.empty() ? address : device->name);
        }
    return listed;
}

// Stays in this call while the dialog is open, since the dialog and the stop source variable live
// on its stack. Whatever may run later holds shared copies or the guarded pointer instead.
void SettingsFlow::change_many(const std::vector<SondrikTable::SelectedUnit>& units,
                               const std::vector<SondrikTable::RefusedUnit>& refused) {
    QStringList waiting;
    std::vector<PlannedChange> plan;
    for (const SondrikTable::SelectedUnit& unit : units) {
        if (_table.changed_state(unit.uuid) == ChangeMark::waiting) waiting << unit.name;
        PlannedChange change;
        change.uuid = unit.uuid;
        change.name = unit.name.toStdString();
        change.current_address = unit.address;
        change.current_location = unit.location;
        plan.push_back(std::move(change));
    }
    // With no unit to change no dialog opens, even if there are refused rows. Waiting units are
    // asked about together, in one question.
    if (plan.empty() || !_may_change_again(waiting)) return;

    // The listed addresses and the subnets are read once, here; hosts_answering is passed as a
    // function, not called.
    BatchDialog dialog(
        tr("Change network settings of %n devices", nullptr, static_cast<int>(plan.size())), plan,
        {_listed(), net::list_subnets(), hosts_answering}, _window);
    std::vector<BatchDialog::LeftOut> left_out;
    for (const SondrikTable::RefusedUnit& unit : refused)
        left_out.push_back({unit.name, unit.reason});
    dialog.set_left_out(std::move(left_out));

    // The change that runs, for Cancel; the dialog waits for its end.
    std::shared_ptr<std::stop_source> running;
    // Becomes null when the dialog is destroyed, so closures that run after this call has returned
    // can tell.
    const QPointer<BatchDialog> shown(&dialog);
    dialog.start = [this, &running, shown](std::vector<ChangeTarget> targets) {
        // A stop source cannot be reset once stop was requested, so every start makes a new one.
        running = std::make_shared<std::stop_source>();
        QStringList names;
        for (const ChangeTarget& target : targets) {
            const auto unit = std::find_if(
                shown->plan().begin(), shown->plan().end(),
                [&](const PlannedChange& change) { return change.uuid == target.uuid; });
            // The UUID stands in when the plan has no such unit or its name is empty.
            names << (unit != shown->plan().end() && !unit->name.empty()
                          ? QString::fromStdString(unit->name)
                          : QString::fromStdString(target.uuid));
        }
        _changing << names;
        _status.set_changing(_changing);
        auto outcomes = std::make_shared<std::vector<ChangeOutcome>>();
        _controller.start_exchange(
            [this, targets, outcomes, stop = running, shown] {
                *outcomes = _exchange->change(
                    targets,
                    [this, shown](std::size_t target, ChangeState state) {
                        // Queued to this object's thread, because widgets may only be touched
                        // there. The dialog is checked when the call runs, not when it is posted,
                        // as it may go in between.
                        QMetaObject::invokeMethod(
                            this,
                            [shown, target, state] {
                                if (shown) shown->set_state(target, state);
                            },
                            Qt::QueuedConnection);
                    },
                    stop->get_token());
            },
            [this, outcomes, names, shown] {
                // Takes out one entry per name: if two units are called A and another change has
                // added A as well, one A remains.
                for (const QString& name : names) _changing.removeOne(name);
                _status.set_changing(_changing);
                // Units are judged one by one: with three targets and one failure, the other two
                // are marked if their new addresses are known. This happens even when the dialog
                // has gone.
                for (const ChangeOutcome& outcome : *outcomes)
                    if (outcome.result().success() && outcome.new_address)
                        _table.mark_changed(outcome.uuid, *outcome.new_address);
                if (shown) shown->finished(*outcomes);
            });
    };
    // Before the first start there is nothing to stop. Afterwards this only requests the stop; the
    // dialog learns of the end through finished().
    dialog.cancel = [&running] {
        if (running) running->request_stop();
    };
    dialog.run();
    // A change still under way when the dialog went (the window closing)
    // ends at once; its end finds no dialog.
    if (running) running->request_stop();
}

// Passes the answer to the live list as if the unit had announced itself as alive.
void SettingsFlow::device_answered(const SSDPRecord& record, const net::Endpoint& from) {
    _live.heard(record, from, NotifySubtype::alive);
}

// Read from the system on each call, so it may differ from the adapters in the last search's
// report.
std::vector<net::Adapter> SettingsFlow::adapters() {
    return net::list_adapters();
}

}  // namespace sondrik
