#include "discovery/live_list.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>

namespace sondrik {
namespace {

// How often silent devices are looked for: a max-age is met within this.
constexpr std::chrono::milliseconds SWEEP_INTERVAL{250};
// What is heard and waits to be looked at, at most.
constexpr std::size_t MAX_QUEUED = 4096;
// A device that says it changed is fetched anew at most this often: one
// that floods changes costs a fetch a second, and its last word still counts.
constexpr std::chrono::milliseconds RENEWAL_INTERVAL{1000};

}  // namespace

struct LiveList::State : std::enable_shared_from_this<State> {
    State(DeviceList& list_, NotifyReader* reader_, Workers& workers_, Admission::Fetch fetch_)
        : list(list_), reader(reader_), workers(workers_), fetch(std::move(fetch_)) {}

    struct Notice {
        SSDPRecord record;
        net::Endpoint from;
        NotifySubtype subtype;
    };

    DeviceList& list;
    NotifyReader* const reader;
    Workers& workers;
    const Admission::Fetch fetch;
    std::stop_source stop;

    std::mutex mutex;
    std::condition_variable changed;
    bool following = false;
    bool search_running = false;
    bool running = false;  // the following thread
    std::unique_ptr<NotifyReader::Listening> listening;
    // What was heard and not yet looked at, in the order heard. The reader
    // only queues: looking at it tells the window, which waits for nobody,
    // while the window may be waiting for the reader (to stop listening).
    std::deque<Notice> queue;
    // The admissions of the list's current generation; a clearing makes
    // those under way list nothing more.
    std::shared_ptr<Admission> admission;
    std::uint64_t admission_generation = 0;
    // Identities with an admission queued or running: a device that
    // announces itself many times in a row is fetched once.
    std::set<DeviceIdentity> pending;
    // When each device's last renewal began, and the change heard of it
    // since that must wait for its turn (the last one heard).
    std::map<DeviceIdentity, DeviceList::Clock::time_point> renewed_at;
    std::map<DeviceIdentity, std::pair<DeviceList::Clock::time_point, Notice>> waiting;

    // On any thread: queued for the following thread.
    void hear(const SSDPRecord& record, const net::Endpoint& from, NotifySubtype subtype) {
        {
            std::lock_guard lock(mutex);
            if (!following || stop.stop_requested()) return;
            // A flood beyond this is not worth following datagram by datagram.
            if (queue.size() >= MAX_QUEUED) return;
            queue.push_back({record, from, subtype});
        }
        changed.notify_all();
    }

    // On the following thread.
    void look_at(const Notice& heard) {
        // What a datagram proves is where it came from: that is the row it
        // may keep up or take away, whatever its LOCATION says.
        SSDPRecord record = heard.record;
        record.host = heard.from.ip;
        const bool maker = find_ssdp_enhanced_device(record.server).has_value();
        const DeviceIdentity identity = record_identity(record, maker);
        const auto now = DeviceList::Clock::now();
        const Heard what = list.heard(identity, record, heard.subtype, record.max_age, now);
        if (what != Heard::unknown && what != Heard::moved && what != Heard::changed) return;
        if (heard.subtype == NotifySubtype::byebye) return;
        const bool renewal = what == Heard::changed;
        std::shared_ptr<Admission> admitting;
        {
            std::lock_guard lock(mutex);
            if (search_running || stop.stop_requested()) return;
            if (renewal) {
                // Within a second of its last renewal, or while one is under
                // way, the change waits for its turn: looked at again then.
                const auto last = renewed_at.find(identity);
                const bool early =
                    last != renewed_at.end() && now - last->second < RENEWAL_INTERVAL;
                if (early || pending.count(identity) != 0) {
                    const auto due =
                        early ? last->second + RENEWAL_INTERVAL : now + RENEWAL_INTERVAL;
                    waiting.insert_or_assign(identity, std::pair(due, heard));
                    return;
                }
                renewed_at[identity] = now;
            }
            if (!pending.insert(identity).second) return;
            const std::uint64_t generation = list.generation();
            if (!admission || admission_generation != generation) {
                admission = std::make_shared<Admission>(list, stop.get_token(), fetch, generation);
                admission_generation = generation;
            }
            admitting = admission;
        }
        // Heard between searches, a device is admitted as a search answer
        // would be: foreign devices too.
        workers.submit(
            [self = shared_from_this(), admitting, record, from = heard.from, identity, renewal] {
                if (renewal)
                    admitting->renew_task(record, from);
                else
                    admitting->add_new_item_task(record, from, false);
                std::lock_guard lock(self->mutex);
                self->pending.erase(identity);
            });
    }

