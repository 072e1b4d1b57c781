// The one reader of the notify socket, on loopback (no root, nothing leaves
// the host): who gets a NOTIFY, what it ignores, slots that come and go
// while it reads, and its end when the socket is shut down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/notify_reader.h"

namespace sondrik {
namespace {

using namespace std::chrono_literals;

std::string notify(const std::string& uuid, const std::string& location,
                   const std::string& nts = "ssdp:alive") {
    return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: upnp:rootdevice\r\nNTS: " + nts +
           "\r\nSERVER: Linux/5.10 UPnP/1.0 XQ7-AX/4.7.9\r\nLOCATION: " + location +
           "\r\nUSN: uuid:" + uuid + "::upnp:rootdevice\r\n\r\n";
}

class NotifyReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(socket.bind("127.0.0.1", 0));
        to = net::Endpoint{"127.0.0.1", socket.local_port()};
        reader.start(workers);
    }
    void TearDown() override {
        socket.shutdown();
        EXPECT_TRUE(workers.wait_until_at_most(0, 5s)) << "the reader did not end";
    }
    void send(const std::string& text) { ASSERT_FALSE(sender.send_to(text, to)); }
    template <typename Done>
    static bool eventually(Done done) {
        for (int i = 0; i < 250 && !done(); ++i) std::this_thread::sleep_for(20ms);
        return done();
    }

    net::UdpSocket socket;
    net::UdpSocket sender;
    net::Endpoint to;
    Workers workers;
    NotifyReader reader{&socket};
};

TEST_F(NotifyReaderTest, HandsEachNotifyToTheWatchesAndToListeningSlotsOnly) {
    const auto watching = reader.notify_watch().watch("U-1");
    std::mutex mutex;
    std::vector<std::string> admitted;
    auto listening = reader.listen([&](const SSDPRecord& record, const net::Endpoint&) {
        std::lock_guard lock(mutex);
        admitted.push_back(record.location);
    });
    auto count = [&] {
        std::lock_guard lock(mutex);
        return admitted.size();
    };

    // Not a NOTIFY, and not UTF-8: read and dropped.
    send("M-SEARCH * HTTP/1.1\r\nHOST:239.255.255.250:1900\r\n\r\n");
    send("NOTIFY * HTTP/1.1\r\nSERVER: \xff\xfe\r\n\r\n");
    send(notify("U-1", "http://10.0.0.1/d.xml"));
    ASSERT_TRUE(eventually([&] { return count() == 1; }));
    std::vector<NotifyWatch::Seen> seen = watching->take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].subtype, NotifySubtype::alive);
    EXPECT_EQ(seen[0].host, "10.0.0.1");
    EXPECT_EQ(seen[0].location, "http://10.0.0.1/d.xml");
    // Where it came from, whatever its LOCATION says.
    EXPECT_EQ(seen[0].sender, "127.0.0.1");
    EXPECT_TRUE(watching->take().empty());

    // Without a slot, a NOTIFY still reaches the watch, and admission not;
    // the watch keeps them in their order.
    listening.reset();
    send(notify("U-1", "http://10.0.0.2/d.xml", "ssdp:byebye"));
    send(notify("U-1", "http://10.0.0.3/d.xml"));
    ASSERT_TRUE(eventually([&] {
        for (NotifyWatch::Seen& s : watching->take()) seen.push_back(std::move(s));
        return seen.size() == 3;
    }));
    EXPECT_EQ(seen[1].subtype, NotifySubtype::byebye);
    EXPECT_EQ(seen[1].host, "10.0.0.2");
    EXPECT_EQ(seen[2].host, "10.0.0.3");
    EXPECT_LE(seen[1].at, seen[2].at);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(reader.listening_count(), 0u);
}

TEST_F(NotifyReaderTest, SlotsComeAndGoWhileItReads) {
    std::atomic<bool> stop{false};
    std::thread stream([&] {
        for (int i = 0; !stop; ++i) {
            (void)sender.send_to(notify("U-2", "http://10.0.0.2/" + std::to_string(i)), to);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::atomic<int> admitted{0};
    std::vector<std::thread> listeners;
    for (int t = 0; t < 4; ++t)
        listeners.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                auto slot = reader.listen(
                    [&](const SSDPRecord&, const net::Endpoint&) { admitted.fetch_add(1); });
                std::this_thread::sleep_for(2ms);
            }
        });
    for (auto& l : listeners) l.join();
    stop = true;
    stream.join();
    EXPECT_EQ(reader.listening_count(), 0u);
    EXPECT_GT(admitted.load(), 0);
}

TEST_F(NotifyReaderTest, ListenersAreCalledOutsideTheReadersLockAndNeverAfterTheyEnd) {
    // A listener may start another listening and end its own from its call.
    // (The handles are guarded: the datagram that orders the test's writes
    // before the reader's call is no ordering a race detector sees.)
    std::mutex handles;
    std::unique_ptr<NotifyReader::Listening> own, other;
    std::promise<void> rearranged;
    std::atomic<int> own_calls{0};
    {
        std::lock_guard lock(handles);
        own = reader.listen([&](const SSDPRecord&, const net::Endpoint&) {
            if (own_calls++ != 0) return;
            std::lock_guard inside(handles);
            other = reader.listen([](const SSDPRecord&, const net::Endpoint&) {});
            own.reset();
            rearranged.set_value();
        });
    }
    send(notify("U-1", "http://10.0.0.1/"));
    ASSERT_EQ(rearranged.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(reader.listening_count(), 1u);
    {
        std::lock_guard lock(handles);
        other.reset();
    }

    // Ending a listening waits for its call under way.
    std::promise<void> called;
    std::atomic<bool> call_ended{false};
    auto slow = reader.listen([&](const SSDPRecord&, const net::Endpoint&) {
        if (call_ended) return;
        called.set_value();
        std::this_thread::sleep_for(200ms);
        call_ended = true;
    });
    send(notify("U-1", "http://10.0.0.1/"));
    ASSERT_EQ(called.get_future().wait_for(5s), std::future_status::ready);
    slow.reset();
    EXPECT_TRUE(call_ended);
    EXPECT_EQ(own_calls, 1);
}

}  // namespace
}  // namespace sondrik
