// The search cycle and the reader of the notify socket against emulated
// devices in the lab: what goes on the wire, and what reaches admission.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "discovery/ssdp_search.h"
#include "net/ssdp_protocol.h"
#include "run/search_run.h"
#include "support/child_process.h"
#include "support/packet_drop.h"

namespace sondrik {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::lab;
using testing::scaled;
using testing::start_devsim;

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct Admission {
    SSDPRecord record;
    net::Endpoint from;
    bool notify;
    std::chrono::steady_clock::time_point at;
};

class RecordingHost : public SearchHost {
  public:
    std::vector<net::Adapter> adapters() override { return net::list_adapters(); }
    void add_new_item_task(const SSDPRecord& record, const net::Endpoint& from,
                           bool notify) override {
        std::lock_guard lock(mutex);
        admissions.push_back({record, from, notify, std::chrono::steady_clock::now()});
    }
    void search_address_started(const std::string& address) override {
        std::lock_guard lock(mutex);
        started.push_back(address);
    }
    void search_address_ended(const std::string& address,
                              const SearchAddressResult& result) override {
        std::lock_guard lock(mutex);
        ended[address] = std::chrono::steady_clock::now();
        (void)result;
    }

    // Every address that started has ended, once each.
    bool every_address_ended() {
        std::lock_guard lock(mutex);
        std::set<std::string> begun(started.begin(), started.end());
        if (begun.size() != started.size() || begun.size() != ended.size()) return false;
        for (const std::string& address : begun)
            if (!ended.contains(address)) return false;
        return true;
    }
    // host -> how many admissions, for search answers or for NOTIFYs.
    std::map<std::string, int> admitted(bool notify) {
        std::lock_guard lock(mutex);
        std::map<std::string, int> out;
        for (auto& a : admissions)
            if (a.notify == notify) ++out[a.record.host];
        return out;
    }
    // Pool threads add admissions while the test reads: always under the lock.
    std::size_t admission_count() {
        std::lock_guard lock(mutex);
        return admissions.size();
    }
    std::vector<Admission> admissions_so_far() {
        std::lock_guard lock(mutex);
        return admissions;
    }
    void clear() {
        std::lock_guard lock(mutex);
        started.clear();
        ended.clear();
        admissions.clear();
    }

    std::mutex mutex;
    std::vector<std::string> started;
    std::map<std::string, std::chrono::steady_clock::time_point> ended;
    std::vector<Admission> admissions;
};

class SearchLab : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(notify_socket.set_multicast_ttl(ssdp::NOTIFY_SOCKET_TTL));
        ASSERT_FALSE(notify_socket.bind("0.0.0.0", ssdp::MULTICAST_SSDP_PORT));
        reader.start(workers);
    }
    void TearDown() override {
        notify_socket.shutdown();
        EXPECT_TRUE(workers.wait_until_at_most(0, scaled(5s)));
    }

    // Waits until admissions stop arriving.
    void settle() {
        std::size_t before;
        do {
            before = host.admission_count();
            workers.wait_until_at_most(1, scaled(3s));  // the reader stays
            std::this_thread::sleep_for(300ms);
        } while (before != host.admission_count());
    }

    static std::vector<std::string> search_lines(ChildProcess& sim) {
        std::vector<std::string> out;
        for (const auto& line : sim.drain(200ms))
            if (line.rfind("search ", 0) == 0) out.push_back(line);
        return out;
    }

    net::UdpSocket notify_socket;
    RecordingHost host;
    Workers workers;
    NotifyReader reader{&notify_socket};
    SsdpSearch search{&reader, host, workers};
};

