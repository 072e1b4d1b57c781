#include "main/sondrik2.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <string>

#include "dialogs/links.h"
#include "dialogs/mipas_dialog.h"
#include "dialogs/modal_dialog.h"
#include "dialogs/prop_dialog.h"
#include "mipas/texts.h"
#include "net/neighbours.h"
#include "net/notify_socket.h"
#include "net/port_holder.h"
#include "net/ssdp_protocol.h"
#include "ui/app_style.h"
#include "ui/cursor.h"
#include "version.h"

namespace sondrik {
namespace {

// Outer padding around the Search button and the device area.
constexpr int CHILD_PADDING = 5;

const QString GEOMETRY_KEY = QStringLiteral("window/geometry");
const QString COLUMNS_KEY = QStringLiteral("table/columns");
const QString KEEP_LISTENING_KEY = QStringLiteral("table/keep_listening");
const QString WIDTHS_KEY = QStringLiteral("table/widths");
const QString LEFT_OUT_ADAPTERS_KEY = QStringLiteral("search/left_out_adapters");
constexpr QSize DEFAULT_SIZE(580, 400);
constexpr QSize MINIMUM_SIZE(500, 200);
// The status line follows a burst of rows as often as the table is
// repainted for it.
constexpr qint64 STATUS_INTERVAL_MS = 50;

// "12 SSDP devices, 3 legacy devices."
QString device_counts(int ssdp, int legacy) {
    const QString ssdp_count =
        ssdp == 1 ? Sondrik2::tr("1 SSDP device") : Sondrik2::tr("%1 SSDP devices").arg(ssdp);
    const QString legacy_count = legacy == 1 ? Sondrik2::tr("1 legacy device")
                                             : Sondrik2::tr("%1 legacy devices").arg(legacy);
    return Sondrik2::tr("%1, %2.").arg(ssdp_count, legacy_count);
}

// Why an address was not searched, in the window's words.
QString skip_reason(const AddressReport& entry) {
    const QString error = QString::fromStdString(entry.error.message());
    switch (entry.skipped) {
        case SkipReason::none:
            break;
        case SkipReason::loopback:
            return Sondrik2::tr("loopback address");
        case SkipReason::not_chosen:
            return Sondrik2::tr("not chosen");
        case SkipReason::cannot_bind:
            return Sondrik2::tr("cannot bind: %1").arg(error);
        case SkipReason::cannot_send:
            return Sondrik2::tr("cannot send: %1").arg(error);
    }
    return {};
}

// The computer's adapters a search can cover: those with an address other
// than loopback, in the system's order.
std::vector<net::Adapter> searchable_adapters() {
    std::vector<net::Adapter> found;
    for (net::Adapter& adapter : net::list_adapters())
        if (std::any_of(adapter.addresses.begin(), adapter.addresses.end(), net::is_usable_address))
            found.push_back(std::move(adapter));
    return found;
}

}  // namespace

QString Sondrik2::window_title() {
    return QStringLiteral("Sondrik ") + QString::fromStdString(Version::full());
}

Sondrik2::Sondrik2() {
    if (dynamic_cast<AppStyle*>(QApplication::style()) == nullptr)
        QApplication::setStyle(new AppStyle);

    // A main window, so that assistive technology sees a frame named by its title.
    auto* window = new QMainWindow;
    root = window;
    root->setObjectName(QStringLiteral("main_window"));
    root->setWindowTitle(window_title());
    root->resize(DEFAULT_SIZE);
    root->setMinimumSize(MINIMUM_SIZE);
    // Tooltips also while another program's window is active.
    root->setAttribute(Qt::WA_AlwaysShowToolTips);
    root->installEventFilter(this);

    pointer_cursor = pointer_cursor_shape();

    QPixmap icon(QStringLiteral(":/images/appicon.png"));
    if (!icon.isNull()) root->setWindowIcon(QIcon(icon));

    auto* main_frame = new QFrame(root);
    main_frame->setObjectName(QStringLiteral("main_frame"));
    window->setCentralWidget(main_frame);
    auto* layout = new QGridLayout(main_frame);
    layout->setContentsMargins(8 + CHILD_PADDING, 3 + CHILD_PADDING, 8 + CHILD_PADDING,
                               8 + CHILD_PADDING);
    layout->setSpacing(2 * CHILD_PADDING);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 1);

