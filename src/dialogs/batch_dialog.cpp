/*
 * Lets a user give new network settings to many units at once, follow the sending and save a
 * report of how it ended. An edit of the address rule or of a cell refills the plan, runs quick
 * checks and, after a pause, a slower host probe on a worker thread, whose answer is posted back
 * to the dialog's thread. validate() then moves the dialog from planning to running and hands the
 * targets to the start callback; set_state() and finished() bring the progress back, and
 * finished() ends the run. A retry returns to planning with the units that did not change. The
 * per-unit vectors share the index of _plan, while the sender's target numbers are translated
 * through _sent_rows.
 */
#include "dialogs/batch_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "dialogs/mipas_dialog.h"
#include "mipas/texts.h"
#include "ui/shown_text.h"

namespace sondrik {
namespace {

// Applies to the table, the list of units left out and the "already used by" reason alike; the cut
// is made by shown_text_cut.
constexpr qsizetype NAME_CHARACTERS = 60;
// A UUID's end tells units of one model apart; the whole is in its tooltip.
constexpr qsizetype UUID_END_CHARACTERS = 12;
// The checks run as the user types; the probe for hosts waits for a pause.
constexpr int PROBE_DELAY_MS = 400;
// The unreachable addresses named in the question, at most.
constexpr std::size_t ADDRESSES_NAMED = 8;
// Caps the rows counted into the table's minimum height, not the rows it holds.
constexpr int ROWS_SHOWN = 10;

// States are ended by exclusion: one added to ChangeState counts as an end, and moves the progress
// bar, unless it is named here.
bool ends_change(ChangeState state) {
    return state != ChangeState::waiting && state != ChangeState::sent;
}

// Compares the report's own wording, which finished() takes from change_result_text(). If the
// wording changes there and not here, changed units count as failed and are offered for a retry.
bool succeeded(const ChangeReportEntry& entry) {
    return entry.result == "confirmed" || entry.result == "found at the new address";
}

// The dotted mask of a prefix length.
std::string mask_of(int prefix) {
    // Prefixes of 0 and 32 have branches of their own because shifting a 32-bit value by 32 is
    // undefined. For 20: 1 << 12 is 4096, less one is 0xFFF, inverted 0xFFFFF000, which prints as
    // 255.255.240.0.
    const std::uint32_t bits =
        prefix <= 0 ? 0u : (prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1u));
    return std::to_string(bits >> 24) + '.' + std::to_string((bits >> 16) & 0xFF) + '.' +
           std::to_string((bits >> 8) & 0xFF) + '.' + std::to_string(bits & 0xFF);
}

// The first line of the single dialog's warning for one problem: short
// enough for a cell, worded as the box words it.
QString short_warning(SettingsProblem problem) {
    // Trimmed before the cut, since a line break at the start would make the first section empty.
    const QString text =
        QString::fromStdString(texts::settings_warning({problem}, translated).text).trimmed();
    return text.section(QLatin1Char('\n'), 0, 0);
}

QString full_warning(SettingsProblem problem) {
    return QString::fromStdString(texts::settings_warning({problem}, translated).text).trimmed();
}

// Leaves out Qt::ItemIsEditable, so the table's edit triggers do nothing on such a cell. The table
// owns the item once it is passed to setItem().
QTableWidgetItem* fixed_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

BatchDialog::BatchDialog(const QString& title, std::vector<PlannedChange> units, Network network,
                         QWidget* parent)
    : ModalDialog(parent, title), _plan(std::move(units)), _network(std::move(network)) {
    setObjectName(QStringLiteral("batch_dialog"));
    const std::size_t n = _plan.size();
    // These five run parallel to _plan and keep its length. _in_play marks the units still to be
    // sent, _typed holds an address typed over the rule's, and an empty _states entry lets the row
    // show its problems instead. _results keeps the latest report entry of a unit and is empty
    // until a run with it has ended.
    _in_play.assign(n, true);
    _typed.assign(n, std::nullopt);
    _problems.assign(n, {});
    _states.assign(n, std::nullopt);
    _results.assign(n, std::nullopt);
    // Both questions are held as callables and tested before the call: an empty ask counts as a
    // refusal to send, an empty ask_report_path saves nothing.
    ask = [this](const QString& title, const QString& text) {
        return ask_before(this, title, text);
    };
    ask_report_path = [this] { return _ask_report_path(); };
    // Starting a running QTimer restarts its interval, so a series of edits leads to one probe,
    // PROBE_DELAY_MS after the last of them.
    _probe_timer = new QTimer(this);
    _probe_timer->setSingleShot(true);
    _probe_timer->setInterval(PROBE_DELAY_MS);
    connect(_probe_timer, &QTimer::timeout, this, &BatchDialog::_probe_now);
}

// The join has to come before the members go: destroying a std::thread that is still joinable ends
// the program, and the worker posts its answer to this object. Closing may therefore block until
// the probe returns.
BatchDialog::~BatchDialog() {
    // A probe under way ends within its wait; what it posts goes with the dialog.
    if (_worker.joinable()) _worker.join();
    // Kept in memory only, for as long as the dialog lives.
    if (password_entry) password_entry->clear();
}

// Call this before body() runs; the label is filled there once and does not follow later changes.
void BatchDialog::set_left_out(std::vector<LeftOut> left_out) {
    _left_out = std::move(left_out);
}

QWidget* BatchDialog::body(QWidget* master) {
    auto* layout = new QVBoxLayout(master);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    // A caption is named after its control ("first_entry": "first_caption"),
    // and read without its ": ".
    auto caption = [&](const QString& text, const char* control, int row) {
        auto* label = new QLabel(text, master);
        label->setObjectName(QString::fromLatin1(control).section(QLatin1Char('_'), 0, 0) +
                             QStringLiteral("_caption"));
        // Trimming takes the space and chopped(1) the colon: "Password for all: " is read as
        // "Password for all". A translation must keep a colon at the end or it loses its last
        // letter here.
        label->setAccessibleName(text.trimmed().chopped(1));
        grid->addWidget(label, row, 0, Qt::AlignLeft);
        return label;
    };
    // Builds one grid row and makes the field its caption's buddy. The object name also decides
    // the caption's name, through the part before the underscore.
    auto entry = [&](const QString& text, const QString& accessible, const char* name, int row) {
        auto* label = caption(text, name, row);
        auto* e = new QLineEdit(master);
        e->setObjectName(QLatin1String(name));
        e->setAccessibleName(accessible);
        label->setBuddy(e);
        grid->addWidget(e, row, 1);
        return e;
    };
    password_entry = entry(tr("Password for all: "), tr("Password"), "password_entry", 0);
    password_entry->setEchoMode(QLineEdit::Password);
    password_problem_label = new QLabel(master);
    password_problem_label->setObjectName(QStringLiteral("password_problem_label"));
    password_problem_label->setTextFormat(Qt::PlainText);
    password_problem_label->setWordWrap(true);
    password_problem_label->hide();
    grid->addWidget(password_problem_label, 1, 1);

    QLabel* dhcp_caption = caption(tr("Get IP from DHCP: "), "dhcp_check", 2);
    dhcp_check = new QCheckBox(master);
    dhcp_caption->setBuddy(dhcp_check);
    dhcp_check->setObjectName(QStringLiteral("dhcp_check"));
    dhcp_check->setAccessibleName(tr("Get IP from DHCP for all"));
    grid->addWidget(dhcp_check, 2, 1, Qt::AlignLeft);
    first_entry = entry(tr("First address: "), tr("First address"), "first_entry", 3);
    mask_entry = entry(tr("Network mask: "), tr("Network mask"), "mask_entry", 4);
    gateway_entry = entry(tr("Default gateway (optional): "), tr("Default gateway, optional"),
                          "gateway_entry", 5);
    layout->addLayout(grid);
    layout->addSpacing(fontMetrics().height() / 2);

    left_out_label = new QLabel(master);
    left_out_label->setObjectName(QStringLiteral("left_out_label"));
    // Names come from the network: plain text, their hidden characters shown.
    left_out_label->setTextFormat(Qt::PlainText);
    left_out_label->setWordWrap(true);
    if (!_left_out.empty()) {
        // Each on a line of its own: the reasons are sentences.
        const int count = static_cast<int>(_left_out.size());
        // One has a text of its own because %n picks a plural form only from a loaded translation;
        // without one the line would read "1 selected devices". The other counted texts here are
        // split for the same reason.
        QStringList lines{count == 1
                              ? tr("1 selected device cannot join the batch:")
                              : tr("%n selected devices cannot join the batch:", nullptr, count)};
        for (const LeftOut& unit : _left_out)
            lines << tr("%1: %2").arg(shown_text_cut(unit.name, NAME_CHARACTERS),
                                      shown_text(unit.reason));
        left_out_label->setText(lines.join(QLatin1Char('\n')));
        left_out_label->setAccessibleName(left_out_label->text());
    } else {
        left_out_label->setAccessibleName(tr("Devices left out"));
        left_out_label->hide();
    }
    layout->addWidget(left_out_label);

    table = new QTableWidget(static_cast<int>(_plan.size()), 5, master);
    table->setObjectName(QStringLiteral("batch_table"));
    table->setAccessibleName(tr("Devices to change"));
    table->setHorizontalHeaderLabels(
        {tr("Name"), tr("UUID"), tr("Current address"), tr("New address"), tr("State")});
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab leaves the table, as it leaves the other controls; the arrows
    // move between its cells.
    table->setTabKeyNavigation(false);
    // With AnyKeyPressed, typing on a current cell starts an edit directly. The item flags decide
    // where that works, and _show_rows() grants them to new addresses alone.
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    table->setWordWrap(false);
    table->horizontalHeader()->setStretchLastSection(true);
    _filling = true;
    for (std::size_t i = 0; i < _plan.size(); ++i) {
        const int row = static_cast<int>(i);
        const PlannedChange& unit = _plan[i];
        const QString uuid = shown_text(QString::fromStdString(unit.uuid));
        auto* name = fixed_item(shown_text_cut(QString::fromStdString(unit.name), NAME_CHARACTERS));
        table->setItem(row, NAME_COLUMN, name);
        // The ellipsis counts as a character, so text is cut only above 13: a 36-character UUID
        // becomes the ellipsis and its last 12, while one of 13 stays whole because cutting would
        // save nothing.
        auto* uuid_item = fixed_item(uuid.size() > UUID_END_CHARACTERS + 1
                                         ? QChar(0x2026) + uuid.right(UUID_END_CHARACTERS)
                                         : uuid);
        uuid_item->setToolTip(uuid);
        table->setItem(row, UUID_COLUMN, uuid_item);
        table->setItem(row, CURRENT_COLUMN,
                       fixed_item(shown_text(QString::fromStdString(unit.current_address))));
        // Left with an item's default flags and no text; the first _show_rows() sets both.
        table->setItem(row, NEW_ADDRESS_COLUMN, new QTableWidgetItem);
        table->setItem(row, STATE_COLUMN, fixed_item(QString()));
    }
    _filling = false;
    // Puts the keyboard on the column that can be edited as soon as the table gets the focus.
    if (!_plan.empty()) table->setCurrentCell(0, NEW_ADDRESS_COLUMN);
    // One unit gets room for 3 rows and forty get room for 10. This is a minimum only: the stretch
    // given to the table below lets it grow with the window.
    const int shown_rows = std::clamp(static_cast<int>(_plan.size()), 3, ROWS_SHOWN);
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() +
                            shown_rows * table->verticalHeader()->defaultSectionSize() +
                            2 * table->frameWidth());
    table->setMinimumWidth(fontMetrics().averageCharWidth() * 110);
    layout->addWidget(table, 1);

