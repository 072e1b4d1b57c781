#include "main/sondrik2.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <string>

#include "dialogs/links.h"
#include "dialogs/prop_dialog.h"
#include "dialogs/unicast_dialog.h"
#include "discovery/text_util.h"
#include "main/list_export_action.h"
#include "main/settings_flow.h"
#include "main/status_line.h"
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
    _root = window;
    _root->setObjectName(QStringLiteral("main_window"));
    _root->setWindowTitle(window_title());
    _root->resize(DEFAULT_SIZE);
    _root->setMinimumSize(MINIMUM_SIZE);
    // Tooltips also while another program's window is active.
    _root->setAttribute(Qt::WA_AlwaysShowToolTips);
    _root->installEventFilter(this);

    _pointer_cursor = pointer_cursor_shape();

    QPixmap icon(QStringLiteral(":/images/appicon.png"));
    if (!icon.isNull()) _root->setWindowIcon(QIcon(icon));

    auto* main_frame = new QFrame(_root);
    main_frame->setObjectName(QStringLiteral("main_frame"));
    window->setCentralWidget(main_frame);
    auto* layout = new QGridLayout(main_frame);
    layout->setContentsMargins(8 + CHILD_PADDING, 3 + CHILD_PADDING, 8 + CHILD_PADDING,
                               8 + CHILD_PADDING);
    layout->setSpacing(2 * CHILD_PADDING);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 1);

    _button = new QPushButton(tr("Search"), main_frame);
    _button->setObjectName(QStringLiteral("search_button"));
    _button->setCursor(_pointer_cursor);
    connect(_button, &QPushButton::clicked, this, &Sondrik2::start_thread_search);
    layout->addWidget(_button, 0, 0, Qt::AlignTop);

    // F5 and Ctrl+R press Search wherever the focus is in the window.
    auto* search_action = new QAction(tr("Search"), _root);
    search_action->setObjectName(QStringLiteral("search_action"));
    search_action->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    connect(search_action, &QAction::triggered, this, [this] {
        if (_button->isEnabled()) start_thread_search();
    });
    _root->addAction(search_action);

    _table = new SondrikTable(
        layout, 0, 1, 300, _devices, _ui,
        [this](RowTag tag, const QString& link) { open_link(tag, link); },
        [this](const QString& name, const std::string& uuid, const QString& link,
               const std::string& address) {
            _settings->change_ip_click(name, uuid, link, address);
        },
        [this](const Properties& properties, const QString& link) { view_prop(properties, link); });
    _table->setObjectName(QStringLiteral("device_table"));
    // The adapter column: where the device's answer came to in the search
    // that listed it, or where the routes lead for one heard only by NOTIFY.
    _table->model->set_adapter_of([this](const ListedDevice& device) {
        const FoundDevice found = last_search().device(device);
        QStringList parts;
        for (const std::string* part : {&found.adapter, &found.adapter_address})
            if (!part->empty()) parts << QString::fromStdString(*part);
        return parts.join(QLatin1Char(' '));
    });
    _table->fill_adapters_menu = [this](QMenu* menu) { _fill_adapters_menu(menu); };
    // A unit found only by asking its address cannot take a settings
    // change: that travels by multicast on this computer's own networks.
    _table->found_only_directly = [this](const ListedDevice& device) {
        return last_search().found_only_by_unicast(device);
    };
    restore_columns();
    _table->set_column_widths(QSettings().value(WIDTHS_KEY).toMap());
    connect(_table, &SondrikTable::widths_changed, this,
            [this] { QSettings().setValue(WIDTHS_KEY, _table->column_widths()); });
    connect(_table, &SondrikTable::columns_changed, this, [this] {
        QSettings().setValue(COLUMNS_KEY, _table->shown_columns());
        _make_room_for_columns();
    });

    _export = new ListExportAction(_root, *_table,
                                   [this]() -> const SearchReport& { return last_search(); });
    _table->export_action = _export;

    _status = new StatusLine(
        main_frame,
        {.model = _table->model,
         .keep_listening = [this] { return _keep_listening->isChecked(); },
         .searchable_adapters = searchable_adapters,
         .chosen_adapters = [this] { return chosen_adapters(); },
         .last_search = [this]() -> const SearchReport& { return last_search(); },
         .searching = [this] { return _controller->activity() == Activity::searching; }});
    layout->addWidget(_status, 2, 0);

    // Search and settings changes work without the port, with answers as
    // their only confirmation.
    _notify_reader =
        std::make_unique<NotifyReader>(_bind_notify_socket() ? &_sock_notify : nullptr);
    _notify_reader->start(_workers);
    _live = std::make_unique<LiveList>(_devices, _notify_reader.get(), _workers);
    _keep_listening = new QAction(tr("Keep listening between searches"), _root);
    _keep_listening->setObjectName(QStringLiteral("keep_listening_action"));
    _keep_listening->setCheckable(true);
    _keep_listening->setChecked(QSettings().value(KEEP_LISTENING_KEY, true).toBool());
    _table->keep_listening_action = _keep_listening;
    connect(_keep_listening, &QAction::toggled, this, [this](bool on) {
        QSettings().setValue(KEEP_LISTENING_KEY, on);
        _live->set_following(on && _status->searched());
        _status->refresh();
    });
    _controller = std::make_unique<Controller>(
        _ui, _workers, [this](Activity activity) { _show_activity(activity); });
    _controller->set_search_ended([this] {
        _live->set_search_running(false);
        _status->search_ended();
    });
    _settings =
        new SettingsFlow(_root, _devices, *_live, *_notify_reader, *_controller, *_status, *_table,
                         [this]() -> const SearchReport& { return last_search(); });
    _table->batch_settings_click = [this](std::vector<SondrikTable::SelectedUnit> units,
                                          std::vector<SondrikTable::RefusedUnit> refused) {
        _settings->change_many(units, refused);
    };
    _status->refresh();
    restore_geometry();
}

