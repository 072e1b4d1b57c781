#include "table/device_view.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

#include "table/table_accessible.h"
#include "table/table_model.h"
#include "ui/contrast.h"
#include "ui/cursor.h"

namespace sondrik {
namespace {

// A sunken line down the cell at x, as the header rows draw between columns.
void draw_line(QPainter* painter, const QStyleOptionViewItem& option, int x) {
    painter->setPen(QPen(option.palette.color(QPalette::Mid), 1));
    painter->drawLine(x, option.rect.top(), x, option.rect.bottom());
    painter->setPen(QPen(option.palette.color(QPalette::Light), 1));
    painter->drawLine(x + 1, option.rect.top(), x + 1, option.rect.bottom());
}

// Draws the cells as the model describes them; separators of header rows
// draw a vertical line, as do the optional columns' header cells at their
// left edge. A text cut short shows its whole text as a tooltip.
class CellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto kind = static_cast<CellKind>(index.data(SondrikTableModel::KindRole).toInt());
        if (kind != CellKind::label) {
            const bool selected = option.state & QStyle::State_Selected;
            const QPalette::ColorGroup group =
                option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
            painter->fillRect(option.rect, selected
                                               ? option.palette.color(group, QPalette::Highlight)
                                               : index.data(Qt::BackgroundRole).value<QColor>());
            if (index.data(SondrikTableModel::LineRole).toBool())
                draw_line(painter, option, option.rect.center().x());
            return;
        }
        // A selected row shows the selection colours; the current cell has
        // no focus frame of its own, the whole row being what is chosen.
        QStyleOptionViewItem plain = option;
        plain.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        // UUIDs handed out in series differ at their end, which is what a
        // cut must keep: in the UUID column, and in the names of units that
        // end in their UUID's end.
        if (index.data(SondrikTableModel::EndKeptRole).toBool())
            plain.textElideMode = Qt::ElideMiddle;
        else if (!index.data(SondrikTableModel::NoteRole).toString().isEmpty())
            plain.textElideMode = Qt::ElideMiddle;
        QStyledItemDelegate::paint(painter, plain, index);
        if (index.data(SondrikTableModel::LineRole).toBool())
            draw_line(painter, option, option.rect.left());
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString full = index.data(Qt::ToolTipRole).toString();
        // A note (a shared address, a device gone) is always worth telling.
        const bool note = !index.data(SondrikTableModel::NoteRole).toString().isEmpty();
        if (!full.isEmpty() && (note || sizeHint(option, index).width() > option.rect.width())) {
            QToolTip::showText(event->globalPos(), full, view->viewport(), option.rect);
            return true;
        }
        // A text shown whole needs no tooltip.
        QToolTip::hideText();
        event->ignore();
        return true;
    }

    // Row buttons fill their whole cell, so the stripe runs under them.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }
};

constexpr int WHEEL_NOTCH = 120;
constexpr const char* CELL_PROPERTY = "sondrik_cell";

}  // namespace

DeviceView::DeviceView(QWidget* parent) : QTableView(parent) {
    static const bool accessible_installed = [] {
        QAccessible::installFactory(table_accessible_factory);
        return true;
    }();
    (void)accessible_installed;
    setObjectName(QStringLiteral("device_table"));
    setAccessibleName(tr("Devices"));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(std::max(24, fontMetrics().height() + 8));
    setItemDelegate(new CellDelegate(this));
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    // The selection keeps the theme's colours, darkened (or lightened) where
    // its text would not read on them: Fusion's own blue gives white text
    // only 3.7 : 1.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor text = p.color(group, QPalette::HighlightedText);
        const QColor away = relative_luminance(text) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
        p.setColor(group, QPalette::Highlight,
                   readable_on(p.color(group, QPalette::Highlight), text, away));
    }
    setPalette(p);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    resize(500, 300);

    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        const QString link = index.data(SondrikTableModel::LinkRole).toString();
        if (index.column() == SondrikTableModel::LINK_COLUMN) activate_link(index);
    });
    // A double click on the link itself has opened it with its first click.
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() != SondrikTableModel::LINK_COLUMN)
            activate_link(index.siblingAtColumn(SondrikTableModel::LINK_COLUMN));
    });
}

int DeviceView::_device_row_from(int row, int step) const {
    const auto* rows = qobject_cast<const SondrikTableModel*>(model());
    if (rows == nullptr) return -1;
    for (; row >= 0 && row < rows->rowCount(); row += step)
        if (rows->is_device_row(row) && !isRowHidden(row)) return row;
    return -1;
}