    progress_bar = new QProgressBar(master);
    progress_bar->setObjectName(QStringLiteral("progress_bar"));
    progress_bar->setAccessibleName(tr("Devices done"));
    progress_bar->setFormat(tr("%v of %m done"));
    progress_bar->hide();
    layout->addWidget(progress_bar);
    status_label = new QLabel(master);
    status_label->setObjectName(QStringLiteral("status_label"));
    status_label->setTextFormat(Qt::PlainText);
    status_label->setWordWrap(true);
    layout->addWidget(status_label);

    // Both end buttons are made here but placed by showEvent(), in the row that holds the OK
    // button. Auto-default is off so that Return elsewhere in the dialog does not press them;
    // keyPressEvent() handles Return when one has the focus.
    retry_button = new QPushButton(tr("Try the failed again"), this);
    retry_button->setObjectName(QStringLiteral("retry_button"));
    retry_button->setAccessibleName(tr("Try the failed again"));
    retry_button->setAutoDefault(false);
    retry_button->hide();
    connect(retry_button, &QPushButton::clicked, this, &BatchDialog::_retry_failed);
    save_button = new QPushButton(tr("Save report…"), this);
    save_button->setObjectName(QStringLiteral("save_button"));
    save_button->setAccessibleName(tr("Save report"));
    save_button->setAutoDefault(false);
    save_button->hide();
    connect(save_button, &QPushButton::clicked, this, &BatchDialog::_save_clicked);

