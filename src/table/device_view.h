// The scrolled area that shows the device table: a table view with a 1-pixel
// border on white, no grid lines, whole device rows to select, a vertical
// scrollbar only while the rows are taller than the view, the pointing hand
// over links, and its own mouse-wheel scrolling.
#pragma once

#include <QTableView>
#include <functional>

#include "discovery/device_list.h"

namespace sondrik {

class DeviceView : public QTableView {
    Q_OBJECT
  public:
    explicit DeviceView(QWidget* parent = nullptr);

    // The scrollbar is shown (the content is taller than the view).
    bool scrollbar_active() const;
    // Scrolls by wheel units, one unit being a tenth of the visible height;
    // positive scrolls down.
    void scroll_units(double units);
    // Maps one wheel event (120 per notch, smaller steps from fine wheels and
    // touchpads, accumulated) to units; true when it scrolled the table.
    bool wheel(int angle_delta_y);

    // Opens the link of a link cell, as a click on it does.
    void activate_link(const QModelIndex& index);
    // Places a widget in a cell (setIndexWidget), remembering the cell for
    // index_of_widget even while the view has not laid the widget out yet.
    void place_widget(const QModelIndex& index, QWidget* widget);
    // The cell that holds a widget placed in the view (or one inside it).
    QModelIndex index_of_widget(const QWidget* widget) const;

    // The table is one stop of the window's Tab chain, as any item view:
    // Tab and Shift+Tab leave it, from a row or from a row's button. Right
    // on a row moves the focus to the row's first button: true when it did.
    std::function<bool(int row)> enter_buttons;

    // Opens the menu of a device row from the keyboard (the Menu key,
    // Shift+F10), at the row's name.
    void menu_for_row(int row);
    // The columns whose width the user may drag: the name (the link takes
    // what is left) and the optional ones.
    static bool resizable_column(int column);
    // Puts the row buttons where their rows are now, when painting held
    // that back (see updateEditorGeometries).
    void lay_out_buttons();

  signals:
    void link_clicked(sondrik::RowTag tag, const QString& link);
    void view_resized();
    // A device row's context menu is asked for, to be shown at `global`.
    void row_menu_requested(int row, const QPoint& global);
    // A header row was right-clicked: the menu of the optional columns.
    void columns_menu_requested(const QPoint& global);
    // Ctrl+C (or the platform's copy key).
    void copy_requested();
    // The user dragged a column's edge in a header row: `column` is to be
    // `width` pixels wide (the owner applies it); `done` once let go.
    void column_dragged(int column, int width, bool done);

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    // While painting is held back for a burst of rows, the row buttons are
    // not moved for each row that comes (which lays out the whole view each
    // time): they follow their rows once, when painting resumes.
    void updateEditorGeometries() override;

  private:
    void _update_cursor(const QPoint& pos);
    // The menu of the current row, asked for from the keyboard; the header
    // rows' menu while no device row is current.
    void _menu_for_current_row();
    // The nearest device row from `row` on, stepping by `step`; -1 if none.
    int _device_row_from(int row, int step) const;
    bool _leave(bool next);
    // The column whose right edge, in a header row, is under `pos`: the
    // header rows stand for the view's header, which is not shown; -1.
    int _edge_at(const QPoint& pos) const;
    int _dragged_column = -1;
    int _drag_start_x = 0;
    int _drag_start_width = 0;
    double _pending_pixels = 0;    // wheel motion not yet scrolled
    bool _buttons_behind = false;  // lay_out_buttons has work to do
};

}  // namespace sondrik