TEST_F(SearchLab, EachAddressSendsTheRequestThreeTimesAndEachDeviceIsAdmittedOncePerSearch) {
    auto dev1 = start_devsim(lab("LAB_DEV1_NS"), {"ip=198.18.1.10,model=XQ7-AX,fw=4.7.9,repeat=3",
                                                  "ip=198.18.1.11,model=Other,delay=0,repeat=2"});
    auto dev2 = start_devsim(lab("LAB_DEV2_NS"),
                             {"ip=198.18.2.10,model=LX4-SER,fw=1.0.13", "ip=198.18.2.11,location=0",
                              "ip=198.18.2.12,location=0"});
    auto both = start_devsim(lab("LAB_BOTH_NS"), {"ip=198.18.1.250,model=Both"});

    search.ssdp_search_task();
    settle();

    EXPECT_TRUE(host.every_address_ended());

    // Repeated answers, a device on both adapters, and answers without
    // LOCATION (each its sender's) are admitted once.
    const std::map<std::string, int> once{{"198.18.1.10", 1},  {"198.18.1.11", 1},
                                          {"198.18.1.250", 1}, {"198.18.2.10", 1},
                                          {"198.18.2.11", 1},  {"198.18.2.12", 1}};
    EXPECT_EQ(host.admitted(false), once);
    // The maker's models answer each search with a NOTIFY too; each heard
    // while the search runs is admitted (admission drops the repeats)
    // (the NOTIFY in answer to the last copy may come after the search).
    std::set<std::string> notified;
    for (const auto& [device, count] : host.admitted(true)) {
        notified.insert(device);
        EXPECT_GE(count, 2) << device;
    }
    EXPECT_EQ(notified, (std::set<std::string>{"198.18.1.10", "198.18.2.10"}));

    // On the wire: the same 97 bytes from each host address, from no other,
    // three times (a fourth may follow when a device's first answer came
    // only after the third).
    const std::string request_hex = hex(ssdp::SEARCH_REQUEST);
    auto expect_requests_from = [&](ChildProcess& sim, std::set<std::string> sources) {
        std::map<std::string, int> seen;
        for (const auto& line : search_lines(sim)) {
            ++seen[line.substr(7, line.find(':') - 7)];
            EXPECT_NE(line.find("len=97 hex=" + request_hex), std::string::npos) << line;
        }
        std::set<std::string> senders;
        for (const auto& [source, copies] : seen) {
            senders.insert(source);
            EXPECT_GE(copies, 3) << source;
            EXPECT_LE(copies, 4) << source;
        }
        EXPECT_EQ(senders, sources);
    };
    expect_requests_from(*dev1, {"198.18.1.1"});
    expect_requests_from(*dev2, {"198.18.2.1"});
    expect_requests_from(*both, {"198.18.1.1", "198.18.2.1"});
}

// Every address is searched at once: what answers behind the second
// adapter is admitted while the first is still being read.
TEST_F(SearchLab, DevicesBehindTheSecondAdapterComeBeforeTheFirstHasEnded) {
    auto dev1 = start_devsim(lab("LAB_DEV1_NS"), {"ip=198.18.1.10,delay=0"});
    auto dev2 = start_devsim(lab("LAB_DEV2_NS"), {"ip=198.18.2.10,delay=0"});
    search.ssdp_search_task();
    settle();
    EXPECT_TRUE(host.every_address_ended());
    EXPECT_EQ(host.started, (std::vector<std::string>{lab("LAB_HOST_IP1"), lab("LAB_HOST_IP2")}));
    std::optional<std::chrono::steady_clock::time_point> second_admitted;
    for (const Admission& admission : host.admissions_so_far())
        if (admission.record.host == "198.18.2.10" && !admission.notify)
            second_admitted = admission.at;
    ASSERT_TRUE(second_admitted);
    EXPECT_LT(*second_admitted, host.ended.at(lab("LAB_HOST_IP1")));
}

TEST_F(SearchLab, ALostRequestOrAnswerDoesNotLoseTheDevice) {
    struct Loss {
        const char* what;
        const char* hook;
        const char* match;
        int first;
    };
    for (const Loss& loss : {Loss{"the first request", "input", "udp dport 1900", 1},
                             Loss{"the first two requests", "input", "udp dport 1900", 2},
                             Loss{"the first answer", "output", "udp sport 1900", 1}}) {
        SCOPED_TRACE(loss.what);
        auto dev1 = start_devsim(lab("LAB_DEV1_NS"), {"ip=198.18.1.10,model=Other"});
        testing::PacketDrop drop(lab("LAB_DEV1_NS"), loss.hook, loss.match, loss.first);
        host.clear();
        search.ssdp_search_task();
        settle();
        EXPECT_EQ(drop.dropped(), loss.first);
        EXPECT_EQ(host.admitted(false), (std::map<std::string, int>{{"198.18.1.10", 1}}));
    }
}