QModelIndex DeviceView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // The cursor moves through the device rows only, in whole rows: header
    // and blank rows are passed over, Home and End go to the first and last
    // device row with or without Ctrl.
    if (model() == nullptr) return {};
    const QModelIndex current = currentIndex();
    const int from = current.isValid() ? current.row() : -1;
    const int last = model()->rowCount() - 1;
    int row = -1;
    switch (action) {
        case MoveHome:
            row = _device_row_from(0, 1);
            break;
        case MoveEnd:
            row = _device_row_from(last, -1);
            break;
        case MoveUp:
        case MovePrevious:
            row = from < 0 ? _device_row_from(0, 1) : _device_row_from(from - 1, -1);
            break;
        case MoveDown:
        case MoveNext:
            row = _device_row_from(from + 1, 1);
            break;
        case MovePageUp:
        case MovePageDown: {
            const QModelIndex paged = QTableView::moveCursor(action, modifiers);
            const int step = action == MovePageDown ? 1 : -1;
            const int target = paged.isValid() ? paged.row() : (step > 0 ? last : 0);
            row = _device_row_from(target, step);
            if (row < 0) row = _device_row_from(target, -step);
            break;
        }
        case MoveLeft:
        case MoveRight:
            row = from;
            break;
    }
    if (row < 0) row = _device_row_from(from, 1);
    return row < 0 ? QModelIndex() : model()->index(row, SondrikTableModel::NAME_COLUMN);
}

QItemSelectionModel::SelectionFlags DeviceView::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
    // Ctrl+Home and Ctrl+End select the row they go to, as Home and End do;
    // Ctrl with the other keys moves the cursor alone.
    if (event != nullptr && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) &&
            key->modifiers() == Qt::ControlModifier)
            return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return QTableView::selectionCommand(index, event);
}

void DeviceView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            activate_link(current.siblingAtColumn(SondrikTableModel::LINK_COLUMN));
        event->accept();
        return;
    }
    const bool menu_key = event->key() == Qt::Key_Menu ||
                          (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menu_key) {
        _menu_for_current_row();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Right && event->modifiers() == Qt::NoModifier) {
        const QModelIndex current = currentIndex();
        if (current.isValid() && enter_buttons) enter_buttons(current.row());
        event->accept();
        return;
    }
    // Not the view's own copy, which takes the current cell's text alone.
    if (event->matches(QKeySequence::Copy)) {
        emit copy_requested();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DeviceView::_menu_for_current_row() {
    const QModelIndex current = currentIndex();
    const auto* rows = qobject_cast<const SondrikTableModel*>(model());
    if (current.isValid() && rows != nullptr && rows->is_device_row(current.row())) {
        menu_for_row(current.row());
        return;
    }
    // No device row to stand on (none listed yet): the header rows' menu,
    // which the keyboard could not reach otherwise.
    if (rows == nullptr) return;
    const QModelIndex header = model()->index(0, SondrikTableModel::NAME_COLUMN);
    scrollTo(header);
    emit columns_menu_requested(viewport()->mapToGlobal(visualRect(header).center()));
}

void DeviceView::menu_for_row(int row) {
    const auto* rows = qobject_cast<const SondrikTableModel*>(model());
    if (rows == nullptr || !rows->is_device_row(row)) return;
    const QModelIndex name = model()->index(row, SondrikTableModel::NAME_COLUMN);
    scrollTo(name);
    const QRect cell = visualRect(name);
    emit row_menu_requested(row, viewport()->mapToGlobal(cell.center()));
}

void DeviceView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (event->reason() != QContextMenuEvent::Mouse) {
        _menu_for_current_row();
        return;
    }
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    const auto* rows = qobject_cast<const SondrikTableModel*>(model());
    if (!index.isValid() || rows == nullptr) return;
    // The header rows stand for the view's header, which is not shown.
    if (rows->is_header_row(index.row())) {
        emit columns_menu_requested(event->globalPos());
        return;
    }
    if (!rows->is_device_row(index.row())) return;
    // The menu is about the row under the mouse: it becomes the current
    // row, and the selection unless it is part of the selection already.
    if (!selectionModel()->isRowSelected(index.row(), {}))
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    emit row_menu_requested(index.row(), event->globalPos());
}

void DeviceView::activate_link(const QModelIndex& index) {
    const QString link = index.data(SondrikTableModel::LinkRole).toString();
    const auto* rows = qobject_cast<const SondrikTableModel*>(model());
    const DeviceList::Entry device = rows != nullptr ? rows->entry_at(index.row()) : nullptr;
    if (!link.isNull() && device) emit link_clicked(device->tag, link);
}

void DeviceView::place_widget(const QModelIndex& index, QWidget* widget) {
    widget->setProperty(CELL_PROPERTY, QVariant::fromValue(QPersistentModelIndex(index)));
    setIndexWidget(index, widget);
}

QModelIndex DeviceView::index_of_widget(const QWidget* widget) const {
    while (widget && widget->parentWidget() != viewport()) widget = widget->parentWidget();
    if (widget == nullptr) return {};
    const QPersistentModelIndex index =
        widget->property(CELL_PROPERTY).value<QPersistentModelIndex>();
    return index.isValid() && indexWidget(index) == widget ? QModelIndex(index) : QModelIndex();
}

