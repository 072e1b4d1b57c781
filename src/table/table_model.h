// The device table as a Qt model: the SSDP devices and the legacy devices,
// each a sorted list, shown as rows below a header row; the legacy block
// (two blank rows, its header, its devices) follows once it has a device.
// Header rows and stripes follow from a row's place. Changed on the UI
// thread only; whether an address is listed may be asked from any thread.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "discovery/description.h"

namespace sondrik {

inline constexpr const char* EVEN_ROW_COLOR = "#eAeFeF";
inline constexpr const char* HEADER_COLOR = "#ced0d0";
inline constexpr const char* LINK_COLOR = "blue";
inline constexpr const char* HEADER_TAG = "header";
inline constexpr const char* ADDITIONAL_HEADER_TAG = "header_add";
inline constexpr const char* BLANK_LINE_TAG = "blank";

enum class CellKind { label, separator, area, buttons };

// What a row's buttons act on.
struct RowDevice {
    QString name;
    std::optional<std::string> uuid;  // none: foreign; empty: settings unavailable
    Properties other_data;
};

class SondrikTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Role { TagRole = Qt::UserRole + 1, LinkRole, KindRole, PointerRole, LineRole };
    enum Column { NAME_COLUMN = 0, LINK_COLUMN = 2, BUTTONS_COLUMN = 4, COLUMNS = 5 };
    enum class Section { ssdp, legacy };

    explicit SondrikTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Adds the row at its sorted place, or drops it: an address already
    // listed in the section, or (SSDP) a name and link already shown.
    void add_row_ssdp_item(const QString& name, const QString& link, const std::string& ip_address,
                           const std::optional<std::string>& uuid, const Properties& other_data,
                           const QString& tag);
    void add_row_old_item(const QString& name, const QString& link, const QString& tag);
    void delete_all_rows();

    // True when a row for this address was added to (or dropped from) the
    // section since the last clearing; any thread.
    bool lists(Section section, const std::string& address) const;

    // The device behind an SSDP row, for its buttons; nullptr for other rows.
    const RowDevice* device_at(int row) const;
    int ssdp_row_count() const { return static_cast<int>(_ssdp.size()); }
    // SSDP rows of the maker's models (those with a settings button).
    int maker_row_count() const { return _maker_rows; }

  private:
    struct Row {
        std::string key;  // sort key, UTF-8: byte order is code point order
        QString name;
        QString link;
        QString tag;
        std::optional<RowDevice> device;  // SSDP rows
    };
    using Rows = std::vector<std::unique_ptr<Row>>;

    enum class Place { top_header, ssdp, blank, legacy_header, legacy };
    struct Located {
        Place place;
        const Row* row = nullptr;
        int position = 0;  // within its section
    };
    Located _locate(int row) const;
    int _legacy_header_row() const { return ssdp_row_count() + 3; }
    bool _record(Section section, const std::string& address);
    // The first row whose key is not less than key.
    static Rows::iterator _lower_bound(Rows& rows, const std::string& key);
    // The stripes of the rows that follow an insertion have changed.
    void _restriped(int first_row, int last_row);

    Rows _ssdp;
    Rows _legacy;
    int _maker_rows = 0;
    mutable std::mutex _listed_mutex;
    std::set<std::pair<Section, std::string>> _listed;
};

}  // namespace sondrik