TEST_F(SearchLab, ANewSearchAdmitsAgainAndNothingListensBetweenSearches) {
    auto dev1 = start_devsim(lab("LAB_DEV1_NS"), {"ip=198.18.1.10,delay=0,model=Vimbrel"});

    search.ssdp_search_task();
    settle();
    EXPECT_EQ(reader.listening_count(), 0u);
    EXPECT_EQ(host.admitted(false), (std::map<std::string, int>{{"198.18.1.10", 1}}));

    // Between searches, a NOTIFY is read but admitted by no one.
    host.clear();
    dev1->write_line("notify alive 198.18.1.10");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(host.admission_count(), 0u);

    search.ssdp_search_task();
    settle();
    EXPECT_EQ(host.admitted(false), (std::map<std::string, int>{{"198.18.1.10", 1}}));
    // The reader alone is left.
    EXPECT_TRUE(workers.wait_until_at_most(1, scaled(3s)));
    EXPECT_EQ(workers.alive(), 1u);
}

TEST_F(SearchLab, InvalidUtf8AnswersAreDroppedAndTheSearchEnds) {
    auto dev1 = start_devsim(lab("LAB_DEV1_NS"), {"ip=198.18.1.10,model=XQ7-AX,fault=badutf8",
                                                  "ip=198.18.1.11,delay=0"});
    search.ssdp_search_task();
    settle();
    EXPECT_TRUE(host.every_address_ended());
    EXPECT_EQ(host.admitted(false), (std::map<std::string, int>{{"198.18.1.11", 1}}));
    EXPECT_TRUE(host.admitted(true).empty());
}

TEST_F(SearchLab, TheReaderDropsInvalidUtf8AndGoesOnReading) {
    auto dev1 = start_devsim(lab("LAB_DEV1_NS"),
                             {"ip=198.18.1.10,fault=badutf8", "ip=198.18.1.11,model=Vimbrel"});
    reader.join_group(lab("LAB_HOST_IP1"));
    const auto listening =
        reader.listen([this](const SSDPRecord& record, const net::Endpoint& from) {
            host.add_new_item_task(record, from, true);
        });
    dev1->write_line("notify alive 198.18.1.10");
    dev1->write_line("notify alive 198.18.1.10");
    dev1->write_line("notify byebye 198.18.1.11");
    const auto deadline = std::chrono::steady_clock::now() + scaled(5s);
    while (host.admitted(true).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    // A byebye carries no LOCATION: it is admitted all the same, with the
    // empty address; admission decides what to make of it.
    EXPECT_EQ(host.admitted(true), (std::map<std::string, int>{{"", 1}}));
    const std::vector<Admission> admitted = host.admissions_so_far();
    ASSERT_EQ(admitted.size(), 1u);
    EXPECT_EQ(admitted[0].from.ip, "198.18.1.11");
}

TEST_F(SearchLab, HostileAnswersNeitherCrashNorStopTheSearch) {
    auto dev1 = start_devsim(
        lab("LAB_DEV1_NS"),
        {"ip=198.18.1.10,delay=0,fault=noport", "ip=198.18.1.11,delay=0,fault=emptylocation",
         "ip=198.18.1.12,delay=0,fault=shortusn", "ip=198.18.1.13,delay=0,fault=huge"});
    for (int round = 0; round < 2; ++round) {
        host.clear();
        search.ssdp_search_task();
        settle();
        EXPECT_TRUE(host.every_address_ended());
        std::map<std::string, SSDPRecord> by_sender;
        for (const auto& a : host.admissions_so_far()) by_sender[a.from.ip] = a.record;
        ASSERT_EQ(by_sender.size(), 4u);
        EXPECT_EQ(by_sender["198.18.1.10"].location, "http://198.18.1.10/description.xml");
        EXPECT_EQ(by_sender["198.18.1.10"].host, "198.18.1.10");
        // An answer is its sender's, with or without a LOCATION.
        EXPECT_EQ(by_sender["198.18.1.11"].location, "");
        EXPECT_EQ(by_sender["198.18.1.11"].host, "198.18.1.11");
        EXPECT_EQ(by_sender["198.18.1.12"].uuid, "");
        // Cut to 8192 bytes, the long answer still reads.
        EXPECT_EQ(by_sender["198.18.1.13"].host, "198.18.1.13");
    }
}

TEST_F(SearchLab, ADeviceThatAnswersEveryNineTenthsOfASecondDoesNotHoldTheSearch) {
    // 40 answers, 0.9 s apart: 35 s of answers that never pause for a second.
    auto dev1 = start_devsim(lab("LAB_DEV1_NS"),
                             {"ip=198.18.1.10,delay=0,repeat=40,repeat_ms=900", "ip=198.18.1.11"});
    auto searching = std::async(std::launch::async, [&] { search.ssdp_search_task(); });
    ASSERT_EQ(searching.wait_for(scaled(25s)), std::future_status::ready);
    std::size_t answers_by_then = 0;
    for (const auto& line : dev1->drain(0ms))
        if (line.rfind("answer 198.18.1.10 ", 0) == 0) ++answers_by_then;
    settle();
    EXPECT_TRUE(host.every_address_ended());
    // The device was still answering when the search went on and ended.
    EXPECT_LT(answers_by_then, 40u);
    EXPECT_EQ(host.admitted(false),
              (std::map<std::string, int>{{"198.18.1.10", 1}, {"198.18.1.11", 1}}));
}

// Raw capture of the UDP datagrams this namespace sends, on every interface.
class UdpCapture {
  public:
    UdpCapture() : _fd(socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK, htons(ETH_P_IP))) {}
    ~UdpCapture() {
        if (_fd >= 0) close(_fd);
    }
    bool ok() const { return _fd >= 0; }
    // Datagrams to UDP port 1900 seen since the capture began.
    int count_to_ssdp_port() {
        int count = 0;
        unsigned char buffer[65536];
        ssize_t n;
        while ((n = recv(_fd, buffer, sizeof buffer, 0)) > 0) {
            auto* ip = reinterpret_cast<iphdr*>(buffer);
            if (n < static_cast<ssize_t>(sizeof(iphdr)) || ip->protocol != IPPROTO_UDP) continue;
            auto* udp = reinterpret_cast<udphdr*>(buffer + ip->ihl * 4);
            if (ntohs(udp->dest) == ssdp::MULTICAST_SSDP_PORT) ++count;
        }
        return count;
    }

  private:
    int _fd;
};

