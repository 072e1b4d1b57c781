// What the window's tests share: devices listed without a network, and the
// shots they keep for the record.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <string>

#include "discovery/device_list.h"

namespace sondrik::testing {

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