    button = new QPushButton(tr("Search"), main_frame);
    button->setObjectName(QStringLiteral("search_button"));
    button->setCursor(pointer_cursor);
    connect(button, &QPushButton::clicked, this, &Sondrik2::start_thread_search);
    layout->addWidget(button, 0, 0, Qt::AlignTop);

    // F5 and Ctrl+R press Search wherever the focus is in the window.
    auto* search_action = new QAction(tr("Search"), root);
    search_action->setObjectName(QStringLiteral("search_action"));
    search_action->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    connect(search_action, &QAction::triggered, this, [this] {
        if (button->isEnabled()) start_thread_search();
    });
    root->addAction(search_action);

    main_table = new SondrikTable(
        layout, 0, 1, 300, _devices, _ui,
        [this](RowTag tag, const QString& link) { open_link(tag, link); },
        [this](const QString& name, const std::string& uuid, const QString& link,
               const std::string& address) { change_ip_click(name, uuid, link, address); },
        [this](const Properties& properties, const QString& link) { view_prop(properties, link); });
    // The adapter column: where the device's answer came to in the search
    // that listed it, or where the routes lead for one heard only by NOTIFY.
    main_table->model->set_adapter_of([this](const ListedDevice& device) {
        const FoundDevice found = last_search().device(device);
        QStringList parts;
        for (const std::string* part : {&found.adapter, &found.adapter_address})
            if (!part->empty()) parts << QString::fromStdString(*part);
        return parts.join(QLatin1Char(' '));
    });
    main_table->fill_adapters_menu = [this](QMenu* menu) { _fill_adapters_menu(menu); };
    restore_columns();
    main_table->set_column_widths(QSettings().value(WIDTHS_KEY).toMap());
    connect(main_table, &SondrikTable::widths_changed, this,
            [this] { QSettings().setValue(WIDTHS_KEY, main_table->column_widths()); });
    connect(main_table, &SondrikTable::columns_changed, this, [this] {
        QSettings().setValue(COLUMNS_KEY, main_table->shown_columns());
        _make_room_for_columns();
    });

    export_action = new QAction(tr("Export list…"), root);
    export_action->setObjectName(QStringLiteral("export_action"));
    export_action->setShortcut(QKeySequence::Save);
    connect(export_action, &QAction::triggered, this, &Sondrik2::export_list);
    root->addAction(export_action);
    main_table->export_action = export_action;
    ask_export_path = [this] { return _ask_export_path(); };

    // The counts follow the rows as they come, not only the search's end.
    connect(main_table->model, &QAbstractItemModel::rowsInserted, this,
            &Sondrik2::_schedule_status);
    connect(main_table->model, &QAbstractItemModel::modelReset, this, &Sondrik2::_schedule_status);
    connect(main_table->model, &QAbstractItemModel::dataChanged, this, &Sondrik2::_schedule_status);
    connect(main_table->model, &QAbstractItemModel::rowsRemoved, this, &Sondrik2::_schedule_status);
    connect(main_table->model, &SondrikTableModel::list_full, this, &Sondrik2::_schedule_status);
    status_line = new QLabel(main_frame);
    status_line->setObjectName(QStringLiteral("status_line"));
    // Process names come from outside the program.
    status_line->setTextFormat(Qt::PlainText);
    status_line->setWordWrap(true);
    _status_refresh = new QTimer(this);
    _status_refresh->setInterval(1000);
    connect(_status_refresh, &QTimer::timeout, this, &Sondrik2::_show_status);
    layout->addWidget(status_line, 2, 0);

