// The device table's grid as a Qt model: grid rows of five cells (name,
// separator, link, separator, buttons), each with its tag, text, colours and
// font, and the insertion rules that keep SSDP rows and the legacy block
// sorted and striped. Grid rows that hold no cell are not shown. Used on the
// UI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <array>
#include <optional>
#include <set>
#include <string>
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

struct Cell {
    CellKind kind = CellKind::area;
    QString tag;
    QString text;
    QColor background;
    QColor foreground;
    bool bold = false;
    bool underline = false;
    bool centred = false;
    bool pointer = false;     // the pointing-hand cursor over it
    bool line = false;        // a separator that draws its line
    QString link;             // the link cell's own text
};

// What a row's buttons act on.
struct RowDevice {
    QString name;
    std::optional<std::string> uuid;  // none: foreign; empty: settings unavailable
    Properties other_data;
};

struct GridRow {
    std::array<Cell, 5> cells;
    std::optional<RowDevice> device;  // SSDP rows only
};

class SondrikTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { TagRole = Qt::UserRole + 1, LinkRole, KindRole, PointerRole, LineRole };
    static constexpr int COLUMNS = 5;

    explicit SondrikTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void add_row_ssdp_item(const QString& name, const QString& link, const std::string& ip_address,
                           const std::optional<std::string>& uuid, const Properties& other_data,
                           const QString& tag);
    void add_row_old_item(const QString& name, const QString& link, const QString& tag);
    void move_table_rows(int row_start);
    void delete_all_rows();

    int last_row = 1;
    int legacy_header_row = 0;
    int legacy_last_row = 0;
    std::set<std::string> ssdp_dict;    // name + link, UTF-8: byte order is code point order
    std::set<std::string> legacy_dict;  // name
    std::set<std::string> ip_dict_whole;

    // The grid itself, for tests and the view: empty optionals are empty grid rows.
    const std::vector<std::optional<GridRow>>& grid() const { return _grid; }
    // The grid row shown as view row `row`, and back (-1 when not shown).
    int grid_row(int row) const { return _visible.at(static_cast<std::size_t>(row)); }
    int view_row(int grid_row) const;
    const GridRow* row_at(int view_row) const;

    // Stripe colour of a device row at grid row r.
    QColor stripe_color(int r) const;

private:
    void _place(int grid_row, GridRow row);
    void _recompute_visible();
    GridRow _header_row(const QString& title, const QString& tag, bool top) const;
    GridRow _blank_row() const;
    GridRow _device_row(const QString& name, const QString& link, const QColor& color,
                        const QString& tag, bool with_buttons) const;

    std::vector<std::optional<GridRow>> _grid;
    std::vector<int> _visible;
};

}  // namespace sondrik
