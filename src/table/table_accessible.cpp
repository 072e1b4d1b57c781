#include "table/table_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "table/button_settings.h"
#include "table/device_view.h"
#include "table/table_model.h"

namespace sondrik {
namespace {

// Beyond this many rows selected or let go at once, one event says that the
// selection changed instead of one for each row.
constexpr int SELECTION_EVENTS = 32;

const SondrikTableModel* rows_of(const DeviceView* view) {
    return view ? qobject_cast<const SondrikTableModel*>(view->model()) : nullptr;
}

// Which model rows and columns the accessible table shows, worked out
// afresh for each question (rows come and go, columns are shown and
// hidden): the device rows the view shows, and the columns the view shows
// that are not spacers.
class Layout {
  public:
    explicit Layout(const DeviceView* view) : _model(rows_of(view)) {
        if (_model == nullptr) return;
        // Spacers are separator cells in every row but the blank ones: asked
        // of a device row, or of the top header row while there is none.
        const int probe = std::max(0, _model->device_row(0));
        for (int c = 0; c < _model->columnCount(); ++c) {
            const auto kind = static_cast<CellKind>(
                _model->index(probe, c).data(SondrikTableModel::KindRole).toInt());
            if (kind != CellKind::separator && !view->isColumnHidden(c)) _columns.push_back(c);
        }
        // Rows hidden by the view are looked for only while there are any.
        _all_rows = view->verticalHeader()->hiddenSectionCount() == 0;
        const int devices = _model->ssdp_row_count() + _model->legacy_row_count();
        if (_all_rows) {
            _rows = devices;
            return;
        }
        for (int n = 0; n < devices; ++n)
            if (const int row = _model->device_row(n); !view->isRowHidden(row))
                _shown.push_back(row);
        _rows = static_cast<int>(_shown.size());
    }

    int rows() const { return _rows; }
    int columns() const { return static_cast<int>(_columns.size()); }
    int model_row(int row) const {
        if (row < 0 || row >= _rows) return -1;
        return _all_rows ? _model->device_row(row) : _shown[static_cast<std::size_t>(row)];
    }
    int model_column(int column) const {
        return column < 0 || column >= columns() ? -1 : _columns[static_cast<std::size_t>(column)];
    }
    int row_of(int model_row) const {
        if (_model == nullptr) return -1;
        if (_all_rows) return _model->device_index(model_row);
        const auto at = std::lower_bound(_shown.begin(), _shown.end(), model_row);
        return at != _shown.end() && *at == model_row ? static_cast<int>(at - _shown.begin()) : -1;
    }
    int column_of(int model_column) const {
        const auto at = std::find(_columns.begin(), _columns.end(), model_column);
        return at == _columns.end() ? -1 : static_cast<int>(at - _columns.begin());
    }
    QModelIndex index(int row, int column) const {
        const int r = model_row(row), c = model_column(column);
        return r < 0 || c < 0 ? QModelIndex() : _model->index(r, c);
    }

  private:
    const SondrikTableModel* _model;
    std::vector<int> _columns;
    bool _all_rows = true;
    std::vector<int> _shown;  // model rows shown, while some are hidden
    int _rows = 0;
};

// The row buttons of a cell that a user can reach, left to right.
QList<RowButton*> cell_buttons(const DeviceView* view, const QModelIndex& index) {
    auto* buttons = qobject_cast<ButtonSettings*>(view->indexWidget(index));
    return buttons ? buttons->buttons() : QList<RowButton*>();
}

QAccessibleInterface* table_of(const DeviceView* view) {
    return QAccessible::queryAccessibleInterface(const_cast<DeviceView*>(view));
}

// The header of a column, as the column's header cell.
class HeaderAccessible : public QAccessibleInterface {
  public:
    HeaderAccessible(DeviceView* view, int model_column) : _view(view), _column(model_column) {}

