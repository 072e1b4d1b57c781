// The list between searches: follows the devices' announcements once a
// search has listed them. An ssdp:alive of a device not listed admits it as
// a search answer would; a device heard from a new address moves its row;
// a byebye, or silence past the device's max-age, marks its row gone, and
// the next word of it brings the row back; a device that says it restarted
// or changed (another LOCATION, BOOTID or CONFIGID from its row's address)
// is fetched anew, once a second at most, and renews its row. Search still
// clears the list.
#pragma once

#include <memory>

#include "discovery/admission.h"
#include "discovery/device_list.h"
#include "discovery/notify_reader.h"
#include "discovery/ssdp_record.h"
#include "discovery/workers.h"
#include "net/udp_socket.h"

namespace sondrik {

class LiveList {
  public:
    // reader: null (or not reading) when the notify socket could not be
    // bound: then there is nothing to follow. `list`, `reader` and
    // `workers` must outlive the object.
    LiveList(DeviceList& list, NotifyReader* reader, Workers& workers,
             Admission::Fetch fetch = &fetch_description);
    // Ends it, as stop() does.
    ~LiveList();
    LiveList(const LiveList&) = delete;
    LiveList& operator=(const LiveList&) = delete;

    // Follows the devices from now on, or no longer. Off, the list keeps
    // what the last search listed, as it was.
    void set_following(bool on);
    bool following() const;
    // Whether there is anything to follow: the notify socket is read.
    bool can_follow() const;
    // While a search runs, its own admissions list what is heard: the live
    // list only keeps the rows up to date meanwhile.
    void set_search_running(bool running);

    // An answer or NOTIFY read elsewhere (a settings change reads its
    // device's confirmation itself).
    void heard(const SSDPRecord& record, const net::Endpoint& from, NotifySubtype subtype);

    // Ends following for good: admissions under way give up and list
    // nothing more, and the thread that marks silent devices ends.
    void stop();

  private:
    struct State;
    std::shared_ptr<State> _state;
};

}  // namespace sondrik
