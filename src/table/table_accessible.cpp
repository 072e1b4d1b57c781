#include "table/table_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "table/button_settings.h"
#include "table/device_view.h"
#include "table/table_model.h"

namespace sondrik {
namespace {

// The row buttons of a cell that a user can reach, left to right.
QList<RowButton*> cell_buttons(const DeviceView* view, const QModelIndex& index) {
    auto* buttons = qobject_cast<ButtonSettings*>(view->indexWidget(index));
    return buttons ? buttons->buttons() : QList<RowButton*>();
}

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
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(_view.data());
    }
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
        if (!isValid() || t != QAccessible::Name) return {};
        return _index.data(Qt::AccessibleTextRole).toString();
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
    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return _index.column(); }
    int rowIndex() const override { return _index.row(); }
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
    ~TableAccessible() override { _forget_cells(); }

    int childCount() const override { return rowCount() * columnCount(); }
    QAccessibleInterface* child(int i) const override {
        const int columns = columnCount();
        if (i < 0 || columns == 0 || i >= childCount()) return nullptr;
        return cellAt(i / columns, i % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        auto* cell = dynamic_cast<const CellAccessible*>(child);
        if (cell == nullptr || cell->parent() != this || !cell->index().isValid()) return -1;
        return cell->index().row() * columnCount() + cell->index().column();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = _view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = _view()->indexAt(local);
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        QAbstractItemModel* model = _view()->model();
        if (model == nullptr || row < 0 || column < 0 || row >= model->rowCount() ||
            column >= model->columnCount())
            return nullptr;
        const int key = row * columnCount() + column;
        if (QAccessible::Id id = _cells.value(key)) {
            auto* cell = dynamic_cast<CellAccessible*>(QAccessible::accessibleInterface(id));
            // Rows move as devices are inserted: a cell is kept for its index.
            if (cell && cell->index().row() == row && cell->index().column() == column) return cell;
            QAccessible::deleteAccessibleInterface(id);
            _cells.remove(key);
        }
        auto* cell = new CellAccessible(_view(), model->index(row, column));
        _cells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override {
        QAbstractItemModel* model = _view()->model();
        return model ? model->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override {
        return _view()->model() ? _view()->model()->columnCount() : 0;
    }
    int rowCount() const override { return _view()->model() ? _view()->model()->rowCount() : 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { _forget_cells(); }

  private:
    DeviceView* _view() const { return static_cast<DeviceView*>(widget()); }
    void _forget_cells() {
        for (QAccessible::Id id : std::as_const(_cells)) QAccessible::deleteAccessibleInterface(id);
        _cells.clear();
    }

    mutable QHash<int, QAccessible::Id> _cells;
};

// A row button as a push button whose parent is its table cell.
class RowButtonAccessible : public QAccessibleWidget {
  public:
    explicit RowButtonAccessible(RowButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessibleInterface* parent() const override {
        auto* view = _view();
        if (view == nullptr) return QAccessibleWidget::parent();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
        const QModelIndex index = view->index_of_widget(widget());
        if (table == nullptr || table->tableInterface() == nullptr || !index.isValid())
            return QAccessibleWidget::parent();
        return table->tableInterface()->cellAt(index.row(), index.column());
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

}  // namespace sondrik
