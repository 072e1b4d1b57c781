#include "main/sondrik2.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <cstdio>
#include <string>
#include <system_error>

#include "dialogs/links.h"
#include "dialogs/mipas_dialog.h"
#include "dialogs/modal_dialog.h"
#include "dialogs/prop_dialog.h"
#include "discovery/ssdp_protocol.h"
#include "mipas/texts.h"
#include "net/notify_socket.h"
#include "net/port_holder.h"
#include "ui/app_style.h"
#include "ui/cursor.h"
#include "version.h"

namespace sondrik {
namespace {

// Outer padding around the Search button and the device area.
constexpr int CHILD_PADDING = 5;

// A failed bind that also names the processes holding the port, when known.
class PortBindError : public std::system_error {
  public:
    PortBindError(std::error_code error, const std::string& what, const std::string& holders)
        : std::system_error(error, what),
          _text(std::system_error::what() + (holders.empty() ? "" : "; held by " + holders)) {}
    const char* what() const noexcept override { return _text.c_str(); }

  private:
    std::string _text;
};

}  // namespace

QString Sondrik2::window_title() {
    return QStringLiteral("Sondrik ") + QString::fromStdString(Version::full());
}

Sondrik2::Sondrik2() {
    if (dynamic_cast<AppStyle*>(QApplication::style()) == nullptr)
        QApplication::setStyle(new AppStyle);

    root = new QWidget;
    root->setWindowTitle(window_title());
    root->resize(580, 400);
    root->setMinimumSize(500, 200);
    // Tooltips also while another program's window is active.
    root->setAttribute(Qt::WA_AlwaysShowToolTips);
    auto* root_layout = new QGridLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setRowStretch(0, 1);
    root_layout->setColumnStretch(0, 1);

    pointer_cursor = pointer_cursor_shape();

    QPixmap icon(QStringLiteral(":/images/appicon.png"));
    if (!icon.isNull()) root->setWindowIcon(QIcon(icon));

    auto* main_frame = new QFrame(root);
    main_frame->setObjectName(QStringLiteral("main_frame"));
    root_layout->addWidget(main_frame, 0, 0);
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

    main_table = new SondrikTable(
        layout, 0, 1, 300, _devices, _ui,
        [this](const QString& tag, const QString& link) { open_link(tag, link); },
        [this](const QString& name, const std::string& uuid, const QString& link) {
            change_ip_click(name, uuid, link);
        },
        [this](const Properties& properties, const QString& link) { view_prop(properties, link); });
    _admission = std::make_unique<Admission>(_devices);
    _legacy = std::make_unique<LegacySearch>(_devices, [this] { return adapters(); });

    _bind_notify_socket();
    _notify_reader = std::make_unique<NotifyReader>(&sock_notify);
    _notify_reader->start(_workers);
    _search = std::make_unique<SsdpSearch>(_notify_reader.get(), *this, _workers);
    _exchange = std::make_unique<MipasExchange>(*_notify_reader, *this);
    _controller = std::make_unique<Controller>(
        _ui, _workers, [this](Activity activity) { _show_activity(activity); });
}

Sondrik2::~Sondrik2() {
    shutdown();
    delete root;
}

void Sondrik2::_bind_notify_socket() {
    if (const auto failure = net::bind_notify_socket(sock_notify))
        throw PortBindError(failure->error,
                            "Can't bind UDP port " + std::to_string(ssdp::MULTICAST_SSDP_PORT),
                            failure->holders);
}

void Sondrik2::start_thread_search() {
    // A press while a search runs does nothing (the button is disabled then,
    // but a queued click or a shortcut may still come).
    if (_controller->activity() == Activity::searching) return;
    _devices.clear();
    _controller->start_search([this] { _search->ssdp_search_task(); });
    _workers.spawn([this] { _legacy->old_search_task(); });
}

void Sondrik2::shutdown() {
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
    switch (activity) {
        case Activity::idle:
            button->setText(tr("Search"));
            button->setEnabled(true);
            button->setCursor(pointer_cursor_shape());
            break;
        case Activity::searching:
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

void Sondrik2::add_new_item_task(const SSDPRecord& record, const net::Endpoint& addr,
                                 bool notify_flag) {
    _admission->add_new_item_task(record, addr, notify_flag);
}

void Sondrik2::open_link(const QString& tag, const QString& link) {
    if (tag == QLatin1String(TAG_LOCAL.data()) || tag == QLatin1String(TAG_OLD_LOCAL.data())) {
        open_web_link(link);
        return;
    }
    std::printf("Can't open this link.\n");
    std::fflush(stdout);
}

void Sondrik2::change_ip_click(const QString& name, const std::string& uuid, const QString& link) {
    (void)link;
    MIPASDialog dialog(exchange_title(), name, QString::fromStdString(uuid), root);
    dialog.run();
    if (dialog.settings) change_ip_multicast(uuid, *dialog.settings);
}

void Sondrik2::change_ip_multicast(const std::string& uuid, const MIPASSettings& settings) {
    _controller->start_exchange(
        [this, uuid, settings] { _exchange->change_ip_multicast_task(uuid, settings); });
}

void Sondrik2::show_exchange_result(bool success) {
    _ui.run([this, success] {
        show_message_box(root, success ? QMessageBox::Information : QMessageBox::Critical,
                         exchange_title(),
                         QString::fromStdString(texts::exchange_result(success, translated)));
    });
}

void Sondrik2::view_prop(const Properties& properties, const QString& link) {
    const auto title = properties.contains("friendlyName") ? properties.get("friendlyName")
                                                           : properties.get("server");
    PropDialog dialog(QString::fromStdString(title.value_or("")), properties, link, root);
    dialog.run();
}

}  // namespace sondrik
