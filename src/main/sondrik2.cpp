#include "main/sondrik2.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <string>
#include <system_error>

#include "discovery/ssdp_protocol.h"
#include "main/version.h"

namespace sondrik {
namespace {

// Outer padding around the Search button and the device area.
constexpr int CHILD_PADDING = 5;

QString describe(const SSDPRecord& record, const net::Endpoint& addr, bool notify_flag) {
    QString line = QStringLiteral("%1 from %2: %3 %4")
                       .arg(notify_flag ? QStringLiteral("NOTIFY") : QStringLiteral("Answer"),
                            QString::fromStdString(addr.to_string()),
                            QString::fromStdString(record.server),
                            QString::fromStdString(record.version));
    if (!record.location.empty())
        line += QStringLiteral(" - ") + QString::fromStdString(record.location);
    return line;
}

}  // namespace

QCursor pointer_cursor_shape() { return QCursor(Qt::PointingHandCursor); }

QString Sondrik2::window_title() { return QStringLiteral("Sondrik ") + QString::fromStdString(Version::full()); }

Sondrik2::Sondrik2() {
    _notify_stop_flag = false;

    root = new QWidget;
    root->setWindowTitle(window_title());
    root->resize(580, 400);
    root->setMinimumSize(500, 200);
    auto* root_layout = new QGridLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setRowStretch(0, 1);
    root_layout->setColumnStretch(0, 1);

    pointer_cursor = pointer_cursor_shape();

    QPixmap icon(QCoreApplication::applicationDirPath() + QStringLiteral("/resources/appicon.png"));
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

    button = new QPushButton(QStringLiteral("Search"), main_frame);
    button->setObjectName(QStringLiteral("search_button"));
    button->setCursor(pointer_cursor);
    connect(button, &QPushButton::clicked, this, &Sondrik2::start_thread_search);
    layout->addWidget(button, 0, 0, Qt::AlignTop);

    found_list = new QListWidget(main_frame);
    found_list->setObjectName(QStringLiteral("found_list"));
    found_list->setMinimumHeight(0);
    found_list->resize(500, 300);
    layout->addWidget(found_list, 1, 0);

    _bind_notify_socket();
    _search = std::make_unique<SsdpSearch>(sock_notify, _notify_stop_flag, *this, _workers);
}

Sondrik2::~Sondrik2() {
    shutdown();
    delete root;
}

void Sondrik2::_bind_notify_socket() {
    sock_notify.set_multicast_ttl(ssdp::NOTIFY_SOCKET_TTL);
    if (std::error_code error = sock_notify.bind("0.0.0.0", ssdp::MULTICAST_SSDP_PORT))
        throw std::system_error(error, "Can't bind UDP port " +
                                           std::to_string(ssdp::MULTICAST_SSDP_PORT));
}

void Sondrik2::start_thread_search() {
    found_list->clear();
    _workers.spawn([this] { _search->ssdp_search_task(); });
}

void Sondrik2::shutdown() {
    _ui.close();
    sock_notify.shutdown();
}

void Sondrik2::set_button_look(ButtonLook look) {
    _ui.run([this, look] {
        switch (look) {
            case ButtonLook::idle:
                button->setText(QStringLiteral("Search"));
                button->setEnabled(true);
                button->setCursor(pointer_cursor_shape());
                break;
            case ButtonLook::searching:
                button->setText(QStringLiteral("Searching..."));
                button->setEnabled(false);
                button->unsetCursor();
                break;
            case ButtonLook::applying_settings:
                button->setText(QStringLiteral("Search"));
                button->setEnabled(false);
                button->unsetCursor();
                break;
        }
        button->repaint();
    });
}

std::vector<net::Adapter> Sondrik2::adapters() { return net::list_adapters(); }

void Sondrik2::add_new_item_task(const SSDPRecord& data_dict, const net::Endpoint& addr,
                                 bool notify_flag) {
    const QString line = describe(data_dict, addr, notify_flag);
    _ui.run([this, &line] { found_list->addItem(line); });
}

}  // namespace sondrik