    bool isValid() const override { return _view && _view->model(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _view ? _view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return table_of(_view); }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return {};
        return _view->model()->headerData(_column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // The view shows no header of its own: the header has no place on screen.
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invalid = !isValid();
        s.invisible = true;
        return s;
    }

  private:
    QPointer<DeviceView> _view;
    int _column;
};

class TableAccessible;

// One cell of the table; in the buttons column, the parent of its row's
// buttons once they exist.
class CellAccessible : public QAccessibleInterface,
                       public QAccessibleTableCellInterface,
                       public QAccessibleActionInterface {
  public:
    CellAccessible(DeviceView* view, const QModelIndex& index) : _view(view), _index(index) {}

    bool isValid() const override { return _view && _index.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _view ? _view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return table_of(_view); }
    int childCount() const override {
        return isValid() ? static_cast<int>(cell_buttons(_view, _index).size()) : 0;
    }
    QAccessibleInterface* child(int i) const override {
        if (!isValid()) return nullptr;
        const QList<RowButton*> buttons = cell_buttons(_view, _index);
        if (i < 0 || i >= buttons.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(buttons[i]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!isValid() || child == nullptr) return -1;
        return static_cast<int>(
            cell_buttons(_view, _index).indexOf(qobject_cast<RowButton*>(child->object())));
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
        return nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Description)
            return _index.data(SondrikTableModel::NoteRole).toString();
        if (t != QAccessible::Name) return {};
        const QVariant text = _index.data(Qt::AccessibleTextRole);
        return text.isValid() ? text.toString() : _index.data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = _view->visualRect(_index);
        return QRect(_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const QRect r = _view->visualRect(_index);
        if (!r.intersects(_view->viewport()->rect())) {
            s.invisible = true;
            s.offscreen = true;
        }
        s.selectable = (_index.flags() & Qt::ItemIsSelectable) != 0;
        s.selected = isSelected();
        s.focusable = true;
        s.focused = _view->hasFocus() && _view->currentIndex() == _index;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override {
        return isValid() && _view->selectionModel() && _view->selectionModel()->isSelected(_index);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override {
        return isValid() ? Layout(_view).column_of(_index.column()) : -1;
    }
    int rowIndex() const override { return isValid() ? Layout(_view).row_of(_index.row()) : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // QAccessibleActionInterface: a link that the mouse would open.
    QStringList actionNames() const override {
        if (isValid() && _index.data(SondrikTableModel::PointerRole).toBool())
            return {pressAction()};
        return {};
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && !actionNames().isEmpty()) _view->activate_link(_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    QModelIndex index() const { return _index; }

  private:
    QPointer<DeviceView> _view;
    QPersistentModelIndex _index;
};

class TableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit TableAccessible(DeviceView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    ~TableAccessible() override {
        _forget(_cells);
        _forget(_headers);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiSelectable = _view()->selectionMode() == QAbstractItemView::ExtendedSelection ||
                            _view()->selectionMode() == QAbstractItemView::MultiSelection;
        return s;
    }

    int childCount() const override {
        const Layout layout(_view());
        return layout.rows() * layout.columns();
    }
    QAccessibleInterface* child(int i) const override {
        const Layout layout(_view());
        if (i < 0 || layout.columns() == 0) return nullptr;
        return _cell(layout.index(i / layout.columns(), i % layout.columns()));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        auto* cell = dynamic_cast<const CellAccessible*>(child);
        if (cell == nullptr || !cell->isValid()) return -1;
        return index_of(cell->index());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = _view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = _view()->indexAt(local);
        return index_of(index) < 0 ? nullptr : _cell(index);
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The child number of a model cell; -1 for cells the table leaves out.
    int index_of(const QModelIndex& index) const {
        if (!index.isValid()) return -1;
        const Layout layout(_view());
        const int row = layout.row_of(index.row()), column = layout.column_of(index.column());
        return row < 0 || column < 0 ? -1 : row * layout.columns() + column;
    }

    QAccessibleInterface* header(int model_column) const {
        if (QAccessible::Id id = _headers.value(model_column))
            return QAccessible::accessibleInterface(id);
        auto* header = new HeaderAccessible(_view(), model_column);
        _headers.insert(model_column, QAccessible::registerAccessibleInterface(header));
        return header;
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return _cell(Layout(_view()).index(row, column));
    }
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        const Layout layout(_view());
        QList<QAccessibleInterface*> cells;
        for (const int row : selectedRows())
            for (int c = 0; c < layout.columns(); ++c) cells << _cell(layout.index(row, c));
        return cells;
    }
    QString columnDescription(int column) const override {
        const int c = Layout(_view()).model_column(column);
        return c < 0 ? QString() : _view()->model()->headerData(c, Qt::Horizontal).toString();
    }
    // A row's section, as its header row names it.
    QString rowDescription(int row) const override {
        const SondrikTableModel* model = rows_of(_view());
        const int header = model ? model->section_header_row(Layout(_view()).model_row(row)) : -1;
        return header < 0 ? QString()
                          : model->index(header, SondrikTableModel::NAME_COLUMN).data().toString();
    }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return Layout(_view()).columns(); }
    int rowCount() const override { return Layout(_view()).rows(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> rows;
        if (_view()->selectionModel() == nullptr) return rows;
        const Layout layout(_view());
        for (const QModelIndex& index : _view()->selectionModel()->selectedRows())
            if (const int row = layout.row_of(index.row()); row >= 0) rows << row;
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        const int r = Layout(_view()).model_row(row);
        return r >= 0 && _view()->selectionModel() &&
               _view()->selectionModel()->isRowSelected(r, {});
    }
    // Whole rows are selected, as with the mouse and the keyboard.
    bool selectRow(int row) override { return _select(row, QItemSelectionModel::Select); }
    bool unselectRow(int row) override { return _select(row, QItemSelectionModel::Deselect); }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged) return;
        // Rows move as devices come: a cell goes with its device row, and is
        // filed again under the place it has now.
        QHash<QPair<int, int>, QAccessible::Id> kept;
        for (const QAccessible::Id id : std::as_const(_cells)) {
            auto* cell = dynamic_cast<CellAccessible*>(QAccessible::accessibleInterface(id));
            if (cell && cell->isValid())
                kept.insert({cell->index().row(), cell->index().column()}, id);
            else
                QAccessible::deleteAccessibleInterface(id);
        }
        _cells = std::move(kept);
    }

  private:
    DeviceView* _view() const { return static_cast<DeviceView*>(widget()); }

    // The cell of a model index, made once and kept while it is valid.
    QAccessibleInterface* _cell(const QModelIndex& index) const {
        if (!index.isValid()) return nullptr;
        const QPair<int, int> key{index.row(), index.column()};
        if (QAccessible::Id id = _cells.value(key)) {
            auto* cell = dynamic_cast<CellAccessible*>(QAccessible::accessibleInterface(id));
            if (cell && cell->index() == index) return cell;
            QAccessible::deleteAccessibleInterface(id);
        }
        auto* cell = new CellAccessible(_view(), index);
        _cells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    bool _select(int row, QItemSelectionModel::SelectionFlag how) {
        DeviceView* view = _view();
        const QModelIndex index = Layout(view).index(row, 0);
        if (!index.isValid() || view->selectionModel() == nullptr ||
            view->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        QItemSelectionModel::SelectionFlags flags = how | QItemSelectionModel::Rows;
        if (how == QItemSelectionModel::Select &&
            view->selectionMode() == QAbstractItemView::SingleSelection)
            flags |= QItemSelectionModel::Clear;
        view->selectionModel()->select(index, flags);
        return true;
    }

    template <typename Hash>
    static void _forget(Hash& ids) {
        for (const QAccessible::Id id : std::as_const(ids))
            QAccessible::deleteAccessibleInterface(id);
        ids.clear();
    }

    mutable QHash<QPair<int, int>, QAccessible::Id> _cells;
    mutable QHash<int, QAccessible::Id> _headers;
};

QList<QAccessibleInterface*> CellAccessible::columnHeaderCells() const {
    auto* table = dynamic_cast<TableAccessible*>(parent());
    if (!isValid() || table == nullptr) return {};
    return {table->header(_index.column())};
}

TableAccessible* accessible_table(DeviceView* view) {
    return dynamic_cast<TableAccessible*>(QAccessible::queryAccessibleInterface(view));
}

// A row button as a push button whose parent is its table cell, named with
// what it does and the device's name: a screen reader moving from button to
// button says which device each is for.
class RowButtonAccessible : public QAccessibleWidget {
  public:
    explicit RowButtonAccessible(RowButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessibleInterface* parent() const override {
        DeviceView* view = _view();
        TableAccessible* table = view ? accessible_table(view) : nullptr;
        const int at = table ? table->index_of(view->index_of_widget(widget())) : -1;
        return at < 0 ? QAccessibleWidget::parent() : table->child(at);
    }

    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t != QAccessible::Name) return text;
        auto* view = _view();
        const QModelIndex index = view ? view->index_of_widget(widget()) : QModelIndex();
        const QString device =
            index.isValid()
                ? index.siblingAtColumn(SondrikTableModel::NAME_COLUMN).data().toString()
                : QString();
        return device.isEmpty() ? text : text + QStringLiteral(", ") + device;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Tab reaches it through the table.
        s.focusable = widget()->isEnabled();
        return s;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (action != pressAction()) return QAccessibleWidget::doAction(action);
        // Pressed later, so that a dialog the button opens does not hold up
        // the caller of the action.
        if (widget()->isEnabled()) static_cast<RowButton*>(widget())->animateClick();
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

  private:
    DeviceView* _view() const {
        for (QWidget* w = widget()->parentWidget(); w; w = w->parentWidget())
            if (auto* view = qobject_cast<DeviceView*>(w)) return view;
        return nullptr;
    }
};

}  // namespace

QAccessibleInterface* table_accessible_factory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<DeviceView*>(object)) return new TableAccessible(view);
    if (auto* button = qobject_cast<RowButton*>(object)) return new RowButtonAccessible(button);
    return nullptr;
}

void notify_selection_changed(DeviceView* view, const QItemSelection& selected,
                              const QItemSelection& deselected) {
    if (!QAccessible::isActive()) return;
    TableAccessible* table = accessible_table(view);
    if (table == nullptr) return;
    // One event per row, for the row's first cell: whole rows are selected.
    auto rows = [](const QItemSelection& selection) {
        QSet<int> rows;
        for (const QItemSelectionRange& range : selection)
            for (int r = range.top(); r <= range.bottom(); ++r) rows.insert(r);
        return rows;
    };
    const QSet<int> added = rows(selected), removed = rows(deselected);
    if (added.size() + removed.size() > SELECTION_EVENTS) {
        QAccessibleEvent event(view, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&event);
        return;
    }
    const int first_column = Layout(view).model_column(0);
    if (first_column < 0) return;
    auto send = [&](const QSet<int>& which, QAccessible::Event type) {
        for (const int row : which) {
            const int child = table->index_of(view->model()->index(row, first_column));
            if (child < 0) continue;
            QAccessibleEvent event(view, type);
            event.setChild(child);
            QAccessible::updateAccessibility(&event);
        }
    };
    send(removed, QAccessible::SelectionRemove);
    send(added, QAccessible::SelectionAdd);
}

void notify_current_changed(DeviceView* view, const QModelIndex& current) {
    // Only while the table has the focus: a row made current meanwhile is
    // no place the user has moved to.
    if (!QAccessible::isActive() || !view->hasFocus()) return;
    TableAccessible* table = accessible_table(view);
    const int child = table ? table->index_of(current) : -1;
    if (child < 0) return;
    QAccessibleEvent event(view, QAccessible::Focus);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

}  // namespace sondrik
