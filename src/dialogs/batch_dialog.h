// The dialog that gives a batch of the maker's units new network settings
// in one go: one password and one rule for all (a first address counted up,
// one mask and gateway, or DHCP), each unit's new address in a table where it
// can be changed by hand, the checks shown on the rows before anything is
// sent, then each unit's state while the change runs and a summary, a retry
// of the units that failed and a report at the end.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/modal_dialog.h"
#include "mipas/exchange.h"
#include "mipas/plan.h"
#include "mipas/report.h"
#include "net/adapters.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableWidget;
class QTableWidgetItem;
class QTimer;

namespace sondrik {

class BatchDialog : public ModalDialog {
    Q_OBJECT
  public:
    // A selected row that cannot join the batch, and why (in the user's
    // language). Both are shown as plain text.
    struct LeftOut {
        QString name;
        QString reason;
    };

    // What the checks know of the network, from the caller: the devices
    // listed, this computer's subnets (net::list_subnets()), and the probe
    // for hosts answering at the new addresses (hosts_answering), which is
    // called on a worker thread of the dialog, one call at a time; without
    // a probe nothing is asked.
    struct Network {
        ListedAddresses listed;
        std::vector<net::Subnet> subnets;
        HostProbe probe;
    };

    // The table's columns.
    enum Column { NAME_COLUMN, UUID_COLUMN, CURRENT_COLUMN, NEW_ADDRESS_COLUMN, STATE_COLUMN };

    // units: the batch, one row each in this order (their uuid, name as
    // their rows show it, current address and LOCATION; their settings are
    // filled by the rule). An empty title leaves the window's default one.
    BatchDialog(const QString& title, std::vector<PlannedChange> units, Network network,
                QWidget* parent);
    ~BatchDialog() override;

    // The selected rows that cannot join, said in a line above the table.
    // Set before run().
    void set_left_out(std::vector<LeftOut> left_out);

    // Called on OK, once the checks pass, with one target per unit to change
    // (its settings completed, the password included), in the rows' order;
    // the dialog stays open and waits for set_state() and finished().
    std::function<void(std::vector<ChangeTarget>)> start;
    // Called once on Cancel (its button, Escape or the window's close
    // button) while a change runs: it is to stop what has not been confirmed
    // and then call finished(). The dialog does not close meanwhile.
    std::function<void()> cancel;
    // The report's file, asked for by "Save report…"; empty when the user
    // cancels. A save dialog at first; tests put their own in its place.
    std::function<QString()> ask_report_path;
    // The question before sending addresses that lie on none of this
    // computer's subnets (its title and text): true to go on. ask_before()
    // at first; tests put their own in its place.
    std::function<bool(const QString& title, const QString& text)> ask;

    // A unit's change has come to `state`: `target` is its position in what
    // start() was given. On the UI thread.
    void set_state(std::size_t target, ChangeState state);
    // The change has ended: one outcome per target, in their order. On the
    // UI thread.
    void finished(const std::vector<ChangeOutcome>& outcomes);

    // True from OK until finished().
    bool running() const { return _phase == Phase::running; }
    // Each unit with the settings it is planned to take, as the rule and the
    // table give them (no password), in the rows' order.
    const std::vector<PlannedChange>& plan() const { return _plan; }
    // The rows whose units the next OK sends: all at first, the failed ones
    // after "Try the failed again"; none while running or at the end.
    std::vector<std::size_t> rows_in_play() const;
    // The last result of each unit sent, in the rows' order.
    std::vector<ChangeReportEntry> report() const;
    // Writes the report whole to path, as JSON when its name ends in .json,
    // else as CSV; a box says why when it cannot. True when written.
    bool save_report(const QString& path);
    // The end's summary line (empty before the end).
    QString summary() const;

    QLineEdit* password_entry = nullptr;
    QLabel* password_problem_label = nullptr;
    QCheckBox* dhcp_check = nullptr;
    QLineEdit* first_entry = nullptr;
    QLineEdit* mask_entry = nullptr;
    QLineEdit* gateway_entry = nullptr;
    QLabel* left_out_label = nullptr;
    QTableWidget* table = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* retry_button = nullptr;
    QPushButton* save_button = nullptr;

  protected:
    QWidget* body(QWidget* master) override;
    bool validate() override;
    void reject() override;
    void showEvent(QShowEvent* event) override;
    // Return on a focused button other than OK presses that button (at the
    // end OK is gone, and Return must not be a dead key there).
    void keyPressEvent(QKeyEvent* event) override;

  private:
    enum class Phase { planning, running, ended };

    void _plan_changed();
    void _fill();
    std::vector<PlannedChange> _checked_plan() const;
    ListedAddresses _listed_now() const;
    void _apply_problems(std::vector<ChangeProblems> problems);
    void _probe_now();
    void _probed(unsigned generation, std::vector<ChangeProblems> problems);
    void _cell_edited(QTableWidgetItem* item);
    void _update_controls();
    void _show_rows();
    void _retry_failed();
    void _save_clicked();
    QString _ask_report_path();
    std::optional<QString> _password_problem() const;
    QWidget* _editor_focused() const;

    std::vector<PlannedChange> _plan;
    Network _network;
    std::vector<LeftOut> _left_out;
    Phase _phase = Phase::planning;
    bool _cancelling = false;
    // Per row: in the next OK, an address typed in its cell, the problems
    // found, where its change stands, and its last result.
    std::vector<bool> _in_play;
    std::vector<std::optional<std::string>> _typed;
    std::vector<ChangeProblems> _problems;
    std::vector<std::optional<ChangeState>> _states;
    std::vector<std::optional<ChangeReportEntry>> _results;
    // The rows of what start() was given, by the target's position, and
    // whether each has ended, and when.
    std::vector<std::size_t> _sent_rows;
    std::vector<bool> _ended;
    std::vector<std::string> _end_times;
    // The checks of the plan as it stands have asked the probe too.
    bool _probe_done = true;
    unsigned _generation = 0;
    bool _probe_again = false;
    std::thread _worker;
    QTimer* _probe_timer = nullptr;
    bool _filling = false;
    bool _arranged = false;
};

}  // namespace sondrik