    // Search and settings changes work without the port, with answers as
    // their only confirmation.
    _notify_reader = std::make_unique<NotifyReader>(_bind_notify_socket() ? &sock_notify : nullptr);
    _notify_reader->start(_workers);
    _exchange = std::make_unique<MipasExchange>(*_notify_reader, *this);
    _live = std::make_unique<LiveList>(_devices, _notify_reader.get(), _workers);
    keep_listening_action = new QAction(tr("Keep listening between searches"), root);
    keep_listening_action->setObjectName(QStringLiteral("keep_listening_action"));
    keep_listening_action->setCheckable(true);
    keep_listening_action->setChecked(QSettings().value(KEEP_LISTENING_KEY, true).toBool());
    main_table->keep_listening_action = keep_listening_action;
    connect(keep_listening_action, &QAction::toggled, this, [this](bool on) {
        QSettings().setValue(KEEP_LISTENING_KEY, on);
        _live->set_following(on && _searched);
        _show_status();
    });
    _controller = std::make_unique<Controller>(
        _ui, _workers, [this](Activity activity) { _show_activity(activity); });
    _controller->set_search_ended([this] {
        _live->set_search_running(false);
        _last_search = tr("Last search ended at %1.")
                           .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        _show_status();
    });
    _show_status();
    restore_geometry();
}

Sondrik2::~Sondrik2() {
    shutdown();
    delete root;
}

bool Sondrik2::_bind_notify_socket() {
    const auto failure = net::bind_notify_socket(sock_notify);
    if (!failure) return true;
    const std::string& holders = failure->holders;
    std::fprintf(stderr,
                 "Can't bind UDP port %d: %s%s; announcements from devices cannot be heard\n",
                 ssdp::MULTICAST_SSDP_PORT, failure->error.message().c_str(),
                 holders.empty() ? "" : ("; held by " + holders).c_str());
    std::fflush(stderr);
    _port_problem =
        holders.empty()
            ? tr("UDP port %1 cannot be used (%2): announcements from devices cannot be heard.")
                  .arg(ssdp::MULTICAST_SSDP_PORT)
                  .arg(QString::fromLocal8Bit(failure->error.message()))
            : tr("UDP port %1 is held by %2: announcements from devices cannot be heard.")
                  .arg(ssdp::MULTICAST_SSDP_PORT)
                  .arg(QString::fromStdString(holders));
    return false;
}

void Sondrik2::start_thread_search() {
    // A press while a search runs does nothing (the button is disabled then,
    // but a queued click or a shortcut may still come).
    if (_controller->activity() == Activity::searching) return;
    // A focused row button goes with its row: the focus stays in the table
    // rather than move on to the Search button.
    QWidget* focus = root->focusWidget();
    const bool focus_in_rows = focus != nullptr && main_table->frame->isAncestorOf(focus);
    _searched = true;
    _search_started = std::chrono::steady_clock::now();
    if (focus_in_rows) main_table->frame->setFocus(Qt::OtherFocusReason);
    // The earlier search's descriptions still loading are no longer
    // wanted: they stop at once, and their counts with them.
    if (_run) _run->stop();
    _loading = 0;
    // The job is the network's part: every address searched and the legacy
    // search ended. Then Search is pressable again while the descriptions
    // still loading go on, counted in the status line, their rows coming as
    // they are fetched. The list takes rows of this run alone.
    SearchRun::Observer* observer = this;
    auto run =
        std::make_shared<SearchRun>(_devices, _notify_reader.get(), _workers, net::list_adapters(),
                                    SearchRun::Options{.chosen = chosen_adapters()}, observer);
    // The list empties at once, on the press.
    run->prepare();
    // From the first search on the list follows the devices, if the user
    // wants it to; the search's own admissions list what it hears.
    _live->set_search_running(true);
    _live->set_following(keep_listening_action->isChecked());
    if (_controller->start_search([run] { run->run_searches(); })) _run = std::move(run);
}

void Sondrik2::bring_to_front() {
    if (root->isMinimized()) root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
    root->show();
    root->raise();
    root->activateWindow();
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
    }
}

void Sondrik2::save_geometry() const {
    QSettings().setValue(GEOMETRY_KEY, root->saveGeometry());
}

