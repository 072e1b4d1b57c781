// What assistive technology sees of the device table: a table named
// "Devices" whose rows are the device rows, SSDP then legacy, and whose
// columns are the shown columns that hold data, each with its column header.
// The header and blank rows and the spacer columns only draw the sections,
// and are left out; a row's description names its section. The buttons
// cells hold the row's buttons as push buttons named with the device's name.
// A QTableView's own accessible table lists its cells only; the widgets
// placed in cells stay out of reach.
#pragma once

class QAccessibleInterface;
class QItemSelection;
class QModelIndex;
class QObject;
class QString;

namespace sondrik {

class DeviceView;

// The factory for the table view and its row buttons; installed once.
QAccessibleInterface* table_accessible_factory(const QString& class_name, QObject* object);

// Tell assistive technology that rows were selected or let go, and that the
// current row moved, in the accessible table's own numbering. The view's
// own events number the cells by the model, header rows and spacers
// included, which this table does not show.
void notify_selection_changed(DeviceView* view, const QItemSelection& selected,
                              const QItemSelection& deselected);
void notify_current_changed(DeviceView* view, const QModelIndex& current);

}  // namespace sondrik
