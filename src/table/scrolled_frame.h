// The scrolled area that shows the device table: a table view with a 1-pixel
// border on white, no grid lines, no selection, a vertical scrollbar only
// while the rows are taller than the view, the pointing hand over links, and
// mouse-wheel scrolling for the whole application.
#pragma once

#include <QTableView>

namespace sondrik {

class VerticalScrolledFrame : public QTableView {
    Q_OBJECT
public:
    explicit VerticalScrolledFrame(QWidget* parent = nullptr);
    ~VerticalScrolledFrame() override;

    // The scrollbar is shown (the content is taller than the view).
    bool scrollbar_active() const;
    // Scrolls by wheel units, one unit being a tenth of the visible height;
    // positive scrolls down.
    void scroll_units(double units);
    // Maps one wheel event (120 per notch, smaller steps from fine wheels and
    // touchpads, accumulated) to units; true when it scrolled the table.
    bool wheel(int angle_delta_y);

signals:
    void link_clicked(const QString& tag, const QString& link);
    void view_resized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _update_cursor(const QPoint& pos);
    double _pending_pixels = 0;  // wheel motion not yet scrolled
};

}  // namespace sondrik