// Past QTableView's own, whose accessibility events number the cells as the
// model does: the accessible table numbers its own.
void DeviceView::selectionChanged(const QItemSelection& selected,
                                  const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    notify_selection_changed(this, selected, deselected);
}

void DeviceView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    notify_current_changed(this, current);
}

bool DeviceView::focusNextPrevChild(bool next) {
    return _leave(next);
}

void DeviceView::updateEditorGeometries() {
    if (!updatesEnabled()) {
        _buttons_behind = true;
        return;
    }
    _buttons_behind = false;
    QTableView::updateEditorGeometries();
}

void DeviceView::lay_out_buttons() {
    if (!_buttons_behind) return;
    _buttons_behind = false;
    QTableView::updateEditorGeometries();
}

void DeviceView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // Reached from the keyboard, the table shows where its cursor is: on the
    // row it was on, else on the first device row.
    const auto* rows = qobject_cast<const SondrikTableModel*>(model());
    const bool keyboard = event->reason() == Qt::TabFocusReason ||
                          event->reason() == Qt::BacktabFocusReason ||
                          event->reason() == Qt::ShortcutFocusReason;
    if (keyboard && rows != nullptr &&
        !(currentIndex().isValid() && rows->is_device_row(currentIndex().row()))) {
        const int first = _device_row_from(0, 1);
        if (first >= 0)
            selectionModel()->setCurrentIndex(
                model()->index(first, SondrikTableModel::NAME_COLUMN),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

bool DeviceView::_leave(bool next) {
    // The widget after (or before) the table in the window's focus chain,
    // past the table's own buttons.
    for (QWidget* w = next ? nextInFocusChain() : previousInFocusChain(); w && w != this;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isAncestorOf(w) || w->window() != window()) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window())) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

bool DeviceView::scrollbar_active() const {
    return verticalScrollBar()->isVisible();
}

void DeviceView::scroll_units(double units) {
    _pending_pixels += units * viewport()->height() / 10.0;
    const double whole = std::trunc(_pending_pixels);
    _pending_pixels -= whole;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + static_cast<int>(whole));
}

bool DeviceView::wheel(int angle_delta_y) {
    if (!scrollbar_active() || angle_delta_y == 0) return false;
    // A notch up (positive delta) scrolls one unit up; finer steps scroll in
    // proportion, in the same direction.
    scroll_units(-static_cast<double>(angle_delta_y) / WHEEL_NOTCH);
    return true;
}

// Also the wheel over a row's button, which leaves it to the viewport.
void DeviceView::wheelEvent(QWheelEvent* event) {
    if (wheel(event->angleDelta().y())) {
        event->accept();
        return;
    }
    QTableView::wheelEvent(event);
}

void DeviceView::_update_cursor(const QPoint& pos) {
    const QModelIndex index = indexAt(pos);
    if (index.isValid() && index.data(SondrikTableModel::PointerRole).toBool())
        viewport()->setCursor(pointer_cursor_shape());
    else
        viewport()->unsetCursor();
}

int DeviceView::_edge_at(const QPoint& pos) const {
    const auto* rows = qobject_cast<const SondrikTableModel*>(model());
    if (rows == nullptr || !rows->is_header_row(rowAt(pos.y()))) return -1;
    constexpr int GRIP = 4;  // pixels either side of the edge
    for (int column = 0; column < rows->columnCount(); ++column) {
        if (isColumnHidden(column) || !resizable_column(column)) continue;
        const int edge = columnViewportPosition(column) + columnWidth(column);
        if (std::abs(pos.x() - edge) <= GRIP) return column;
    }
    return -1;
}

bool DeviceView::resizable_column(int column) {
    return column == SondrikTableModel::NAME_COLUMN ||
           column >= SondrikTableModel::FIRST_OPTIONAL_COLUMN;
}

void DeviceView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (const int column = _edge_at(pos); column >= 0) {
            _dragged_column = column;
            _drag_start_x = pos.x();
            _drag_start_width = columnWidth(column);
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void DeviceView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (_dragged_column >= 0) {
        emit column_dragged(_dragged_column, _drag_start_width + pos.x() - _drag_start_x, false);
        event->accept();
        return;
    }
    if (_edge_at(pos) >= 0)
        viewport()->setCursor(Qt::SplitHCursor);
    else
        _update_cursor(pos);
    QTableView::mouseMoveEvent(event);
}

void DeviceView::mouseReleaseEvent(QMouseEvent* event) {
    if (_dragged_column >= 0 && event->button() == Qt::LeftButton) {
        const int column = _dragged_column;
        _dragged_column = -1;
        emit column_dragged(
            column, _drag_start_width + event->position().toPoint().x() - _drag_start_x, true);
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void DeviceView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    emit view_resized();
}

void DeviceView::leaveEvent(QEvent* event) {
    viewport()->unsetCursor();
    QTableView::leaveEvent(event);
}

}  // namespace sondrik
