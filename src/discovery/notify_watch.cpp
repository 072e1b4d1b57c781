/*
 * Hands each offered NOTIFY to the watchers of its UUID, which collect it until they call take()
 * or are destroyed. One mutex guards the list of watchers and what each has collected.
 */
#include "discovery/notify_watch.h"

#include <algorithm>
#include <utility>

namespace sondrik {

NotifyWatch::Watching::~Watching() {
    std::lock_guard lock(_owner._mutex);
    std::erase(_owner._watching, this);
}

std::vector<NotifyWatch::Seen> NotifyWatch::Watching::take() {
    std::lock_guard lock(_owner._mutex);
    return std::exchange(_seen, {});
}

std::unique_ptr<NotifyWatch::Watching> NotifyWatch::watch(const std::string& uuid) {
    // Made before the lock is taken: should push_back throw, the lock is released before the
    // destructor takes it.
    std::unique_ptr<Watching> watching(new Watching(*this, uuid));
    std::lock_guard lock(_mutex);
    _watching.push_back(watching.get());
    return watching;
}

void NotifyWatch::offer(const SSDPRecord& notify, NotifySubtype subtype,
                        const std::string& sender) {
    const auto now = Clock::now();
    std::lock_guard lock(_mutex);
    for (Watching* w : _watching)
        if (w->_uuid == notify.uuid)
            w->_seen.push_back({subtype, notify.host, notify.location, sender, now});
}

}  // namespace sondrik
