// The window's "Export list…" (Ctrl+S, and in each row's menu): asks for a
// file and writes the devices shown to it, as JSON when its name ends in
// .json, else as CSV, with the adapters of the last search.
#pragma once

#include <QAction>
#include <QString>
#include <functional>

#include "discovery/search_report.h"

class QWidget;

namespace sondrik {

class SondrikTable;

class ListExportAction : public QAction {
    Q_OBJECT
  public:
    // window: where the action is added and its dialogs are shown; table:
    // the rows exported; last_search: the report whose adapters they carry.
    // All must outlive the action.
    ListExportAction(QWidget* window, const SondrikTable& table,
                     std::function<const SearchReport&()> last_search);

    // The action's command: the export, unless the action is disabled (a
    // search runs). The next export starts in the folder this one went to.
    void export_list();
    // Writes the export to `path`; a box tells why when it cannot. True
    // when written.
    bool export_to(const QString& path);
    // The export's file, as the save dialog asks for it; empty when the
    // user cancels. Tests put their own in its place.
    std::function<QString()> ask_export_path;

  private:
    QString _ask_export_path();

    QWidget* _window;
    const SondrikTable& _table;
    std::function<const SearchReport&()> _last_search;
};

}  // namespace sondrik
