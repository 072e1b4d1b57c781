/*
 * Drives one search through a State shared between the SearchRun handle and the tasks on the pool.
 * prepare() clears the list and fixes the generation and adapters; run_searches() starts the
 * legacy search on the pool and runs the SSDP search from the calling thread, with State as its
 * host. Tasks are counted by the holds they carry, and wait_for_admissions() waits for that count
 * to reach zero or stop falling. One mutex guards the observer, the counters and the outcome.
 */
#include "run/search_run.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

#include "discovery/ssdp_search.h"
#include "legacy/legacy_search.h"

namespace sondrik {
namespace {

// After a stop, admissions give up at once; the run waits this long for
// them to have done so.
constexpr std::chrono::seconds STOPPED_WAIT{5};

}  // namespace

// Has to be owned by a shared_ptr, as the SearchRun constructor arranges, because hold() calls
// shared_from_this().
struct SearchRun::State : SearchHost, std::enable_shared_from_this<State> {
    State(DeviceList& list_, NotifyReader* reader_, Workers& workers_,
          std::vector<net::Adapter> adapters_, Options options_, Observer* observer_)
        : list(list_),
          reader(reader_),
          workers(workers_),
          all_adapters(std::move(adapters_)),
          options(std::move(options_)),
          observer(observer_) {}

    DeviceList& list;
    NotifyReader* const reader;
    Workers& workers;
    const std::vector<net::Adapter> all_adapters;
    const Options options;
    std::stop_source stop;
    SearchReport report;
    // Set by prepare() before the first task is handed on, then only read.
    std::optional<std::uint64_t> generation;
    std::vector<net::Adapter> chosen;
    // add_new_item_task() dereferences this, so run_searches() creates it before the SSDP search
    // starts.
    std::unique_ptr<Admission> admission;
    std::unique_ptr<LegacySearch> legacy;

    std::mutex mutex;
    std::condition_variable changed;
    Observer* observer;  // guarded; gone once run() has returned
    std::size_t admissions = 0;
    bool legacy_running = false;
    // Stays true unless wait_for_admissions() gives up or finds the run stopped while admissions
    // remain.
    bool finished = true;
    std::size_t given_up = 0;

    // Held by a task until it has run or was dropped unrun: keeps the state
    // alive and counts the task out when it goes.
    std::shared_ptr<void> hold(bool is_admission) {
        std::shared_ptr<State> self = shared_from_this();
        {
            std::lock_guard lock(mutex);
            if (is_admission) {
                ++admissions;
                if (observer != nullptr) observer->admissions_changed(admissions);
            } else {
                legacy_running = true;
            }
        }
        // The deleter frees nothing: it counts the task out when the last copy of the pointer
        // goes, and its captured `self` keeps the State alive until then. The lock is released at
        // the end of the body, before that capture is destroyed, so the mutex still exists when it
        // is unlocked.
        return std::shared_ptr<void>(self.get(), [self, is_admission](void*) {
            std::lock_guard lock(self->mutex);
            if (is_admission) {
                --self->admissions;
                if (self->observer != nullptr) self->observer->admissions_changed(self->admissions);
            } else {
                self->legacy_running = false;
            }
            self->changed.notify_all();
        });
    }

    template <typename Call>
    void tell(Call call) {
        // The observer is called with the mutex held, so it must not call stop(), finished() or
        // given_up() from a callback: they lock the same non-recursive mutex.
        std::lock_guard lock(mutex);
        if (observer != nullptr) call(*observer);
    }