    // Where the network tells: the mask of this computer's subnet that holds
    // most of the units where they are now.
    std::size_t most = 0;
    // The comparison is strict, so of two subnets holding 3 units each the first one listed gives
    // the mask. If none holds a unit the field stays empty. Units without a current address count
    // for no subnet.
    for (const net::Subnet& subnet : _network.subnets) {
        const auto held =
            static_cast<std::size_t>(std::count_if(_plan.begin(), _plan.end(), [&](const auto& u) {
                return !u.current_address.empty() &&
                       net::reachable_from(u.current_address, {subnet});
            }));
        if (held > most) {
            most = held;
            mask_entry->setText(QString::fromStdString(mask_of(subnet.prefix)));
        }
    }

    // Connected after the mask has been filled in, so that the first check is the one call below.
    // The password goes to _update_controls() alone: it has no part in the address checks, and
    // typing it must not restart the probe.
    connect(password_entry, &QLineEdit::textChanged, this, &BatchDialog::_update_controls);
    for (QLineEdit* e : {first_entry, mask_entry, gateway_entry})
        connect(e, &QLineEdit::textChanged, this, &BatchDialog::_plan_changed);
    connect(dhcp_check, &QCheckBox::toggled, this, &BatchDialog::_plan_changed);
    connect(table, &QTableWidget::itemChanged, this, &BatchDialog::_cell_edited);
    _plan_changed();
    // Follows _plan_changed() so that the widths allow for the addresses and warnings just
    // written.
    table->resizeColumnsToContents();
    return password_entry;
}

// Return on a focused button presses that button instead of going to the base class. The OK button
// is left to the base class, and so is a focus on anything that is not a push button of this
// window.
void BatchDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (enter && focused != nullptr && focused != ok_button && focused->window() == this &&
        focused->isVisible() && focused->isEnabled()) {
        focused->click();
        return;
    }
    ModalDialog::keyPressEvent(event);
}

