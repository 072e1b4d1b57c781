// The device table: the device list's model, the scrolled view that shows it
// with its optional columns, the filter line above it and the row buttons.
// Watches the list: each change made on a worker thread is carried to the UI
// thread, the worker waiting as it is shown.
#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <string>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/search_report.h"
#include "table/device_view.h"
#include "table/table_model.h"
#include "ui/ui_dispatch.h"

class QAction;
class QKeyEvent;
class QGridLayout;
class QLineEdit;
class QMenu;

namespace sondrik {

class ButtonSettings;
class RowButton;

class SondrikTable : public QObject, public DeviceList::Observer {
    Q_OBJECT
  public:
    using LinkClick = std::function<void(RowTag tag, const QString& link)>;
    // name: the device's name as the window shows it (see shown_text);
    // address: where the device is now, which tells its confirmation of new
    // settings from its ordinary announcements.
    using SettingsClick = std::function<void(const QString& name, const std::string& uuid,
                                             const QString& link, const std::string& address)>;
    using InformationClick = std::function<void(const Properties& other_data, const QString& link)>;

    // A selected unit that can take new network settings: its name as its
    // row shows it (marks made visible, cut as for the settings dialog),
    // its UUID, where it is now and its LOCATION there, its link and model.
    struct SelectedUnit {
        QString name;
        std::string uuid;
        std::string address;
        std::string location;
        QString link;
        QString model;
    };
    // A selected row of the maker's units that cannot take them (its
    // settings button is disabled), and why, in the user's language.
    struct RefusedUnit {
        QString name;
        std::string uuid;  // empty when it gives none
        std::string address;
        QString reason;
    };
    using BatchSettingsClick =
        std::function<void(std::vector<SelectedUnit> units, std::vector<RefusedUnit> refused)>;

    // Places the scrolled area, with the filter line above it, at (col, row)
    // of master's grid layout and shows `list`, which must outlive the table;
    // it is watched from before its first insertion. Ctrl+F anywhere in the
    // window shows the filter line.
    SondrikTable(QGridLayout* master, int col, int row, int height, DeviceList& list,
                 UiDispatcher& ui, LinkClick left_click_url_func, SettingsClick settings_func,
                 InformationClick properties_view_func);
    ~SondrikTable() override;

    // DeviceList::Observer, called from any thread.
    void device_listed(const DeviceList::Entry& device, std::uint64_t generation) override;
    void list_cleared(std::uint64_t generation) override;
    void device_changed(const DeviceList::Entry& before, const DeviceList::Entry& after,
                        DeviceChange change, std::uint64_t generation) override;
    void list_full(std::uint64_t generation) override;

    SondrikTableModel* model = nullptr;
    DeviceView* frame = nullptr;
    // Hidden until asked for; Escape in it clears and hides it.
    QLineEdit* filter_line = nullptr;
    // Offered at the end of each row's menu when set (the window's export).
    QAction* export_action = nullptr;
    // Offered, checkable, in each row's menu and in the header rows' menu
    // when set (the window's "Keep listening between searches").
    QAction* keep_listening_action = nullptr;
    // When set, each row's menu and the header rows' menu offer a submenu
    // "Adapters to search", filled by it as the menu is made (the window's
    // choice of the adapters a search covers).
    std::function<void(QMenu* menu)> fill_adapters_menu;
    // When set and true for a device, it was found only by asking its
    // address directly: its information dialog says so, and a unit's
    // settings button is disabled with the reason (a settings change,
    // which travels by multicast, cannot reach it) and its menu offers no
    // settings change.
    std::function<bool(const ListedDevice& device)> found_only_directly;
    // When set, each device row's menu offers "Change network settings of N
    // devices…", and Ctrl+Shift+E in the table does the same: enabled while
    // two or more units that can take new settings are selected, it hands
    // them on in table order, with the selected units that cannot and why.
    // Foreign and legacy rows in the selection are passed over.
    BatchSettingsClick batch_settings_click;
    // The table's own action behind that entry and its shortcut.
    QAction* batch_action = nullptr;

    // The selected units, as batch_settings_click is given them.
    std::pair<std::vector<SelectedUnit>, std::vector<RefusedUnit>> selected_units() const;
    // Selects the rows shown of the units present at the LOCATION of the
    // unit on `row` (an address conflict), that row the current one.
    void select_units_at(int row);

    // The unit with this UUID was given `new_address`: its row says so until
    // it is listed there, and then that it is; until the next search.
    void mark_changed(const std::string& uuid, const std::string& new_address);
    // Whether that unit is awaited at its new address, or there already.
    ChangeMark changed_state(const std::string& uuid) const;

    // Shows the filter line and puts the focus in it, its text selected.
    void show_filter();
    // Clears and hides the filter line, and gives the focus to the table.
    void hide_filter();

    // The optional columns, by the names the settings keep them under:
    // "address", "model", "firmware", "uuid", "serial", "adapter". All
    // hidden at first.
    static QStringList optional_column_names();
    QStringList shown_columns() const;
    void set_shown_columns(const QStringList& names);
    void set_column_shown(int column, bool shown);
    bool column_shown(int column) const;
    // A checkable entry for each optional column, not yet shown; it deletes
    // itself once closed. The header rows open it on a right click.
    QMenu* columns_menu();
    // The columns' widths as the user dragged them, by the settings' names
    // of the optional columns, and the name's share of the room it has with
    // the link ("name_share"); kept in the user's settings.
    QVariantMap column_widths() const;
    void set_column_widths(const QVariantMap& widths);
    void set_column_width(int column, int width);
    // The same entries in `menu` (the row menu offers them as a submenu).
    void fill_columns_menu(QMenu* menu);

    // The devices shown (all, or those the filter lets through), in table
    // order, as JSON or CSV with `report`'s adapters and adapter addresses:
    // what the command line writes for the same list.
    std::string list_json(const SearchReport& report) const;
    std::string list_csv(const SearchReport& report) const;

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

  signals:
    // The user showed or hid an optional column.
    void columns_changed();
    // The user dragged a column wider or narrower.
    void widths_changed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _schedule_sync();
    void _add_adapters_menu(QMenu* menu);
    void _throttle_painting();
    ButtonSettings* _buttons_of_row(int row);
    bool _enter_buttons(int row);
    // The keys a focused row button takes for its row; true when handled.
    bool _row_button_key(RowButton* button, QKeyEvent* event);
    // The buttons column's width for the rows listed.
    int _buttons_width() const;
    void _fit_columns();
    int _text_room() const;
    void _apply_name_share();
    double _name_share = 0.5;
    std::vector<FoundDevice> _shown_found(const SearchReport& report) const;
    ButtonSettings* _make_buttons(int view_row);
    void _open_settings(const DeviceList::Entry& device, const QString& link);
    // The device a row's buttons stand for now: it may have moved or gone
    // since they were made.
    DeviceList::Entry _current(const QPersistentModelIndex& cell) const;
    // The device as the list holds it now, else as told.
    DeviceList::Entry _latest(const DeviceList::Entry& told) const;
    void _open_information(const DeviceList::Entry& device, const QString& link);
    void _recolor_buttons(int first_view_row, int last_view_row);
    // The batch entry's text and state for the selection as it is now.
    void _update_batch_action();
    void _start_batch();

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