void Sondrik2::restore_geometry() {
    // Qt moves a place that lies off the screens present onto one of them.
    const QByteArray saved = QSettings().value(GEOMETRY_KEY).toByteArray();
    if (saved.isEmpty() || !root->restoreGeometry(saved)) root->resize(DEFAULT_SIZE);
}

void Sondrik2::restore_columns() {
    main_table->set_shown_columns(QSettings().value(COLUMNS_KEY).toStringList());
    _make_room_for_columns();
}

void Sondrik2::_make_room_for_columns() {
    // The window grows to keep the name and link columns at their minimum
    // beside the optional columns shown; setting the minimum widens it.
    int width = MINIMUM_SIZE.width();
    if (!main_table->shown_columns().isEmpty()) {
        const QMargins margins =
            static_cast<QMainWindow*>(root)->centralWidget()->contentsMargins() +
            main_table->frame->parentWidget()->layout()->contentsMargins();
        width =
            std::max(width, main_table->frame->minimumWidth() + margins.left() + margins.right());
    }
    root->setMinimumWidth(width);
}

bool Sondrik2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == root && event->type() == QEvent::Close) save_geometry();
    return QObject::eventFilter(watched, event);
}

QString Sondrik2::_nothing_searched() const {
    // The same facts the command line gives: each address and why it was
    // not searched.
    QStringList reasons;
    for (const AdapterReport& adapter : last_search().adapters())
        for (const AddressReport& address : adapter.addresses) {
            if (address.searched) return {};
            reasons << tr("%1 %2 (%3)")
                           .arg(QString::fromStdString(adapter.name),
                                QString::fromStdString(address.address), skip_reason(address));
        }
    if (reasons.isEmpty()) reasons << tr("this computer has no IPv4 address");
    return tr("No network adapter could be searched: %1.").arg(reasons.join(QStringLiteral("; ")));
}

void Sondrik2::_show_status() {
    QStringList parts;
    if (!_port_problem.isEmpty()) {
        parts << _port_problem;
        if (keep_listening_action->isChecked())
            parts << tr("The list is not kept up to date between searches.");
    }
    if (!_searched) parts << tr("Press Search or F5 to find the devices on your networks.");
    if (const QString left_out = _left_out_note(); !left_out.isEmpty()) parts << left_out;
    for (const QString& name : std::as_const(_changing))
        parts << tr("Changing the settings of %1\u2026").arg(name);
    if (_searched) {
        // An empty list says why when nothing could be searched.
        if (_controller->activity() != Activity::searching)
            if (const QString nothing = _nothing_searched(); !nothing.isEmpty()) parts << nothing;
        parts << device_counts(main_table->model->ssdp_device_count(),
                               main_table->model->legacy_device_count());
        if (!main_table->model->filter().isEmpty()) {
            const int shown =
                main_table->model->ssdp_row_count() + main_table->model->legacy_row_count();
            const int all =
                main_table->model->ssdp_device_count() + main_table->model->legacy_device_count();
            parts << tr("%1 of %2 shown.").arg(shown).arg(all);
        }
        const auto [addresses, sharing] = main_table->model->shared_addresses();
        if (addresses > 0)
            parts << (addresses == 1
                          ? tr("1 address answered by %1 devices.").arg(sharing)
                          : tr("%1 addresses answered by %2 devices.").arg(addresses).arg(sharing));
        if (const int gone = main_table->model->gone_count(); gone > 0)
            parts << (gone == 1 ? tr("1 device gone.") : tr("%1 devices gone.").arg(gone));
        if (main_table->model->full())
            parts << tr("The list is full: %1 devices are listed, and further devices are not.")
                         .arg(QLocale().toString(static_cast<qulonglong>(DeviceList::MAX_DEVICES)));
    }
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
    if (!_last_search.isEmpty()) parts << _last_search;
    status_line->setText(parts.join(QLatin1Char(' ')));
    _status_shown.start();
}