void BatchDialog::showEvent(QShowEvent* event) {
    // Done once, at the first showing that finds an OK button; a second pass would insert the
    // buttons again.
    if (!_arranged && ok_button) {
        _arranged = true;
        // The end's buttons in the frame's row, before Cancel (Close).
        for (int i = 0; i < layout()->count(); ++i) {
            // An item that holds a widget has no layout, and qobject_cast passes that null on, so
            // such items are skipped along with rows of another kind.
            auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(i)->layout());
            if (!row || row->indexOf(ok_button) < 0) continue;
            const int at =
                cancel_button ? row->indexOf(cancel_button) : row->indexOf(ok_button) + 1;
            // Both go in at the same index, so the second pushes the first to the right. With
            // Cancel at 2, Save lands at 2, then Retry takes 2, and the row ends Retry, Save,
            // Cancel.
            row->insertWidget(at, save_button);
            row->insertWidget(at, retry_button);
        }
        std::vector<QWidget*> order{password_entry, dhcp_check,   first_entry, mask_entry,
                                    gateway_entry,  table,        ok_button,   retry_button,
                                    save_button,    cancel_button};
        // The frame's buttons can be null; they are dropped first so that the chain links the
        // neighbours that exist.
        std::erase(order, nullptr);
        for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
        // The pass made from body() skips frame buttons that do not exist yet, so their text and
        // state are brought up to date before the dialog appears.
        _update_controls();
    }
    ModalDialog::showEvent(event);
}

// Empty outside planning, whatever _in_play says. A caller that needs the rows for the sending
// must take them before it changes _phase.
std::vector<std::size_t> BatchDialog::rows_in_play() const {
    std::vector<std::size_t> rows;
    if (_phase != Phase::planning) return rows;
    for (std::size_t i = 0; i < _in_play.size(); ++i)
        if (_in_play[i]) rows.push_back(i);
    return rows;
}

void BatchDialog::_fill() {
    AddressRule rule;
    rule.dhcp = dhcp_check->isChecked();
    rule.first = first_entry->text().trimmed().toStdString();
    rule.netmask = mask_entry->text().trimmed().toStdString();
    rule.gateway = gateway_entry->text().trimmed().toStdString();
    // By the rows' places in the whole batch, so that a retry keeps each
    // unit's address.
    std::vector<PlannedChange> filled = _plan;
    fill_plan(filled, rule);
    for (std::size_t i = 0; i < _plan.size(); ++i) {
        if (!_in_play[i]) continue;
        // Rows out of play keep the settings they were sent with; _listed_now() reads the
        // addresses of changed units from there.
        _plan[i].settings = filled[i].settings;
        // A typed address wins over the rule's. Under DHCP it is passed over but kept in _typed,
        // so it comes back when the box is unticked.
        if (!rule.dhcp && _typed[i]) _plan[i].settings.ip = *_typed[i];
    }
}

// Closes the gaps but keeps the order: entry k is the k-th row in play. _apply_problems() relies
// on this to match answers to rows.
std::vector<PlannedChange> BatchDialog::_checked_plan() const {
    std::vector<PlannedChange> plan;
    for (std::size_t i = 0; i < _plan.size(); ++i)
        if (_in_play[i]) plan.push_back(_plan[i]);
    return plan;
}

ListedAddresses BatchDialog::_listed_now() const {
    // The units changed already are at their new addresses now.
    ListedAddresses listed = _network.listed;
    // Makes a retry see addresses taken by the units that succeeded, so none is given out twice. A
    // changed unit on DHCP is skipped because its new address is not known here. A unit without a
    // name is listed under its address, so the warning still has something to show.
    for (std::size_t i = 0; i < _plan.size(); ++i) {
        if (_in_play[i] || !_results[i] || !succeeded(*_results[i])) continue;
        const PlannedChange& unit = _plan[i];
        if (unit.settings.dhcp) continue;
        listed[unit.settings.ip] = unit.name.empty() ? unit.settings.ip : unit.name;
    }
    return listed;
}

void BatchDialog::_plan_changed() {
    // The table test covers calls before body() has built it, and _filling covers texts written by
    // the dialog itself.
    if (_filling || !table || _phase != Phase::planning) return;
    _fill();
    // Makes the answer of a probe already under way out of date: _probed() compares the number it
    // was started with and drops it if they differ.
    ++_generation;
    // The quick checks at once; the probe once the typing pauses.
    _apply_problems(check_plan(_checked_plan(), _listed_now(), _network.subnets));
    // Without a probe there is nothing to wait for. With one, this stays false and keeps the OK
    // button disabled until an answer for this very plan arrives.
    _probe_done = !_network.probe;
    if (_network.probe) _probe_timer->start();
    _show_rows();
    _update_controls();
}

// Takes one answer per row in play, in row order. With rows 1 and 3 of four in play, answer 0 goes
// to row 1 and answer 1 to row 3. A row with no answer left is cleared, so no old warning stays on
// it.
void BatchDialog::_apply_problems(std::vector<ChangeProblems> problems) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < _plan.size(); ++i) {
        if (!_in_play[i]) continue;
        _problems[i] = next < problems.size() ? std::move(problems[next]) : ChangeProblems{};
        ++next;
    }
}

