#include "table/device_view.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <cmath>

#include "table/table_accessible.h"
#include "table/table_model.h"
#include "ui/cursor.h"

namespace sondrik {
namespace {

// Draws the cells as the model describes them; separators of header rows
// draw a vertical line.
class CellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto kind = static_cast<CellKind>(index.data(SondrikTableModel::KindRole).toInt());
        if (kind != CellKind::label) {
            painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
            if (index.data(SondrikTableModel::LineRole).toBool()) {
                const int x = option.rect.center().x();
                painter->setPen(QPen(option.palette.color(QPalette::Mid), 1));
                painter->drawLine(x, option.rect.top(), x, option.rect.bottom());
                painter->setPen(QPen(option.palette.color(QPalette::Light), 1));
                painter->drawLine(x + 1, option.rect.top(), x + 1, option.rect.bottom());
            }
            return;
        }
        QStyleOptionViewItem plain = option;
        plain.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected | QStyle::State_MouseOver);
        QStyledItemDelegate::paint(painter, plain, index);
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
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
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
    setPalette(p);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    resize(500, 300);

    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        const QString link = index.data(SondrikTableModel::LinkRole).toString();
        if (index.column() == SondrikTableModel::LINK_COLUMN) activate_link(index);
    });
}

void DeviceView::activate_link(const QModelIndex& index) {
    const QString link = index.data(SondrikTableModel::LinkRole).toString();
    if (!link.isNull()) emit link_clicked(index.data(SondrikTableModel::TagRole).toString(), link);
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

bool DeviceView::focusNextPrevChild(bool next) {
    if (tab_through_buttons && tab_through_buttons(next)) return true;
    return _leave(next);
}

void DeviceView::focusInEvent(QFocusEvent* event) {
    const bool tab = event->reason() == Qt::TabFocusReason;
    if ((tab || event->reason() == Qt::BacktabFocusReason) && tab_through_buttons &&
        tab_through_buttons(tab))
        return;
    QTableView::focusInEvent(event);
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

void DeviceView::mouseMoveEvent(QMouseEvent* event) {
    _update_cursor(event->position().toPoint());
    QTableView::mouseMoveEvent(event);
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