QStringList Sondrik2::_left_out_adapters() const {
    return QSettings().value(LEFT_OUT_ADAPTERS_KEY).toStringList();
}

std::vector<std::string> Sondrik2::chosen_adapters() const {
    const QStringList left_out = _left_out_adapters();
    if (left_out.isEmpty()) return {};
    std::vector<std::string> chosen;
    bool any_left_out = false;
    for (const net::Adapter& adapter : searchable_adapters()) {
        if (left_out.contains(QString::fromStdString(adapter.name)))
            any_left_out = true;
        else
            chosen.push_back(adapter.name);
    }
    // Adapters left out that are gone, or every adapter there is left out
    // (the ones chosen have gone): all are searched.
    if (!any_left_out || chosen.empty()) return {};
    return chosen;
}

void Sondrik2::_fill_adapters_menu(QMenu* menu) {
    const std::vector<net::Adapter> adapters = searchable_adapters();
    const std::vector<std::string> chosen = chosen_adapters();
    auto is_chosen = [&](const std::string& name) {
        return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
    };
    for (const net::Adapter& adapter : adapters) {
        QStringList addresses;
        for (const std::string& address : adapter.addresses)
            if (net::is_usable_address(address)) addresses << QString::fromStdString(address);
        const QString name = QString::fromStdString(adapter.name);
        // Adapter names come from the system: an ampersand in one is shown,
        // not taken for a shortcut.
        QString text = tr("%1 (%2)").arg(name, addresses.join(QStringLiteral(", ")));
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = menu->addAction(text);
        entry->setCheckable(true);
        entry->setChecked(is_chosen(adapter.name));
        // The one adapter still searched cannot be left out too.
        entry->setEnabled(!(chosen.size() == 1 && chosen.front() == adapter.name) &&
                          adapters.size() > 1);
        connect(entry, &QAction::toggled, this, [this, name](bool searched) {
            QStringList left_out = _left_out_adapters();
            left_out.removeAll(name);
            if (!searched) left_out << name;
            QSettings().setValue(LEFT_OUT_ADAPTERS_KEY, left_out);
            _left_out_read.invalidate();
            _show_status();
        });
    }
    if (adapters.empty()) menu->addAction(tr("No adapter with an IPv4 address"))->setEnabled(false);
}

QString Sondrik2::_left_out_note() {
    if (_left_out_read.isValid() && _left_out_read.elapsed() < 1000) return _left_out_text;
    _left_out_read.start();
    _left_out_text.clear();
    const std::vector<std::string> chosen = chosen_adapters();
    if (chosen.empty()) return _left_out_text;
    QStringList left_out;
    const std::vector<net::Adapter> adapters = searchable_adapters();
    for (const net::Adapter& adapter : adapters)
        if (std::find(chosen.begin(), chosen.end(), adapter.name) == chosen.end())
            left_out << QString::fromStdString(adapter.name);
    const QString names = left_out.join(QStringLiteral(", "));
    const auto searched = static_cast<int>(chosen.size());
    const auto all = static_cast<int>(adapters.size());
    _left_out_text = left_out.size() == 1
                         ? tr("Adapter left out of the search: %1 (%2 of %3 searched).")
                               .arg(names, QString::number(searched), QString::number(all))
                         : tr("Adapters left out of the search: %1 (%2 of %3 searched).")
                               .arg(names, QString::number(searched), QString::number(all));
    return _left_out_text;
}

void Sondrik2::_schedule_status() {
    if (_status_pending) return;
    _status_pending = true;
    const qint64 since = _status_shown.isValid() ? _status_shown.elapsed() : STATUS_INTERVAL_MS;
    QTimer::singleShot(std::max<qint64>(0, STATUS_INTERVAL_MS - since), this, [this] {
        _status_pending = false;
        _show_status();
    });
}

