#include "main/list_export_action.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMessageBox>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>
#include <string>
#include <utility>

#include "dialogs/modal_dialog.h"
#include "table/sondrik_table.h"

namespace sondrik {
namespace {

const QString FOLDER_KEY = QStringLiteral("export/folder");

}  // namespace

ListExportAction::ListExportAction(QWidget* window, const SondrikTable& table,
                                   std::function<const SearchReport&()> last_search)
    : QAction(tr("Export list…"), window),
      _window(window),
      _table(table),
      _last_search(std::move(last_search)) {
    setObjectName(QStringLiteral("export_action"));
    setShortcut(QKeySequence::Save);
    connect(this, &QAction::triggered, this, &ListExportAction::export_list);
    window->addAction(this);
    ask_export_path = [this] { return _ask_export_path(); };
}

QString ListExportAction::_ask_export_path() {
    const SondrikTableModel& model = *_table.model;
    QString title = tr("Export list");
    // The export saves the rows shown: a filter that hides some says so.
    if (!model.filter().isEmpty()) {
        const int shown = model.ssdp_row_count() + model.legacy_row_count();
        const int hidden = model.ssdp_device_count() + model.legacy_device_count() - shown;
        title = shown == 1
                    ? tr("Export the 1 row shown (the filter hides %1)").arg(hidden)
                    : tr("Export the %1 rows shown (the filter hides %2)").arg(shown).arg(hidden);
    }
    QFileDialog dialog(_window, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({tr("CSV files (*.csv)"), tr("JSON files (*.json)")});
    // The folder of the last export; at first, and when it has gone, the
    // user's documents.
    QString folder = QSettings().value(FOLDER_KEY).toString();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    dialog.setDirectory(folder);
    dialog.selectFile(
        QStringLiteral("devices-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm"))));
    // A name typed without an extension takes that of the chosen type; one
    // with the other type's extension takes the chosen one.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const bool json = filter.contains(QStringLiteral("*.json"));
        const QString suffix = json ? QStringLiteral("json") : QStringLiteral("csv");
        dialog.setDefaultSuffix(suffix);
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return;
        const QFileInfo file(chosen.constFirst());
        if (file.suffix().compare(json ? QStringLiteral("csv") : QStringLiteral("json"),
                                  Qt::CaseInsensitive) == 0)
            dialog.selectFile(file.completeBaseName() + QLatin1Char('.') + suffix);
    });
    dialog.setWindowFlags(dialog.windowFlags() &
                          ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // The keyboard comes back to the window, as after the program's own dialogs.
    _window->activateWindow();
    if (!chosen) return {};
    return dialog.selectedFiles().constFirst();
}

void ListExportAction::export_list() {
    if (!isEnabled() || !ask_export_path) return;
    const QString path = ask_export_path();
    // The next export starts where this one went.
    if (!path.isEmpty() && export_to(path))
        QSettings().setValue(FOLDER_KEY, QFileInfo(path).absolutePath());
}

bool ListExportAction::export_to(const QString& path) {
    const bool json = path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    const SearchReport& report = _last_search();
    const std::string text = json ? _table.list_json(report) : _table.list_csv(report);
    // Written whole or not at all: a file that was there stays as it was.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(text.data(), static_cast<qint64>(text.size())) ==
                             static_cast<qint64>(text.size()) &&
                         file.commit();
    if (!written)
        show_message_box(_window, QMessageBox::Warning, tr("Export list"),
                         tr("The list could not be written to %1:\n%2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    return written;
}

}  // namespace sondrik