void BatchDialog::_probe_now() {
    if (_phase != Phase::planning) return;
    // The thread stays joinable until _probed() joins it, so one worker runs at a time; assigning
    // over a joinable std::thread would end the program. The request is remembered and served when
    // the running probe reports back.
    if (_worker.joinable()) {
        _probe_again = true;
        return;
    }
    _probe_again = false;
    // A unit that did not confirm may have taken its address all the same:
    // its answer there does not stop the retry that gives it that address
    // again. No host answered there before it was first sent.
    std::set<std::string> own;
    for (std::size_t row : rows_in_play()) {
        // Counts as the unit's own only if the last run sent it this same address. Once the user
        // gives it another one, a host answering there blocks it like any other.
        const MIPASSettings& settings = _plan[row].settings;
        if (_results[row] && !settings.dhcp && _results[row]->new_address == settings.ip)
            own.insert(settings.ip);
    }
    // Copied, since the wrapper below takes it over and _network.probe is needed again for the
    // next check.
    HostProbe probe = _network.probe;
    if (!own.empty())
        probe = [inner = std::move(probe), own](const std::vector<std::string>& addresses) {
            std::vector<std::string> found = inner(addresses);
            std::erase_if(found, [&](const std::string& a) { return own.count(a) > 0; });
            return found;
        };
    // The worker gets its own copies of the plan, the list and the subnets, because the dialog's
    // thread may change the members while it runs. It uses the dialog only as the receiver of the
    // queued call, which brings the answer to the dialog's thread, where widgets may be touched.
    _worker =
        std::thread([this, generation = _generation, plan = _checked_plan(), listed = _listed_now(),
                     subnets = _network.subnets, probe = std::move(probe)] {
            std::vector<ChangeProblems> problems = check_plan(plan, listed, subnets, probe);
            QMetaObject::invokeMethod(
                this,
                [this, generation, problems = std::move(problems)]() mutable {
                    _probed(generation, std::move(problems));
                },
                Qt::QueuedConnection);
        });
}

void BatchDialog::_probed(unsigned generation, std::vector<ChangeProblems> problems) {
    // Posting this call was the worker's last step, so the join hardly waits. It also clears the
    // way for the next probe, which tests joinable().
    if (_worker.joinable()) _worker.join();
    // Say probe 5 is running when an edit makes the plan number 6: answer 5 is dropped here and
    // _probe_done stays false. If the timer fired meanwhile, the probe for 6 starts below;
    // otherwise it starts when the timer fires.
    if (generation == _generation && _phase == Phase::planning) {
        _apply_problems(std::move(problems));
        _probe_done = true;
        _show_rows();
        _update_controls();
    }
    if (_probe_again) _probe_now();
}

void BatchDialog::_cell_edited(QTableWidgetItem* item) {
    if (_filling || item->column() != NEW_ADDRESS_COLUMN || _phase != Phase::planning) return;
    const auto row = static_cast<std::size_t>(item->row());
    // Under DHCP the cell shows a word, not an address, and must not be stored as one.
    if (row >= _plan.size() || !_in_play[row] || dhcp_check->isChecked()) return;
    // An emptied cell takes the rule's address again.
    const std::string typed = item->text().trimmed().toStdString();
    _typed[row] = typed.empty() ? std::nullopt : std::optional<std::string>(typed);
    // Checks the whole plan again, not just this row, since the new address may clash with another
    // unit's, and writes the trimmed text back into the cell.
    _plan_changed();
}

void BatchDialog::_show_rows() {
    // setText() and setFlags() emit itemChanged; without this flag _cell_edited() would take the
    // rule's addresses for typed ones and they would stop following the rule.
    _filling = true;
    const bool planning = _phase == Phase::planning;
    for (std::size_t i = 0; i < _plan.size(); ++i) {
        const int row = static_cast<int>(i);
        const MIPASSettings& settings = _plan[i].settings;
        QTableWidgetItem* address = table->item(row, NEW_ADDRESS_COLUMN);
        address->setText(settings.dhcp ? tr("DHCP") : QString::fromStdString(settings.ip));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (planning && _in_play[i] && !settings.dhcp) flags |= Qt::ItemIsEditable;
        address->setFlags(flags);
        QTableWidgetItem* state = table->item(row, STATE_COLUMN);
        QString text;
        QString tip;
        // A state hides the problems, which is why _retry_failed() resets it for the units it
        // brings back. Units already changed keep theirs and go on showing it during the retry.
        if (_states[i]) {
            switch (*_states[i]) {
                case ChangeState::waiting:
                    text = tr("waiting");
                    break;
                case ChangeState::sent:
                    text = tr("sent");
                    break;
                case ChangeState::confirmed:
                    text = tr("confirmed");
                    break;
                case ChangeState::found_at_new_address:
                    text = tr("found at the new address");
                    break;
                case ChangeState::not_confirmed:
                    text = tr("not confirmed");
                    break;
                case ChangeState::cancelled:
                    text = tr("cancelled");
                    break;
            }
        } else if (planning && _in_play[i]) {
            const ChangeProblems& problems = _problems[i];
            QStringList reasons;
            QStringList tips;
            // Settings problems alone have a longer text for the tooltip. The reasons below are
            // complete in the cell and are joined there, as in "given to another unit too; a host
            // answers there".
            for (SettingsProblem problem : problems.settings) {
                reasons << short_warning(problem);
                tips << full_warning(problem);
            }
            if (problems.duplicate) reasons << tr("given to another unit too");
            if (problems.listed_as)
                reasons << tr("already used by %1")
                               .arg(shown_text_cut(QString::fromStdString(*problems.listed_as),
                                                   NAME_CHARACTERS));
            if (problems.host_answers) reasons << tr("a host answers there");
            text = reasons.join(QStringLiteral("; "));
            tip = tips.join(QStringLiteral("\n\n"));
        }
        state->setText(text);
        state->setToolTip(tip);
    }
    _filling = false;
}