void Sondrik2::shutdown() {
    if (_run) _run->stop();
    if (_live) _live->stop();
    _ui.close();
    sock_notify.shutdown();
    net::stop_network();
    // A worker may have handed a widget operation over just before the
    // hand-off closed: run what is posted (the closed hand-off skips it) until
    // every task has ended, then join the threads.
    while (!_workers.wait_until_at_most(0, std::chrono::milliseconds(10)))
        QCoreApplication::sendPostedEvents(&_ui, QEvent::MetaCall);
    _workers.stop();
}

void Sondrik2::_show_activity(Activity activity) {
    if (activity != Activity::idle && root->focusWidget() == button) {
        // A disabled button hands its focus on to the next widget, the table:
        // keep it on the window instead.
        _focus_parked = true;
        root->setFocus(Qt::OtherFocusReason);
    }
    // The export lists what a finished search found.
    export_action->setEnabled(activity != Activity::searching);
    switch (activity) {
        case Activity::idle:
            _status_refresh->stop();
            button->setText(tr("Search"));
            button->setEnabled(true);
            button->setCursor(pointer_cursor_shape());
            // Unless the user has put the focus elsewhere meanwhile.
            if (_focus_parked && root->focusWidget() == root)
                button->setFocus(Qt::OtherFocusReason);
            _focus_parked = false;
            break;
        case Activity::searching:
            _status_refresh->start();
            button->setText(tr("Searching..."));
            button->setEnabled(false);
            button->unsetCursor();
            break;
        case Activity::applying_settings:
            button->setText(tr("Search"));
            button->setEnabled(false);
            button->unsetCursor();
            break;
    }
    button->repaint();
}

std::vector<net::Adapter> Sondrik2::adapters() {
    return net::list_adapters();
}

void Sondrik2::admissions_changed(std::size_t under_way) {
    // The status line counts them as they come and go: one hand-over to
    // the UI thread waits at a time, which shows the count as it is then.
    if (_loading.exchange(under_way) != under_way && !_loading_posted.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                _loading_posted = false;
                _schedule_status();
            },
            Qt::QueuedConnection);
}

QString Sondrik2::_ask_export_path() {
    const SondrikTableModel& model = *main_table->model;
    QString title = tr("Export list");
    // The export saves the rows shown: a filter that hides some says so.
    if (!model.filter().isEmpty()) {
        const int shown = model.ssdp_row_count() + model.legacy_row_count();
        const int hidden = model.ssdp_device_count() + model.legacy_device_count() - shown;
        title = shown == 1
                    ? tr("Export the 1 row shown (the filter hides %1)").arg(hidden)
                    : tr("Export the %1 rows shown (the filter hides %2)").arg(shown).arg(hidden);
    }
    QFileDialog dialog(root, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({tr("CSV files (*.csv)"), tr("JSON files (*.json)")});
    // The folder of the last export; at first, and when it has gone, the
    // user's documents.
    QString folder = QSettings().value(QStringLiteral("export/folder")).toString();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    dialog.setDirectory(folder);
    dialog.selectFile(
        QStringLiteral("devices-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm"))));
    // A name typed without an extension takes that of the chosen type; one
    // with the other type's extension takes the chosen one.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const bool json = filter.contains(QStringLiteral("*.json"));
        const QString suffix = json ? QStringLiteral("json") : QStringLiteral("csv");
        dialog.setDefaultSuffix(suffix);
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return;
        const QFileInfo file(chosen.constFirst());
        if (file.suffix().compare(json ? QStringLiteral("csv") : QStringLiteral("json"),
                                  Qt::CaseInsensitive) == 0)
            dialog.selectFile(file.completeBaseName() + QLatin1Char('.') + suffix);
    });
    dialog.setWindowFlags(dialog.windowFlags() &
                          ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // The keyboard comes back to the window, as after the program's own dialogs.
    root->activateWindow();
    if (!chosen) return {};
    return dialog.selectedFiles().constFirst();
}

void Sondrik2::export_list() {
    if (!export_action->isEnabled() || !ask_export_path) return;
    const QString path = ask_export_path();
    // The next export starts where this one went.
    if (!path.isEmpty() && export_to(path))
        QSettings().setValue(QStringLiteral("export/folder"), QFileInfo(path).absolutePath());
}

