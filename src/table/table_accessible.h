// What assistive technology sees of the device table: a table of cells whose
// buttons cells hold the row's buttons as push buttons. A QTableView's own
// accessible table lists its cells only; the widgets placed in cells stay
// out of reach.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace sondrik {

// The factory for the table view and its row buttons; installed once.
QAccessibleInterface* table_accessible_factory(const QString& class_name, QObject* object);

}  // namespace sondrik
