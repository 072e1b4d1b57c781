#include "discovery/notify_watch.h"

#include <algorithm>

namespace sondrik {

NotifyWatch::Watching::~Watching() {
    std::lock_guard lock(_owner._mutex);
    std::erase(_owner._watching, this);
}

std::set<std::string> NotifyWatch::Watching::locations() const {
    std::lock_guard lock(_owner._mutex);
    return _locations;
}

std::optional<NotifyWatch::Clock::time_point> NotifyWatch::Watching::last_seen() const {
    std::lock_guard lock(_owner._mutex);
    return _last_seen;
}

std::unique_ptr<NotifyWatch::Watching> NotifyWatch::watch(const std::string& uuid) {
    std::unique_ptr<Watching> watching(new Watching(*this, uuid));
    std::lock_guard lock(_mutex);
    _watching.push_back(watching.get());
    return watching;
}

void NotifyWatch::offer(const SSDPRecord& notify) {
    const auto now = Clock::now();
    std::lock_guard lock(_mutex);
    for (Watching* w : _watching) {
        if (w->_uuid != notify.uuid) continue;
        w->_locations.insert(notify.location);
        w->_last_seen = now;
    }
}

}  // namespace sondrik