std::optional<QString> BatchDialog::_password_problem() const {
    // Checked once for the batch, by the single change's rules.
    const std::string password = password_entry->text().toStdString();
    // One problem is shown at a time, control characters before length. A password of exactly
    // MAX_PASSWORD_CHARACTERS passes, and the limit is held against count_characters(), not
    // against the number of UTF-8 bytes.
    if (has_control_character(password))
        return short_warning(SettingsProblem::password_control_character);
    if (count_characters(password) > MAX_PASSWORD_CHARACTERS)
        return short_warning(SettingsProblem::password_too_long);
    return std::nullopt;
}

// Derives the controls and the status line afresh from _phase, _problems, _results and
// _cancelling, so it can be called after a change to any of them and in any number.
void BatchDialog::_update_controls() {
    if (!table) return;
    const bool planning = _phase == Phase::planning;
    const bool ended = _phase == Phase::ended;
    const std::vector<std::size_t> rows = rows_in_play();
    const auto blocked = std::count_if(rows.begin(), rows.end(),
                                       [&](std::size_t row) { return _problems[row].any(); });
    const std::optional<QString> password_problem = _password_problem();
    password_problem_label->setText(password_problem.value_or(QString()));
    password_problem_label->setAccessibleName(password_problem.value_or(tr("Password problem")));
    password_problem_label->setVisible(password_problem.has_value());

    for (QWidget* w : std::initializer_list<QWidget*>{password_entry, dhcp_check})
        w->setEnabled(planning);
    for (QLineEdit* e : {first_entry, mask_entry, gateway_entry})
        e->setEnabled(planning && !dhcp_check->isChecked());

    // While running, what was sent.
    const int count = static_cast<int>(running() ? _sent_rows.size() : rows.size());
    if (ok_button) {
        ok_button->setVisible(!ended);
        ok_button->setText(count == 1 ? tr("Change 1 device")
                                      : tr("Change %n devices", nullptr, count));
        // validate() relies on this one condition for all the checks: something to send, no
        // blocked row, an answered probe and an acceptable password.
        ok_button->setEnabled(planning && count > 0 && blocked == 0 && _probe_done &&
                              !password_problem);
    }
    // Counted over all results, not just the last run's. So during the planning of a retry the
    // earlier report can still be saved and the frame's button still reads "Close".
    bool failed = false;
    bool any_result = false;
    for (const auto& result : _results) {
        if (!result) continue;
        any_result = true;
        failed = failed || !succeeded(*result);
    }
    retry_button->setVisible(ended && failed);
    save_button->setVisible(any_result && !running());
    if (cancel_button) {
        cancel_button->setText(any_result && !running() ? tr("Close") : tr("Cancel"));
        // Disabled from the first request to stop until finished() clears _cancelling, which keeps
        // the user from asking twice.
        cancel_button->setEnabled(!_cancelling);
    }

    QString status;
    if (running())
        status = _cancelling ? tr("Stopping the changes not confirmed yet…")
                 : _sent_rows.size() == 1
                     ? tr("Changing 1 device…")
                     : tr("Changing %n devices…", nullptr, static_cast<int>(_sent_rows.size()));
    else if (ended)
        status = summary();
    else if (blocked == 1)
        status = tr("1 device cannot take its new settings; its row says why.");
    else if (blocked > 1)
        status = tr("%n devices cannot take their new settings; their rows say why.", nullptr,
                    static_cast<int>(blocked));
    else if (!_probe_done)
        status = tr("Looking for hosts at the new addresses…");
    status_label->setText(status);
    status_label->setAccessibleName(status.isEmpty() ? tr("Status") : status);
}

// A cell's editor is a child of the table, so focus inside the table but not on it is taken for an
// edit in progress.
QWidget* BatchDialog::_editor_focused() const {
    QWidget* focused = QApplication::focusWidget();
    return focused && focused != table && table->isAncestorOf(focused) ? focused : nullptr;
}

