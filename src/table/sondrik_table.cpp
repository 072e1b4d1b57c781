#include "table/sondrik_table.h"

#include <QGridLayout>
#include <QHeaderView>

#include "table/button_settings.h"

namespace sondrik {
namespace {

constexpr int SEPARATOR_WIDTH = 2;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

SondrikTable::SondrikTable(QGridLayout* master, int col, int row, int height, UiDispatcher& ui,
                           LinkClick left_click_url_func, SettingsClick settings_func,
                           InformationClick properties_view_func)
    : QObject(master), _ui(ui), _link_click(std::move(left_click_url_func)),
      _settings_click(std::move(settings_func)),
      _information_click(std::move(properties_view_func)) {
    model = new SondrikTableModel(this);
    frame = new VerticalScrolledFrame(master->parentWidget());
    frame->setModel(model);
    frame->resize(500, height);
    master->addWidget(frame, row, col);

    QHeaderView* columns = frame->horizontalHeader();
    columns->setMinimumSectionSize(1);
    columns->setSectionResizeMode(0, QHeaderView::Stretch);
    columns->setSectionResizeMode(1, QHeaderView::Fixed);
    columns->setSectionResizeMode(2, QHeaderView::Stretch);
    columns->setSectionResizeMode(3, QHeaderView::Fixed);
    columns->setSectionResizeMode(4, QHeaderView::Fixed);
    columns->resizeSection(1, SEPARATOR_WIDTH);
    columns->resizeSection(3, SEPARATOR_WIDTH);
    // Two 16-pixel image buttons with their frames.
    columns->resizeSection(4, 2 * (16 + 8));

    connect(frame, &VerticalScrolledFrame::link_clicked, this,
            [this](const QString& tag, const QString& link) {
                if (_link_click) _link_click(tag, link);
            });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { _add_buttons(first, last); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top, const QModelIndex& bottom) {
                _recolor_buttons(top.row(), bottom.row());
            });
}

void SondrikTable::insert_ssdp_item(const std::string& name, const std::string& link,
                                    const std::string& ip_address,
                                    const std::optional<std::string>& uuid,
                                    const Properties& other_data, std::string_view tag) {
    _ui.run([&] {
        model->move_table_rows(model->last_row);
        model->add_row_ssdp_item(text(name), text(link), ip_address, uuid, other_data,
                                 text(std::string(tag)));
    });
}

void SondrikTable::add_row_old_item(const std::string& name, const std::string& link,
                                    std::string_view tag) {
    _ui.run([&] { model->add_row_old_item(text(name), text(link), text(std::string(tag))); });
}

void SondrikTable::delete_all_rows() { model->delete_all_rows(); }

void SondrikTable::_add_buttons(int first_view_row, int last_view_row) {
    for (int r = first_view_row; r <= last_view_row; ++r) {
        const GridRow* row = model->row_at(r);
        if (row == nullptr || !row->device) continue;
        const RowDevice device = *row->device;
        const Cell& cell = row->cells[4];
        const QString link = row->cells[2].link;
        const int type = device.uuid ? ButtonSettings::DEVICE_TYPE_OUR
                                     : ButtonSettings::DEVICE_TYPE_OTHER;
        const bool normal = device.uuid && !device.uuid->empty();
        auto* buttons = new ButtonSettings(
            [this, device, link] {
                if (_settings_click) _settings_click(device.name, device.uuid.value_or(""), link);
            },
            [this, device, link] {
                if (_information_click) _information_click(device.other_data, link);
            },
            cell.background, cell.tag, normal, type);
        frame->setIndexWidget(model->index(r, 4), buttons);
    }
}

void SondrikTable::_recolor_buttons(int first_view_row, int last_view_row) {
    for (int r = first_view_row; r <= last_view_row; ++r) {
        auto* buttons = qobject_cast<ButtonSettings*>(frame->indexWidget(model->index(r, 4)));
        if (buttons) buttons->change_button_color(model->row_at(r)->cells[4].background);
    }
}

}  // namespace sondrik
