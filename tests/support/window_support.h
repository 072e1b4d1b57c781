// What the window's tests share: the window's parts by their object names,
// devices listed without a network, and the shots they keep for the record.
#pragma once

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <QtGlobal>
#include <string>

#include "discovery/device_list.h"
#include "main/list_export_action.h"
#include "main/settings_flow.h"
#include "main/sondrik2.h"
#include "table/sondrik_table.h"

namespace sondrik::testing {

// The window's part of that name; a window without it ends the test.
template <class T>
T* window_part(const Sondrik2& app, const char* name) {
    T* part = app.window()->findChild<T*>(QLatin1String(name));
    if (part == nullptr) qFatal("The window has no %s", name);
    return part;
}

inline QPushButton* search_button(const Sondrik2& app) {
    return window_part<QPushButton>(app, "search_button");
}
inline SondrikTable* device_table(const Sondrik2& app) {
    return window_part<SondrikTable>(app, "device_table");
}
inline QLabel* status_line(const Sondrik2& app) {
    return window_part<QLabel>(app, "status_line");
}
inline ListExportAction* export_action(const Sondrik2& app) {
    return window_part<ListExportAction>(app, "export_action");
}
inline QAction* keep_listening_action(const Sondrik2& app) {
    return window_part<QAction>(app, "keep_listening_action");
}
inline SettingsFlow* settings_flow(const Sondrik2& app) {
    return window_part<SettingsFlow>(app, "settings_flow");
}

// A device as admission would list it: one of the maker's (settings
// enabled) or a foreign one, with its description fetched or not.
inline ListedDevice listed_device(const std::string& name, const std::string& ip, bool ours,
                                  bool fetched = true) {
    ListedDevice d;
    d.name = name;
    d.link = fetched ? "http://" + ip + "/index.html" : ip;
    d.tag = fetched ? sondrik::RowTag::local : sondrik::RowTag::not_local;
    d.sender.ip = ip;
    d.record.host = ip;
    d.record.location = "http://" + ip + "/description.xml";
    d.record.server = ours ? "XQ7-AX" : "Box";
    d.record.version = "4.7.9";
    d.record.uuid = "5d3f0000-0000-4000-8000-0000000000" + ip.substr(ip.size() - 2);
    d.settings = ours ? SettingsState::enabled : SettingsState::none;
    return d;
}

// Keeps `image` as NAME.png in the folder SONDRIK_SHOTS_DIR names, if any.
inline void keep_shot(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("SONDRIK_SHOTS_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace sondrik::testing