// Returns false on every path, so whether the sending began is told by _phase and not by the
// result.
bool BatchDialog::validate() {
    // Whatever stops the sending leaves the focus where it was.
    focus_after_failure(QApplication::focusWidget());
    if (_phase != Phase::planning) return false;
    // Return in a cell being edited ends the edit; it sends nothing.
    if (QWidget* editor = _editor_focused()) {
        focus_after_failure(editor);
        return false;
    }
    if (!ok_button || !ok_button->isEnabled()) return false;
    // Taken while still planning, as rows_in_play() gives nothing once the phase changes.
    const std::vector<std::size_t> rows = rows_in_play();
    const std::vector<PlannedChange> plan = _checked_plan();
    // Addresses this computer cannot reach afterwards: asked once, Cancel first.
    const std::vector<std::string> far = unreachable_addresses(plan, _network.subnets);
    if (!far.empty()) {
        QString text;
        if (far.size() == 1) {
            text = QString::fromStdString(texts::unreachable_warning(far.front(), translated));
        } else {
            QStringList named;
            for (std::size_t i = 0; i < far.size() && i < ADDRESSES_NAMED; ++i)
                named << QString::fromStdString(far[i]);
            // With eleven such addresses the question names the first eight and ends the list with
            // an ellipsis, while its count still says eleven.
            if (far.size() > ADDRESSES_NAMED) named << QString(QChar(0x2026));
            text = tr("%n devices will not be reachable from this computer afterwards: %1 are on "
                      "none of its networks.\n\nSend the settings anyway?",
                      nullptr, static_cast<int>(far.size()))
                       .arg(named.join(QStringLiteral(", ")));
        }
        if (!ask || !ask(QString::fromStdString(texts::unreachable_title(translated)), text))
            return false;
    }
    // Built in full before any member changes, so that a unit refused halfway leaves the dialog in
    // planning with nothing sent.
    std::vector<ChangeTarget> targets;
    for (std::size_t row : rows) {
        const PlannedChange& unit = _plan[row];
        MIPASSettings typed = unit.settings;
        // The password goes into this copy and not into _plan, which stays without it.
        typed.password = password_entry->text().toStdString();
        auto checked = validate_settings(typed);
        // The checks above passed: this holds for what they let through.
        if (!std::holds_alternative<MIPASSettings>(checked)) return false;
        ChangeTarget target;
        target.uuid = unit.uuid;
        target.settings = std::get<MIPASSettings>(std::move(checked));
        if (!unit.current_address.empty()) target.current_address = unit.current_address;
        target.current_location = unit.current_location;
        targets.push_back(std::move(target));
    }
    _probe_timer->stop();
    _phase = Phase::running;
    _cancelling = false;
    // From here on target k means _sent_rows[k]. In a retry of rows 1 and 3, a report on target 1
    // concerns row 3.
    _sent_rows = rows;
    _ended.assign(rows.size(), false);
    _end_times.assign(rows.size(), std::string());
    for (std::size_t row : rows) _states[row] = ChangeState::waiting;
    progress_bar->setRange(0, static_cast<int>(rows.size()));
    progress_bar->setValue(0);
    progress_bar->show();
    _show_rows();
    _update_controls();
    focus_after_failure(cancel_button);
    // Comes after the phase and the per-target lists are set, because start may report back before
    // it returns, and set_state() and finished() ignore calls made outside a run.
    if (start) start(std::move(targets));
    // A start that ended at once leaves the end's buttons.
    if (_phase == Phase::ended)
        focus_after_failure(retry_button->isVisible() ? static_cast<QWidget*>(retry_button)
                                                      : cancel_button);
    // The dialog stays open to follow the change.
    return false;
}

// The target is the unit's place in the list given to start, not its row. Calls outside a run or
// beyond that list are ignored.
void BatchDialog::set_state(std::size_t target, ChangeState state) {
    if (_phase != Phase::running || target >= _sent_rows.size()) return;
    const std::size_t row = _sent_rows[target];
    _states[row] = state;
    // Counts a unit once. If a second end state follows, the row shows the new one, but the bar
    // does not move again and the first end time stays in the report.
    if (ends_change(state) && !_ended[target]) {
        _ended[target] = true;
        _end_times[target] = report_time_now();
        progress_bar->setValue(progress_bar->value() + 1);
    }
    _show_rows();
}

// Expects the outcomes in the order of the targets and writes the final word on each unit sent,
// replacing whatever set_state() showed. A second call does nothing, as the phase has moved on.
void BatchDialog::finished(const std::vector<ChangeOutcome>& outcomes) {
    if (_phase != Phase::running) return;
    const std::string now = report_time_now();
    for (std::size_t target = 0; target < _sent_rows.size(); ++target) {
        const std::size_t row = _sent_rows[target];
        // Stands for a target with no outcome, so a list that is too short leaves a unit open to a
        // retry and not without a result.
        ChangeState state = ChangeState::not_confirmed;
        if (target < outcomes.size()) {
            const ChangeOutcome& outcome = outcomes[target];
            // The order decides when several hold: a unit found at its new address counts as
            // changed even if its state says cancelled.
            state = outcome.found_at_new_address              ? ChangeState::found_at_new_address
                    : outcome.confirmed                       ? ChangeState::confirmed
                    : outcome.state == ChangeState::cancelled ? ChangeState::cancelled
                                                              : ChangeState::not_confirmed;
        }
        _states[row] = state;
        const PlannedChange& unit = _plan[row];
        const MIPASSettings& s = unit.settings;
        ChangeReportEntry entry;
        // Uses the moment set_state() first saw the unit end, or the time of this call if no end
        // was reported for it.
        entry.time = _end_times[target].empty() ? now : _end_times[target];
        entry.uuid = unit.uuid;
        entry.name = unit.name;
        entry.old_address = unit.current_address;
        entry.new_address = s.dhcp ? "dhcp" : s.ip;
        entry.netmask = s.dhcp ? std::string() : s.netmask;
        // NO_GATEWAY is how the settings say that there is none; the report leaves the field
        // blank, as it does for DHCP.
        entry.gateway = s.dhcp || s.gateway == NO_GATEWAY ? std::string() : s.gateway;
        entry.result = change_result_text(state);
        // Replaces the entry of an earlier run, so after a retry the report still has one entry
        // per unit, with its latest result.
        _results[row] = std::move(entry);
        _in_play[row] = false;
    }
    // Units whose end was not reported through set_state() have not moved the bar, so it is filled
    // here.
    progress_bar->setValue(progress_bar->maximum());
    _phase = Phase::ended;
    _cancelling = false;
    _show_rows();
    _update_controls();
    // Needs _update_controls() to have run first, since that decides whether the retry button is
    // visible.
    QWidget* next = retry_button->isVisible() ? static_cast<QWidget*>(retry_button) : cancel_button;
    if (next && isVisible()) next->setFocus(Qt::OtherFocusReason);
}

