#include "table/table_model.h"

#include <QFont>
#include <QFontDatabase>
#include <algorithm>
#include <iterator>

#include "discovery/admission.h"

namespace sondrik {
namespace {

const QColor WHITE("white");
const QColor BLACK("black");

// The row of a new key: 1 + its position among all keys in sort order.
int position_of(const std::set<std::string>& keys, const std::string& key) {
    return static_cast<int>(std::distance(keys.begin(), keys.find(key)));
}

bool is_device_row(const GridRow& row) {
    const QString& tag = row.cells[0].tag;
    return tag != QLatin1String(ADDITIONAL_HEADER_TAG) && tag != QLatin1String(BLANK_LINE_TAG) &&
           tag != QLatin1String(HEADER_TAG);
}

}  // namespace

SondrikTableModel::SondrikTableModel(QObject* parent) : QAbstractTableModel(parent) {
    _grid.push_back(_header_row(QStringLiteral("SSDP Devices"), QLatin1String(HEADER_TAG), true));
    _recompute_visible();
}

int SondrikTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_visible.size());
}

int SondrikTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMNS;
}

int SondrikTableModel::view_row(int grid_row) const {
    auto it = std::lower_bound(_visible.begin(), _visible.end(), grid_row);
    return (it != _visible.end() && *it == grid_row) ? static_cast<int>(it - _visible.begin()) : -1;
}

const GridRow* SondrikTableModel::row_at(int view_row) const {
    if (view_row < 0 || view_row >= static_cast<int>(_visible.size())) return nullptr;
    return &*_grid[static_cast<std::size_t>(_visible[static_cast<std::size_t>(view_row)])];
}

QVariant SondrikTableModel::data(const QModelIndex& index, int role) const {
    const GridRow* row = row_at(index.row());
    if (row == nullptr || index.column() < 0 || index.column() >= COLUMNS) return {};
    const Cell& cell = row->cells[static_cast<std::size_t>(index.column())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return cell.kind == CellKind::label ? QVariant(cell.text) : QVariant();
        case Qt::BackgroundRole:
            return cell.background;
        case Qt::ForegroundRole:
            return cell.foreground;
        case Qt::FontRole: {
            if (!cell.bold && !cell.underline) return {};
            QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            font.setBold(cell.bold);
            font.setUnderline(cell.underline);
            return font;
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (cell.centred ? Qt::AlignHCenter : Qt::AlignLeft));
        case TagRole:
            return cell.tag;
        case LinkRole:
            return cell.link;
        case KindRole:
            return static_cast<int>(cell.kind);
        case PointerRole:
            return cell.pointer;
        case LineRole:
            return cell.line;
        default:
            return {};
    }
}

QColor SondrikTableModel::stripe_color(int r) const {
    const bool even = (legacy_header_row != 0 && r > legacy_header_row)
                          ? (r - legacy_header_row) % 2 == 0
                          : r % 2 == 0;
    return even ? QColor(EVEN_ROW_COLOR) : WHITE;
}

static Cell make_cell(CellKind kind, const QString& tag, const QString& text,
                      const QColor& background, const QColor& foreground = BLACK) {
    Cell cell;
    cell.kind = kind;
    cell.tag = tag;
    cell.text = text;
    cell.background = background;
    cell.foreground = foreground;
    return cell;
}

GridRow SondrikTableModel::_header_row(const QString& title, const QString& tag, bool top) const {
    GridRow row;
    const QColor header(HEADER_COLOR);
    row.cells[0] = make_cell(CellKind::label, tag, title, header);
    row.cells[0].centred = true;
    row.cells[1] = make_cell(CellKind::separator, tag, {}, header);
    row.cells[1].line = true;
    row.cells[2] = make_cell(CellKind::label, tag, QStringLiteral("URL"), header);
    row.cells[2].centred = true;
    row.cells[3] = row.cells[1];
    // The top header's buttons column is a header-coloured area; the legacy
    // header's is tagged blank.
    row.cells[4] =
        make_cell(CellKind::area, top ? tag : QString(QLatin1String(BLANK_LINE_TAG)), {}, header);
    return row;
}

GridRow SondrikTableModel::_blank_row() const {
    GridRow row;
    const QString tag = QLatin1String(BLANK_LINE_TAG);
    for (auto& cell : row.cells) cell = make_cell(CellKind::area, tag, {}, WHITE);
    row.cells[0].kind = row.cells[2].kind = CellKind::label;
    return row;
}

