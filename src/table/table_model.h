// The device list as a Qt model: the SSDP devices and the legacy devices,
// each a sorted list, shown as rows below a header row; the legacy block
// (two blank rows, its header, its devices) follows once it shows a device.
// Header rows and stripes follow from a row's place. The list decides what
// is listed; this model only shows it, or the devices that match a filter
// text, and lives on the UI thread.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "discovery/device_list.h"

namespace sondrik {

inline constexpr const char* EVEN_ROW_COLOR = "#eAeFeF";
inline constexpr const char* HEADER_COLOR = "#ced0d0";
inline constexpr const char* LINK_COLOR = "blue";
inline constexpr const char* HEADER_TAG = "header";
inline constexpr const char* ADDITIONAL_HEADER_TAG = "header_add";
inline constexpr const char* BLANK_LINE_TAG = "blank";

enum class CellKind { label, separator, area, buttons };

// Where a unit given new network settings from here stands: waiting for it
// to announce itself at its new address, or listed there. Kept until the
// next search.
enum class ChangeMark { none, waiting, arrived };

class SondrikTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // NoteRole: what a device row's name cell says of the device beyond its
    // name (an address it shares, since when it has been gone), shown as
    // its tooltip and given as its accessible description; empty for most.
    // EndKeptRole: true for a cell whose text a cut must keep the end of (a
    // UUID, a name that ends in its UUID's end).
    enum Role {
        TagRole = Qt::UserRole + 1,
        LinkRole,
        KindRole,
        PointerRole,
        LineRole,
        NoteRole,
        EndKeptRole
    };
    // The view shows the optional columns (address and on) only when asked.
    enum Column {
        NAME_COLUMN = 0,
        LINK_COLUMN = 2,
        BUTTONS_COLUMN = 4,
        ADDRESS_COLUMN = 5,
        MODEL_COLUMN = 6,
        FIRMWARE_COLUMN = 7,
        UUID_COLUMN = 8,
        ADAPTER_COLUMN = 9,
        SERIAL_COLUMN = 10,
        COLUMNS = 11
    };
    static constexpr int FIRST_OPTIONAL_COLUMN = ADDRESS_COLUMN;

    explicit SondrikTableModel(QObject* parent = nullptr);

