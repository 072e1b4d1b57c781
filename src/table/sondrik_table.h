// The device table: the device list's model, the scrolled view that shows it
// and the row buttons. Watches the list: each change made on a worker thread
// is carried to the UI thread, the worker waiting as it is shown.
#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <functional>
#include <string>
#include <vector>

#include "discovery/device_list.h"
#include "table/device_view.h"
#include "table/table_model.h"
#include "ui/ui_dispatch.h"

class QGridLayout;
class QMenu;

namespace sondrik {

class ButtonSettings;

class SondrikTable : public QObject, public DeviceList::Observer {
    Q_OBJECT
  public:
    using LinkClick = std::function<void(const QString& tag, const QString& link)>;
    using SettingsClick =
        std::function<void(const QString& name, const std::string& uuid, const QString& link)>;
    using InformationClick = std::function<void(const Properties& other_data, const QString& link)>;

    // Places the scrolled area at (col, row) of master's grid layout and
    // shows `list`, which must outlive the table; it is watched from before
    // its first insertion.
    SondrikTable(QGridLayout* master, int col, int row, int height, DeviceList& list,
                 UiDispatcher& ui, LinkClick left_click_url_func, SettingsClick settings_func,
                 InformationClick properties_view_func);
    ~SondrikTable() override;

    // DeviceList::Observer, called from any thread.
    void device_listed(const DeviceList::Entry& device, std::uint64_t generation) override;
    void list_cleared(std::uint64_t generation) override;

    SondrikTableModel* model = nullptr;
    DeviceView* frame = nullptr;

    // Makes sure the rows in view (and a few around them) have their buttons,
    // and drops the buttons of rows far out of view: a thousand button
    // widgets under one view make every repaint and layout pass slow.
    void sync_buttons();

    // The context menu of a device row, not yet shown; it deletes itself
    // once closed. Null for other rows.
    QMenu* row_menu(int row);
    // The selected device rows in table order, one line each: name,
    // address and link, separated by tabs.
    QString selection_text() const;

  private:
    void _schedule_sync();
    void _throttle_painting();
    bool _tab_through_buttons(bool next);
    void _fit_columns();
    ButtonSettings* _make_buttons(int view_row);
    void _open_settings(const DeviceList::Entry& device, const QString& link);
    void _open_information(const DeviceList::Entry& device, const QString& link);
    void _recolor_buttons(int first_view_row, int last_view_row);

    std::vector<QPersistentModelIndex> _button_cells;
    bool _sync_pending = false;
    // The width of a row's buttons, by device type.
    int _our_buttons_width = 0;
    int _other_buttons_width = 0;
    DeviceList& _list;
    UiDispatcher& _ui;
    LinkClick _link_click;
    SettingsClick _settings_click;
    InformationClick _information_click;
};

}  // namespace sondrik