Sondrik2::~Sondrik2() {
    shutdown();
    delete _root;
}

bool Sondrik2::_bind_notify_socket() {
    const auto failure = net::bind_notify_socket(_sock_notify);
    if (!failure) return true;
    const std::string& holders = failure->holders;
    std::fprintf(stderr,
                 "Can't bind UDP port %d: %s%s; announcements from devices cannot be heard\n",
                 ssdp::MULTICAST_SSDP_PORT, failure->error.message().c_str(),
                 holders.empty() ? "" : ("; held by " + holders).c_str());
    std::fflush(stderr);
    _status->set_port_problem(
        holders.empty()
            ? tr("UDP port %1 cannot be used (%2): announcements from devices cannot be heard.")
                  .arg(ssdp::MULTICAST_SSDP_PORT)
                  .arg(QString::fromLocal8Bit(failure->error.message()))
            : tr("UDP port %1 is held by %2: announcements from devices cannot be heard.")
                  .arg(ssdp::MULTICAST_SSDP_PORT)
                  .arg(QString::fromStdString(holders)));
    return false;
}

void Sondrik2::start_thread_search() {
    // A press while a search runs does nothing (the button is disabled then,
    // but a queued click or a shortcut may still come).
    if (_controller->activity() == Activity::searching) return;
    // A focused row button goes with its row: the focus stays in the table
    // rather than move on to the Search button.
    QWidget* focus = _root->focusWidget();
    const bool focus_in_rows = focus != nullptr && _table->frame->isAncestorOf(focus);
    _status->search_started();
    if (focus_in_rows) _table->frame->setFocus(Qt::OtherFocusReason);
    // The earlier search's descriptions still loading are no longer
    // wanted: they stop at once, and their counts with them.
    if (_run) _run->stop();
    // The job is the network's part: every address searched and the legacy
    // search ended. Then Search is pressable again while the descriptions
    // still loading go on, counted in the status line, their rows coming as
    // they are fetched. The list takes rows of this run alone.
    SearchRun::Observer* observer = this;
    auto run = std::make_shared<SearchRun>(
        _devices, _notify_reader.get(), _workers, net::list_adapters(),
        SearchRun::Options{.chosen = chosen_adapters(), .unicast = saved_unicast_targets()},
        observer);
    // The list empties at once, on the press.
    run->prepare();
    // From the first search on the list follows the devices, if the user
    // wants it to; the search's own admissions list what it hears.
    _live->set_search_running(true);
    _live->set_following(_keep_listening->isChecked());
    if (_controller->start_search([run] { run->run_searches(); })) _run = std::move(run);
}

void Sondrik2::bring_to_front() {
    if (_root->isMinimized()) _root->setWindowState(_root->windowState() & ~Qt::WindowMinimized);
    _root->show();
    _root->raise();
    _root->activateWindow();
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
    }
}

void Sondrik2::save_geometry() const {
    QSettings().setValue(GEOMETRY_KEY, _root->saveGeometry());
}