    // SearchHost
    std::vector<net::Adapter> adapters() override { return chosen; }
    void add_new_item_task(const SSDPRecord& record, const net::Endpoint& addr,
                           bool notify_flag) override {
        if (options.admit && !stop.stop_requested())
            admission->add_new_item_task(record, addr, notify_flag);
    }
    std::shared_ptr<void> admission_queued() override { return hold(true); }
    void search_address_started(const std::string& address) override {
        tell([&](Observer& o) { o.address_started(address); });
    }
    void search_answer_received(const std::string& address, const SSDPRecord& record,
                                const net::Endpoint& from) override {
        (void)from;
        report.answer_received(address, record.host);
    }
    void search_address_ended(const std::string& address,
                              const SearchAddressResult& result) override {
        const std::optional<AddressReport> entry = report.address_ended(address, result);
        if (entry) tell([&](Observer& o) { o.address_ended(*entry); });
    }
    UnicastPlan unicast_plan() override {
        UnicastPlan plan = sondrik::unicast_plan(options.unicast);
        if (!options.unicast.empty())
            report.unicast_started(options.unicast.size(), plan.addresses.size(), plan.urls.size());
        return plan;
    }
    void unicast_answer_received(const SSDPRecord& record, const net::Endpoint& from) override {
        (void)from;
        report.unicast_answered(record.host);
    }
    void unicast_ended(const UnicastSweepResult& result) override {
        report.unicast_ended(result);
        if (const std::optional<UnicastReport> entry = report.unicast())
            tell([&](Observer& o) { o.unicast_ended(*entry); });
    }
};

SearchRun::SearchRun(DeviceList& list, NotifyReader* notify_reader, Workers& workers,
                     std::vector<net::Adapter> adapters, Options options, Observer* observer)
    : _state(std::make_shared<State>(list, notify_reader, workers, std::move(adapters),
                                     std::move(options), observer)) {}

SearchRun::~SearchRun() {
    stop();
}

void SearchRun::stop() {
    _state->stop.request_stop();
    // Taking the mutex waits for a callback in progress to finish, so once stop() returns the
    // observer is not called again.
    std::lock_guard lock(_state->mutex);
    _state->observer = nullptr;
}

void SearchRun::prepare() {
    State& s = *_state;
    // The generation doubles as the mark that this was done: run() after an explicit prepare()
    // does not clear the list a second time.
    if (s.generation) return;
    s.generation = s.list.clear();
    s.chosen = s.report.start(s.all_adapters, s.options.chosen);
}

void SearchRun::run() {
    run_searches();
    wait_for_admissions();
}

void SearchRun::run_searches() {
    prepare();
    State& s = *_state;
    const std::stop_token stop = s.stop.get_token();
    const std::uint64_t generation = *s.generation;
    s.admission = std::make_unique<Admission>(s.list, stop, s.options.fetch, generation);

    if (s.options.legacy) {
        s.legacy = std::make_unique<LegacySearch>(
            s.list, [&s] { return s.chosen; }, generation);
        s.legacy->set_observer([&s](const std::string& local, const std::string& device) {
            s.report.legacy_answered(local, device);
        });
        // The hold is taken while the capture is built, before the pool gets the task. Taken
        // inside the task, it could come after the wait below had already seen legacy_running
        // false and returned.
        s.workers.spawn(
            [state = _state, held = s.hold(false), stop] { state->legacy->old_search_task(stop); });
    }
    SsdpSearch(s.reader, s, s.workers).ssdp_search_task(stop);

    std::unique_lock lock(s.mutex);
    // The legacy search ends within its own cap, or at once when stopped.
    s.changed.wait(lock, [&] { return !s.legacy_running; });
    // Told under the mutex, so the count agrees with the last admissions_changed().
    if (s.observer != nullptr) s.observer->searches_ended(s.admissions);
}

void SearchRun::wait_for_admissions() {
    State& s = *_state;
    const std::stop_token stop = s.stop.get_token();
    std::unique_lock lock(s.mutex);
    // Each round waits for the count to fall below `left`, then starts a fresh admission_wait.
    // With a wait of 12 s and three admissions ending at 10, 20 and 30 s, every round is met in
    // time and none is given up.
    for (std::size_t left = s.admissions; left > 0; left = s.admissions) {
        if (!s.changed.wait_for(lock, s.options.admission_wait,
                                [&] { return s.admissions < left || stop.stop_requested(); }) ||
            stop.stop_requested()) {
            s.finished = false;
            // Recorded before the final wait, so it includes admissions that still end during
            // STOPPED_WAIT.
            s.given_up = s.admissions;
            s.stop.request_stop();
            break;
        }
    }
    // Stopped admissions end at once; those the pool has not started yet
    // end as soon as a thread takes them.
    s.changed.wait_for(lock, STOPPED_WAIT, [&] { return s.admissions == 0; });
    // Tasks that outlive this call still count themselves out but find no observer, so the caller
    // may destroy it.
    s.observer = nullptr;
}

const SearchReport& SearchRun::report() const {
    // The reference points into the State, so it must not be kept beyond the SearchRun.
    return _state->report;
}

bool SearchRun::finished() const {
    std::lock_guard lock(_state->mutex);
    return _state->finished;
}

std::size_t SearchRun::given_up() const {
    std::lock_guard lock(_state->mutex);
    return _state->given_up;
}

}  // namespace sondrik