    // What the adapter column shows for a device: the adapter its answer
    // came to and that adapter's address ("eth0 198.18.1.1"). Asked once
    // for each row, when its adapter cell is first read; empty without it.
    using AdapterOf = std::function<QString(const ListedDevice& device)>;
    void set_adapter_of(AdapterOf adapter_of) { _adapter_of = std::move(adapter_of); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Device rows can be selected; header and blank rows cannot.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The list's changes, handed on to the UI thread. A device listed before
    // a clearing that the model has already shown is ignored; one listed
    // after a clearing that it has not heard of yet clears it first.
    void add_device(const DeviceList::Entry& device, std::uint64_t generation);
    void clear(std::uint64_t generation);
    // The list refused a device of this generation: it holds its most.
    void note_full(std::uint64_t generation);
    bool full() const { return _full; }
    // A listed device in a new state (moved, gone, back, sharing its
    // address or no longer): its row changes in place, or goes to its new
    // sorted place when what it is sorted by changed.
    void change_device(const DeviceList::Entry& before, const DeviceList::Entry& after,
                       std::uint64_t generation);

    // Shows only the devices whose name, address, link, model or UUID holds
    // `text`, ignoring case; empty text shows every device. One reset.
    void set_filter(const QString& text);
    const QString& filter() const { return _filter; }

    // The device behind an SSDP row, for its buttons; null for other rows.
    DeviceList::Entry device_at(int row) const;
    // The device behind a row of either section; null for other rows.
    DeviceList::Entry entry_at(int row) const;
    bool is_device_row(int row) const { return entry_at(row) != nullptr; }
    // The device rows counted on their own, SSDP then legacy: the model row
    // of the n-th device row (-1 past the end), and the place among them of
    // a model row (-1 for header and blank rows).
    int device_row(int n) const;
    int device_index(int row) const;
    // The header row of the section a device row is in; -1 for other rows.
    int section_header_row(int row) const;
    // The "SSDP Devices" row and the legacy block's header row.
    bool is_header_row(int row) const;
    // The device rows shown in each section.
    int ssdp_row_count() const { return static_cast<int>(_ssdp.size()); }
    int legacy_row_count() const { return static_cast<int>(_legacy.size()); }
    // The devices listed in each section, shown or not.
    int ssdp_device_count() const { return static_cast<int>(_all_ssdp.size()); }
    int legacy_device_count() const { return static_cast<int>(_all_legacy.size()); }
    // Listed SSDP devices of the maker's models (those with a settings
    // button), shown or not: the buttons column keeps its width while filtering.
    int maker_row_count() const { return _maker_rows; }
    // The devices shown, in table order.
    std::vector<DeviceList::Entry> shown_devices() const;
    // Listed SSDP devices that are gone, and those that share their address
    // with another: how many addresses, how many devices. Kept as rows
    // come, change and go.
    int gone_count() const { return _gone; }
    std::pair<int, int> shared_addresses() const {
        return {static_cast<int>(_sharing.size()), _sharing_devices};
    }
    // The model row of a listed device (by its identity); -1 when not shown.
    int row_of(const DeviceIdentity& identity) const;

    // A device's name as its row shows it, before its marks (see
    // shown_text): a maker's unit whose model another listed unit shares
    // ends in its UUID's end (see unit_name). `cut`: the name before that
    // end is cut to so many characters (shown_text_cut), the end kept.
    QString shown_name(const ListedDevice& device, qsizetype cut = -1) const;

    // The unit with this UUID was given `new_address`: its row says so,
    // with a mark beside its name, until it is listed there, and then that
    // it is. Forgotten at the next clearing (the next search).
    void mark_changed(const std::string& uuid, const std::string& new_address);
    ChangeMark changed_state(const std::string& uuid) const;

  signals:
    // The list refused a device: it holds its most (told once a search).
    void list_full();

  private:
    // The texts of a row as shown: see shown_text. The link opened is the
    // one the device sent.
    struct Row {
        std::string key;
        QString name;
        QString link;
        QString link_target;
        QString tag;
        QString address;
        QString model;
        QString firmware;
        QString uuid;
        QString serial;
        DeviceList::Entry device;
        QString note;           // see NoteRole
        bool end_kept = false;  // the name ends in the UUID's end
        ChangeMark changed = ChangeMark::none;

        // Made when first shown: most rows never are, and the column is
        // hidden unless asked for.
        mutable std::optional<QString> adapter = std::nullopt;

        bool matches(const QString& filter) const;
    };
    QString _text(const Row& row, int column) const;
    // Rows are shared between the list of all and the list shown, and
    // never change once made: a change of state makes a new row. Moving
    // one along in a list moves a pointer.
    using RowPtr = std::shared_ptr<const Row>;
    using Rows = std::vector<RowPtr>;
    RowPtr _row(const DeviceList::Entry& device) const;
    // Counts a listed SSDP device in (+1) or out (-1) of the status counts.
    void _count(const ListedDevice& device, int sign);

    enum class Place { top_header, ssdp, blank, legacy_header, legacy };
    struct Located {
        Place place;
        const Row* row = nullptr;
        int position = 0;  // within its section
    };
    Located _locate(int row) const;
    int _legacy_header_row() const { return ssdp_row_count() + 3; }
    // The stripes of the rows that follow an insertion have changed.
    void _restriped(int first_row, int last_row);
    // Shows a row that has been listed, at its sorted place.
    void _show(const RowPtr& row);
    // Makes the SSDP rows of the devices `which` picks anew (their names or
    // marks changed), in place.
    void _remake(const std::function<bool(const ListedDevice&)>& which);
    // Counts a maker's unit in or out of the models listed; the rows of its
    // model are made anew when that changes whether the model is shared.
    void _tally(const ListedDevice& device, int sign);
    bool _told_apart(const ListedDevice& device) const;
    // A unit marked changed is at its new address once listed there.
    void _note_arrival(const ListedDevice& device);

    // What is listed, and what of it is shown.
    Rows _all_ssdp;
    Rows _all_legacy;
    Rows _ssdp;
    Rows _legacy;
    QString _filter;
    int _maker_rows = 0;
    int _gone = 0;
    bool _full = false;
    // The addresses answered by more than one device, with how many of the
    // listed devices share each.
    std::map<std::string, int> _sharing;
    int _sharing_devices = 0;
    AdapterOf _adapter_of;
    std::uint64_t _generation = 0;
    ModelTally _models;
    struct Changed {
        std::string address;
        bool arrived = false;
    };
    std::map<std::string, Changed> _changed;  // by UUID
};

}  // namespace sondrik