void Sondrik2::restore_geometry() {
    // Qt moves a place that lies off the screens present onto one of them.
    const QByteArray saved = QSettings().value(GEOMETRY_KEY).toByteArray();
    if (saved.isEmpty() || !_root->restoreGeometry(saved)) _root->resize(DEFAULT_SIZE);
}

void Sondrik2::restore_columns() {
    _table->set_shown_columns(QSettings().value(COLUMNS_KEY).toStringList());
    _make_room_for_columns();
}

void Sondrik2::_make_room_for_columns() {
    // The window grows to keep the name and link columns at their minimum
    // beside the optional columns shown; setting the minimum widens it.
    int width = MINIMUM_SIZE.width();
    if (!_table->shown_columns().isEmpty()) {
        const QMargins margins =
            static_cast<QMainWindow*>(_root)->centralWidget()->contentsMargins() +
            _table->frame->parentWidget()->layout()->contentsMargins();
        width = std::max(width, _table->frame->minimumWidth() + margins.left() + margins.right());
    }
    _root->setMinimumWidth(width);
}

bool Sondrik2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _root && event->type() == QEvent::Close) save_geometry();
    return QObject::eventFilter(watched, event);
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
            _status->adapters_changed();
        });
    }
    if (adapters.empty()) menu->addAction(tr("No adapter with an IPv4 address"))->setEnabled(false);
    // Beyond multicast's reach: addresses every search asks directly.
    menu->addSeparator();
    QAction* others = menu->addAction(tr("Search other networks\u2026"));
    others->setObjectName(QStringLiteral("search_other_networks_action"));
    connect(others, &QAction::triggered, this, [this] {
        UnicastDialog dialog(_root);
        dialog.run();
        if (dialog.saved()) _status->refresh();
    });
}

void Sondrik2::shutdown() {
    if (_run) _run->stop();
    if (_live) _live->stop();
    _ui.close();
    _sock_notify.shutdown();
    net::stop_network();
    // A worker may have handed a widget operation over just before the
    // hand-off closed: run what is posted (the closed hand-off skips it) until
    // every task has ended, then join the threads.
    while (!_workers.wait_until_at_most(0, std::chrono::milliseconds(10)))
        QCoreApplication::sendPostedEvents(&_ui, QEvent::MetaCall);
    _workers.stop();
}

void Sondrik2::_show_activity(Activity activity) {
    if (activity != Activity::idle && _root->focusWidget() == _button) {
        // A disabled button hands its focus on to the next widget, the table:
        // keep it on the window instead.
        _focus_parked = true;
        _root->setFocus(Qt::OtherFocusReason);
    }
    // The export lists what a finished search found.
    _export->setEnabled(activity != Activity::searching);
    switch (activity) {
        case Activity::idle:
            _status->set_search_running(false);
            _button->setText(tr("Search"));
            _button->setEnabled(true);
            _button->setCursor(pointer_cursor_shape());
            // Unless the user has put the focus elsewhere meanwhile.
            if (_focus_parked && _root->focusWidget() == _root)
                _button->setFocus(Qt::OtherFocusReason);
            _focus_parked = false;
            break;
        case Activity::searching:
            _status->set_search_running(true);
            _button->setText(tr("Searching..."));
            _button->setEnabled(false);
            _button->unsetCursor();
            break;
        case Activity::applying_settings:
            _button->setText(tr("Search"));
            _button->setEnabled(false);
            _button->unsetCursor();
            break;
    }
    _button->repaint();
}

void Sondrik2::admissions_changed(std::size_t under_way) {
    _status->admissions_changed(under_way);
}

void Sondrik2::open_link(RowTag tag, const QString& link) {
    // A row without a description, or whose description names no web page,
    // has its bare address for a link: no web page is known there.
    const bool web = link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                     link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if ((tag == RowTag::local || tag == RowTag::old_local) && web) {
        open_web_link(link);
        return;
    }
    std::printf("Can't open this link.\n");
    std::fflush(stdout);
}

void Sondrik2::view_prop(const Properties& properties, const QString& link) {
    const auto title = properties.contains("friendlyName") ? properties.get("friendlyName")
                                                           : properties.get("server");
    // Titled by the name as the row shows it, without the document's layout.
    PropDialog dialog(QString::fromStdString(name_as_read(title.value_or(""))), properties, link,
                      _root);
    dialog.run();
}

}  // namespace sondrik