// Covers the whole batch, not the last run. If 3 of 5 units changed and a retry changes one of the
// other two, it says 4 of 5 changed and 1 did not confirm.
QString BatchDialog::summary() const {
    if (_phase != Phase::ended) return {};
    int total = 0, changed = 0, unconfirmed = 0, cancelled = 0;
    for (const auto& result : _results) {
        if (!result) continue;
        ++total;
        if (succeeded(*result))
            ++changed;
        else if (result->result == "cancelled")
            ++cancelled;
        else
            ++unconfirmed;
    }
    if (changed == total)
        return total == 1 ? tr("The device changed.")
                          : tr("All %n devices changed.", nullptr, total);
    QString line = tr("%1 of %2 changed").arg(changed).arg(total);
    if (unconfirmed > 0)
        line += QStringLiteral("; ") + tr("%n did not confirm: a wrong password or a unit out of "
                                          "reach are the likely causes",
                                          nullptr, unconfirmed);
    if (cancelled > 0) line += QStringLiteral("; ") + tr("%n cancelled", nullptr, cancelled);
    return line + QLatin1Char('.');
}

void BatchDialog::_retry_failed() {
    if (_phase != Phase::ended) return;
    // The plan stays; only the units that did not change go back into it.
    for (std::size_t i = 0; i < _plan.size(); ++i) {
        // Cancelled units come back too, since anything but a success counts as failed. Their old
        // results are kept, which lets _probe_now() recognise addresses they may already have
        // taken.
        _in_play[i] = _results[i] && !succeeded(*_results[i]);
        if (_in_play[i]) _states[i].reset();
    }
    // Must precede _plan_changed(), which returns at once outside planning.
    _phase = Phase::planning;
    progress_bar->hide();
    _plan_changed();
    // A wrong password is the likely cause: typing replaces it.
    password_entry->selectAll();
    password_entry->setFocus(Qt::OtherFocusReason);
}

void BatchDialog::reject() {
    if (running()) {
        // What has been sent is stopped, not forgotten: the end comes with finished().
        if (!_cancelling) {
            // Set and shown before the callback, because cancel may lead straight to finished(),
            // which clears the flag; set afterwards, it would stay on and keep the button
            // disabled.
            _cancelling = true;
            _update_controls();
            if (cancel) cancel();
        }
        return;
    }
    ModalDialog::reject();
}

// The entries follow the order of the plan, not the order in which the units ended. Units without
// a result are left out.
std::vector<ChangeReportEntry> BatchDialog::report() const {
    std::vector<ChangeReportEntry> entries;
    for (const auto& result : _results)
        if (result) entries.push_back(*result);
    return entries;
}

bool BatchDialog::save_report(const QString& path) {
    // The path's ending alone picks the format: .json in any case gives JSON, and everything else
    // gives CSV.
    const bool json = path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    const std::vector<ChangeReportEntry> entries = report();
    const std::string text = json ? change_report_json(entries) : change_report_csv(entries);
    // Written whole or not at all: a file that was there stays as it was.
    QSaveFile file(path);
    // The steps stop at the first failure, so a short write is not committed. QSaveFile writes to
    // a temporary file and puts it in place of the old one on commit().
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(text.data(), static_cast<qint64>(text.size())) ==
                             static_cast<qint64>(text.size()) &&
                         file.commit();
    if (!written)
        show_message_box(this, QMessageBox::Warning, tr("Save report"),
                         tr("The report could not be written to %1:\n%2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    return written;
}

void BatchDialog::_save_clicked() {
    if (!ask_report_path) return;
    const QString path = ask_report_path();
    // An empty path means that the user cancelled. A failed save is reported by save_report()
    // itself, so its result is not needed here.
    if (!path.isEmpty()) save_report(path);
}

QString BatchDialog::_ask_report_path() {
    QFileDialog dialog(this, tr("Save report"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({tr("CSV files (*.csv)"), tr("JSON files (*.json)")});
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the system names no documents folder or names one that
    // does not exist.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    dialog.setDirectory(folder);
    dialog.selectFile(
        QStringLiteral("settings-report-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm"))));
    // A name typed without an extension takes that of the chosen type; one
    // with the other type's extension takes the chosen one.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // Keeps the suffix in step with the chosen type, which matters because save_report() goes by
    // the file's ending and does not see the filter.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const bool json = filter.contains(QStringLiteral("*.json"));
        const QString suffix = json ? QStringLiteral("json") : QStringLiteral("csv");
        dialog.setDefaultSuffix(suffix);
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return;
        // Only the other type's ending is swapped: on choosing JSON, "site.a.csv" becomes
        // "site.a.json", as completeBaseName() keeps the inner dot, while "site.old" is left
        // alone.
        const QFileInfo file(chosen.constFirst());
        if (file.suffix().compare(json ? QStringLiteral("csv") : QStringLiteral("json"),
                                  Qt::CaseInsensitive) == 0)
            dialog.selectFile(file.completeBaseName() + QLatin1Char('.') + suffix);
    });
    dialog.setWindowFlags(dialog.windowFlags() &
                          ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    activateWindow();
    if (!chosen) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace sondrik