GridRow SondrikTableModel::_device_row(const QString& name, const QString& link,
                                       const QColor& color, const QString& tag,
                                       bool with_buttons) const {
    GridRow row;
    const bool clickable = tag != QLatin1String(TAG_NOT_LOCAL.data());
    row.cells[0] = make_cell(CellKind::label, tag, name, color);
    row.cells[0].bold = clickable;
    row.cells[1] = make_cell(CellKind::separator, tag, {}, color);
    row.cells[2] =
        make_cell(CellKind::label, tag, link, color, clickable ? QColor(LINK_COLOR) : BLACK);
    row.cells[2].underline = clickable;
    row.cells[2].pointer = clickable;
    row.cells[2].link = link;
    row.cells[3] = row.cells[1];
    row.cells[4] = make_cell(with_buttons ? CellKind::buttons : CellKind::area, tag, {}, color);
    return row;
}

void SondrikTableModel::_recompute_visible() {
    _visible.clear();
    for (std::size_t r = 0; r < _grid.size(); ++r)
        if (_grid[r]) _visible.push_back(static_cast<int>(r));
}

void SondrikTableModel::_place(int grid_row, GridRow row) {
    if (static_cast<int>(_grid.size()) <= grid_row) _grid.resize(static_cast<std::size_t>(grid_row) + 1);
    // Shown rows before this one, counted before it is placed.
    const int at = static_cast<int>(
        std::lower_bound(_visible.begin(), _visible.end(), grid_row) - _visible.begin());
    beginInsertRows({}, at, at);
    _grid[static_cast<std::size_t>(grid_row)] = std::move(row);
    _recompute_visible();
    endInsertRows();
}

void SondrikTableModel::move_table_rows(int row_start) {
    if (row_start < 1) row_start = 1;  // the top header never moves
    if (row_start >= static_cast<int>(_grid.size())) return;  // nothing placed there
    _grid.insert(_grid.begin() + row_start, std::nullopt);
    if (legacy_header_row != 0 && legacy_header_row >= row_start) {
        ++legacy_header_row;
        ++legacy_last_row;
    }
    int first_changed = -1;
    for (int r = row_start + 1; r < static_cast<int>(_grid.size()); ++r) {
        auto& row = _grid[static_cast<std::size_t>(r)];
        if (!row || !is_device_row(*row)) continue;
        const QColor color = stripe_color(r);
        for (auto& cell : row->cells) cell.background = color;
        if (first_changed < 0) first_changed = r;
    }
    _recompute_visible();
    if (first_changed >= 0)
        emit dataChanged(index(view_row(first_changed), 0), index(rowCount() - 1, COLUMNS - 1),
                         {Qt::BackgroundRole});
}

void SondrikTableModel::add_row_ssdp_item(const QString& name, const QString& link,
                                          const std::string& ip_address,
                                          const std::optional<std::string>& uuid,
                                          const Properties& other_data, const QString& tag) {
    if (!ip_dict_whole.insert(ip_address).second) return;
    const std::string key = (name + link).toStdString();
    if (!ssdp_dict.insert(key).second) return;
    const int p = 1 + position_of(ssdp_dict, key);
    if (p < last_row) move_table_rows(p);
    const QColor color = p % 2 == 0 ? QColor(EVEN_ROW_COLOR) : WHITE;
    GridRow row = _device_row(name, link, color, tag, true);
    row.device = RowDevice{name, uuid, other_data};
    _place(p, std::move(row));
    ++last_row;
}

void SondrikTableModel::add_row_old_item(const QString& name, const QString& link,
                                         const QString& tag) {
    if (!ip_dict_whole.insert(link.toStdString()).second) return;
    if (legacy_last_row == 0) {
        _place(last_row + 1, _blank_row());
        _place(last_row + 2, _blank_row());
        legacy_header_row = last_row + 3;
        _place(legacy_header_row,
               _header_row(QStringLiteral("Legacy Protocol Devices"),
                           QLatin1String(ADDITIONAL_HEADER_TAG), false));
        legacy_last_row = legacy_header_row + 2;
    }
    const std::string key = name.toStdString();
    legacy_dict.insert(key);
    const int p = legacy_header_row + 1 + position_of(legacy_dict, key);
    if (p < legacy_last_row) move_table_rows(p);
    const QColor color = (p - legacy_header_row) % 2 == 0 ? QColor(EVEN_ROW_COLOR) : WHITE;
    _place(p, _device_row(name, link, color, tag, false));
    ++legacy_last_row;
}

void SondrikTableModel::delete_all_rows() {
    beginResetModel();
    _grid.resize(1);
    last_row = 1;
    legacy_header_row = 0;
    legacy_last_row = 0;
    ssdp_dict.clear();
    legacy_dict.clear();
    ip_dict_whole.clear();
    _recompute_visible();
    endResetModel();
}

}  // namespace sondrik
