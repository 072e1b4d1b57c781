// The device list as a Qt model: the SSDP devices and the legacy devices,
// each a sorted list, shown as rows below a header row; the legacy block
// (two blank rows, its header, its devices) follows once it has a device.
// Header rows and stripes follow from a row's place. The list decides what
// is listed; this model only shows it, and lives on the UI thread.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <cstdint>
#include <string>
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

class SondrikTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Role { TagRole = Qt::UserRole + 1, LinkRole, KindRole, PointerRole, LineRole };
    enum Column { NAME_COLUMN = 0, LINK_COLUMN = 2, BUTTONS_COLUMN = 4, COLUMNS = 5 };

    explicit SondrikTableModel(QObject* parent = nullptr);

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
    int ssdp_row_count() const { return static_cast<int>(_ssdp.size()); }
    int legacy_row_count() const { return static_cast<int>(_legacy.size()); }
    // SSDP rows of the maker's models (those with a settings button).
    int maker_row_count() const { return _maker_rows; }

  private:
    struct Row {
        std::string key;
        QString name;
        QString link;
        QString tag;
        DeviceList::Entry device;
    };
    using Rows = std::vector<Row>;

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

    Rows _ssdp;
    Rows _legacy;
    int _maker_rows = 0;
    std::uint64_t _generation = 0;
};

}  // namespace sondrik