    // The following thread: what was heard, in order, and every so often
    // the devices that have gone silent.
    void follow_task() {
        auto next_sweep = DeviceList::Clock::now() + SWEEP_INTERVAL;
        std::unique_lock lock(mutex);
        while (!stop.stop_requested()) {
            auto wake = next_sweep;
            for (const auto& [identity, entry] : waiting) wake = std::min(wake, entry.first);
            changed.wait_until(lock, wake, [&] { return stop.stop_requested() || !queue.empty(); });
            if (stop.stop_requested()) break;
            std::deque<Notice> taken;
            taken.swap(queue);
            // The changes whose turn has come, looked at before what came since.
            const auto now = DeviceList::Clock::now();
            for (auto at = waiting.begin(); at != waiting.end();) {
                if (at->second.first > now) {
                    ++at;
                    continue;
                }
                taken.push_front(std::move(at->second.second));
                at = waiting.erase(at);
            }
            std::erase_if(renewed_at, [&](const auto& entry) {
                return now - entry.second >= RENEWAL_INTERVAL;
            });
            const bool sweep = following && DeviceList::Clock::now() >= next_sweep;
            lock.unlock();
            for (const Notice& heard : taken) {
                if (stop.stop_requested()) break;
                look_at(heard);
            }
            if (sweep) {
                list.sweep(DeviceList::Clock::now());
                next_sweep = DeviceList::Clock::now() + SWEEP_INTERVAL;
            }
            lock.lock();
        }
        running = false;
    }
};

LiveList::LiveList(DeviceList& list, NotifyReader* reader, Workers& workers, Admission::Fetch fetch)
    : _state(std::make_shared<State>(list, reader, workers, std::move(fetch))) {}

LiveList::~LiveList() {
    stop();
}

bool LiveList::can_follow() const {
    return _state->reader != nullptr && _state->reader->reading();
}

void LiveList::set_following(bool on) {
    State& s = *_state;
    std::unique_ptr<NotifyReader::Listening> ended;
    {
        std::lock_guard lock(s.mutex);
        if (s.stop.stop_requested() || s.following == on) return;
        s.following = on;
        if (!on) {
            ended = std::move(s.listening);
        } else if (can_follow()) {
            std::weak_ptr<State> weak = _state;
            s.listening = s.reader->listen(NotifyReader::Hear(
                [weak](const SSDPRecord& record, const net::Endpoint& from, NotifySubtype subtype) {
                    if (auto self = weak.lock()) self->hear(record, from, subtype);
                }));
        }
        // Without announcements to hear, silence says nothing of a device.
        if (on && can_follow() && !s.running) {
            s.running = true;
            s.workers.spawn([self = _state] { self->follow_task(); });
        }
        if (!on) {
            s.queue.clear();
            s.waiting.clear();
        }
    }
    // Waits for a call under way, outside the lock that call takes.
    ended.reset();
}

bool LiveList::following() const {
    std::lock_guard lock(_state->mutex);
    return _state->following;
}

void LiveList::set_search_running(bool running) {
    std::lock_guard lock(_state->mutex);
    _state->search_running = running;
}

void LiveList::heard(const SSDPRecord& record, const net::Endpoint& from, NotifySubtype subtype) {
    _state->hear(record, from, subtype);
}

void LiveList::stop() {
    State& s = *_state;
    std::unique_ptr<NotifyReader::Listening> ended;
    {
        std::lock_guard lock(s.mutex);
        s.stop.request_stop();
        s.following = false;
        ended = std::move(s.listening);
    }
    s.changed.notify_all();
    ended.reset();
}

}  // namespace sondrik
