// The device table: its model, the scrolled view that shows it and the row
// buttons. Workers call it from their own threads; every change is carried
// out on the UI thread, one insertion at a time.
#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/device_table.h"
#include "table/scrolled_frame.h"
#include "table/table_model.h"
#include "ui/ui_dispatch.h"

class QGridLayout;

namespace sondrik {

class ButtonSettings;

class SondrikTable : public QObject, public DeviceTable {
    Q_OBJECT
  public:
    using LinkClick = std::function<void(const QString& tag, const QString& link)>;
    using SettingsClick =
        std::function<void(const QString& name, const std::string& uuid, const QString& link)>;
    using InformationClick = std::function<void(const Properties& other_data, const QString& link)>;

    // Places the scrolled area at (col, row) of master's grid layout.
    SondrikTable(QGridLayout* master, int col, int row, int height, UiDispatcher& ui,
                 LinkClick left_click_url_func, SettingsClick settings_func,
                 InformationClick properties_view_func);

    // DeviceTable, callable from any thread.
    void insert_ssdp_item(const std::string& name, const std::string& link,
                          const std::string& ip_address, const std::optional<std::string>& uuid,
                          const Properties& other_data, std::string_view tag) override;
    void add_row_old_item(const std::string& name, const std::string& link,
                          std::string_view tag) override;
    bool lists_address(const std::string& ip_address) override;

    // UI thread.
    void delete_all_rows();

    SondrikTableModel* model = nullptr;
    VerticalScrolledFrame* frame = nullptr;

    // Makes sure the rows in view (and a few around them) have their buttons,
    // and drops the buttons of rows far out of view: a thousand button
    // widgets under one view make every repaint and layout pass slow.
    void sync_buttons();

  private:
    void _schedule_sync();
    void _throttle_painting();
    bool _tab_through_buttons(bool next);
    void _fit_columns();
    ButtonSettings* _make_buttons(int view_row);
    void _recolor_buttons(int first_view_row, int last_view_row);

    std::vector<QPersistentModelIndex> _button_cells;
    bool _sync_pending = false;
    // The width of a row's buttons, by device type.
    int _our_buttons_width = 0;
    int _other_buttons_width = 0;
    UiDispatcher& _ui;
    // Held across each insertion, so insertions never interleave.
    std::mutex _lock;
    LinkClick _link_click;
    SettingsClick _settings_click;
    InformationClick _information_click;
};

}  // namespace sondrik