bool Sondrik2::export_to(const QString& path) {
    const bool json = path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    const std::string text =
        json ? main_table->list_json(last_search()) : main_table->list_csv(last_search());
    // Written whole or not at all: a file that was there stays as it was.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(text.data(), static_cast<qint64>(text.size())) ==
                             static_cast<qint64>(text.size()) &&
                         file.commit();
    if (!written)
        show_message_box(root, QMessageBox::Warning, tr("Export list"),
                         tr("The list could not be written to %1:\n%2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    return written;
}

void Sondrik2::open_link(RowTag tag, const QString& link) {
    // A row without a description has its bare address for a link: no web
    // page is known there.
    if (tag == RowTag::local || tag == RowTag::old_local) {
        open_web_link(link);
        return;
    }
    std::printf("Can't open this link.\n");
    std::fflush(stdout);
}

void Sondrik2::change_ip_click(const QString& name, const std::string& uuid, const QString& link,
                               const std::string& address) {
    (void)link;
    MIPASDialog dialog(exchange_title(), name, QString::fromStdString(uuid), root);
    // What is being changed: where the device is now, and where it was found.
    for (const DeviceList::Entry& device : _devices.section(DeviceSection::ssdp)) {
        if (device->settings_uuid() != uuid) continue;
        const FoundDevice found = last_search().device(*device);
        QStringList current{QString::fromStdString(found.address)};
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
    _typed_last[uuid] = dialog.getresult();
    // A device put on a network none of this computer's adapters is on
    // cannot be reached from here afterwards: asked once, Cancel first.
    if (!reachable_after(*dialog.settings, net::list_subnets()) &&
        !ask_before(
            root, QString::fromStdString(texts::unreachable_title(translated)),
            QString::fromStdString(texts::unreachable_warning(dialog.settings->ip, translated))))
        return;
    change_ip_multicast(uuid, *dialog.settings, address, name);
}

void Sondrik2::change_ip_multicast(const std::string& uuid, const MIPASSettings& settings,
                                   const std::string& address, const QString& name) {
    // The status line says what runs until it has ended.
    const QString shown = name.isEmpty() ? QString::fromStdString(uuid) : name;
    _changing << shown;
    _show_status();
    // Where the unit is listed, and its LOCATION there: what tells its own
    // confirmation from another host's, and where to look after the change.
    ChangeTarget target{uuid, settings, address, {}};
    for (const DeviceList::Entry& device : _devices.section(DeviceSection::ssdp)) {
        if (device->settings_uuid() != uuid) continue;
        if (!address.empty() && device->address() != address) continue;
        target.current_address = device->address();
        target.current_location = device->record.location;
        break;
    }
    auto result = std::make_shared<ExchangeResult>();
    _controller->start_exchange(
        [this, target, result] { *result = _exchange->change({target}).front().result(); },
        [this, result, uuid = target.uuid, shown] {
            _changing.removeOne(shown);
            _show_status();
            show_exchange_result(*result, uuid, shown.toStdString());
        });
}

void Sondrik2::show_exchange_result(const ExchangeResult& result, const std::string& uuid,
                                    const std::string& device) {
    const bool success = result.success();
    // The values typed are kept for a retry only while it failed.
    if (success) _typed_last.erase(uuid);
    const std::string text = success ? texts::exchange_succeeded(result, translated)
                                     : texts::exchange_failed(device, translated);
    show_message_box(root, success ? QMessageBox::Information : QMessageBox::Critical,
                     exchange_title(), QString::fromStdString(text));
}

void Sondrik2::device_answered(const SSDPRecord& record, const net::Endpoint& from) {
    _live->heard(record, from, NotifySubtype::alive);
}

void Sondrik2::view_prop(const Properties& properties, const QString& link) {
    const auto title = properties.contains("friendlyName") ? properties.get("friendlyName")
                                                           : properties.get("server");
    PropDialog dialog(QString::fromStdString(title.value_or("")), properties, link, root);
    dialog.run();
}

}  // namespace sondrik