// A search run whose admission is still fetching when the list is cleared for
// the next search lists nothing in it: the next search did not hear the
// device, and neither its row nor its fallback row may appear.
TEST(SearchRunLab, AnAdmissionOfAnEarlierSearchListsNothingInTheNextOne) {
    // It answers at once, and 3 s pass before its description's first byte.
    auto sim =
        start_devsim(lab("LAB_DEV1_NS"), {"ip=198.18.1.10,model=Slow,delay=0,fault=slowhead"});
    DeviceList list;
    Workers workers;
    SearchRun::Options options;
    options.legacy = false;
    SearchRun first(list, nullptr, workers, net::list_adapters(), options);
    std::thread running([&] { first.run(); });
    ASSERT_TRUE(sim->wait_for("search ", scaled(5s))) << "the search did not reach the device";
    // Its admission is under way, waiting for the description.
    std::this_thread::sleep_for(1s);
    {
        // From now on the device's answers are lost.
        testing::PacketDrop drop(lab("LAB_DEV1_NS"), "output", "udp sport 1900",
                                 testing::PacketDrop::EVERY);
        SearchRun second(list, nullptr, workers, net::list_adapters(), options);
        second.run();
        running.join();
        EXPECT_GT(drop.dropped(), 0);
    }
    EXPECT_TRUE(first.finished());
    EXPECT_TRUE(list.devices().empty()) << list.devices().front()->name;
}

// Run in a lab whose host has no adapter but lo.
TEST_F(SearchLab, LoopbackOnlyHostSendsNothing) {
    UdpCapture capture;
    ASSERT_TRUE(capture.ok());
    search.ssdp_search_task();
    EXPECT_TRUE(host.every_address_ended());
    EXPECT_EQ(reader.listening_count(), 0u);
    EXPECT_EQ(capture.count_to_ssdp_port(), 0);
    EXPECT_EQ(host.admission_count(), 0u);
}

}  // namespace
}  // namespace sondrik
