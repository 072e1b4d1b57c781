// sondrik2-cli's search by address in the routed lab: a device beyond a
// router that forwards unicast and stops multicast is missed by a plain
// search and found by its address, a range holding it and its description
// URL, at a pace the router's counters check.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace sondrik {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::ChildProcess;
using testing::lab;
using testing::scaled;

testing::ProcessRun search(const std::vector<std::string>& args) {
    std::vector<std::string> argv{SONDRIK_CLI_PATH, "search", "--json", "--no-legacy"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::run_process(argv, "", scaled(60s));
}

// The device listed at `address`, or null.
Json device_at(const Json& devices, const std::string& address) {
    for (const Json& device : devices)
        if (device["address"] == address) return device;
    return nullptr;
}

// A counter of the router's table, in packets.
long router_counter(const std::string& name) {
    const std::string command = "ip netns exec " + lab("LAB_ROUTER_NS") +
                                " nft -j list counter ip lab " + name + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, n);
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) return -1;
    for (const Json& item : json["nftables"])
        if (item.contains("counter")) return item["counter"]["packets"].get<long>();
    return -1;
}

class CliUnicastLab : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        far = testing::start_devsim(lab("LAB_FAR_NS"), {"ip=198.18.9.10,model=XQ7-AX,fw=4.7.9"})
                  .release();
        near = testing::start_devsim(lab("LAB_DEV1_NS"), {"ip=198.18.1.10,model=XQ7-AX,fw=4.7.9"})
                   .release();
    }
    static void TearDownTestSuite() {
        delete far;
        delete near;
    }
    static ChildProcess* far;
    static ChildProcess* near;
};
ChildProcess* CliUnicastLab::far = nullptr;
ChildProcess* CliUnicastLab::near = nullptr;

TEST_F(CliUnicastLab, TheFarDeviceIsFoundByItsAddressItsRangeAndItsUrlOnly) {
    const testing::ProcessRun plain = search({});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const Json listed = Json::parse(plain.out)["devices"];
    EXPECT_TRUE(device_at(listed, "198.18.9.10").is_null()) << plain.out;
    EXPECT_FALSE(device_at(listed, "198.18.1.10").is_null()) << plain.out;

    struct Case {
        std::vector<std::string> args;
        std::string settings;  // the far unit's
    };
    const std::vector<Case> cases = {
        {{"--unicast", "198.18.9.10"}, "disabled"},
        {{"--unicast=198.18.9.0/24"}, "disabled"},
        // The near unit in the range too: multicast reached it, so it keeps
        // its adapter and its settings.
        {{"--unicast", "198.18.9.5-198.18.9.12", "--unicast", "198.18.1.8-12"}, "disabled"},
        // Only a SERVER line tells the maker's models: a description alone
        // lists a plain device.
        {{"--unicast", "http://198.18.9.10/description.xml"}, "none"},
        // A URL on an address swept waits for the sweep: the unit's answer
        // lists it, once.
        {{"--unicast", "http://198.18.9.10/description.xml", "--unicast", "198.18.9.0/24"},
         "disabled"},
    };
    for (const Case& c : cases) {
        const std::string what = c.args.back();
        const testing::ProcessRun run = search(c.args);
        ASSERT_EQ(run.status, 0) << what << ": " << run.err;
        const Json devices = Json::parse(run.out)["devices"];
        const Json device = device_at(devices, "198.18.9.10");
        ASSERT_FALSE(device.is_null()) << what << ": " << run.out;
        EXPECT_EQ(std::count_if(devices.begin(), devices.end(),
                                [](const Json& d) { return d["address"] == "198.18.9.10"; }),
                  1)
            << what;
        EXPECT_EQ(device["adapter"], "unicast") << what;
        EXPECT_EQ(device["adapter_address"], "198.18.1.1") << what;
        EXPECT_EQ(device["link"], "http://198.18.9.10/index.html") << what;
        EXPECT_EQ(device["settings"], c.settings) << what;
        const Json local = device_at(devices, "198.18.1.10");
        ASSERT_FALSE(local.is_null()) << what;
        EXPECT_EQ(local["adapter"], "eth0") << what;
        EXPECT_EQ(local["settings"], "enabled") << what;
    }
}

TEST_F(CliUnicastLab, ARangeOf1022AddressesIsAskedAt200ASecondAndEndsWithinTheSearchsBounds) {
    const long before = router_counter("ssdp_unicast");
    const long over_before = router_counter("ssdp_over_rate");
    ASSERT_GE(before, 0);
    // The counter every 100 ms while the search runs.
    std::atomic<bool> running = true;
    std::vector<std::pair<std::chrono::steady_clock::time_point, long>> samples;
    std::thread sampler([&] {
        while (running) {
            samples.emplace_back(std::chrono::steady_clock::now(), router_counter("ssdp_unicast"));
            std::this_thread::sleep_for(100ms);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const testing::ProcessRun run = search({"--unicast", "198.18.8.0/22"});
    const auto took = std::chrono::steady_clock::now() - start;
    running = false;
    sampler.join();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(device_at(Json::parse(run.out)["devices"], "198.18.9.10").is_null());

    // Each address once, no more than 200 a second in any second.
    EXPECT_EQ(router_counter("ssdp_unicast") - before, 1022);
    EXPECT_EQ(router_counter("ssdp_over_rate") - over_before, 0);
    long most = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        for (std::size_t j = i + 1; j < samples.size(); ++j)
            if (samples[j].first - samples[i].first <= 1s)
                most = std::max(most, samples[j].second - samples[i].second);
    EXPECT_LE(most, 200);
    EXPECT_GE(most, 150) << "the sweep should go at its pace";
    // 1022 addresses take 5.1 s at that pace; the reading ends a second
    // after the last send, well within the search's cap of 10 s.
    EXPECT_GE(took, 5s);
    EXPECT_LT(took, scaled(11s));
}

TEST_F(CliUnicastLab, ATargetThatCannotBeReadIsAUsageError) {
    for (const std::string& target : std::vector<std::string>{
             "198.18.8.0/21", "198.18.9.300", "ftp://198.18.9.10/d.xml", "198.18.9.7/24"}) {
        const testing::ProcessRun run = search({"--unicast", target});
        EXPECT_EQ(run.status, 2) << target;
        EXPECT_NE(run.err.find("--unicast: '" + target + "'"), std::string::npos)
            << target << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << target;
    }
    const testing::ProcessRun none = search({"--unicast"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("--unicast needs"), std::string::npos) << none.err;
}

TEST_F(CliUnicastLab, DoctorSaysWhereNothingAnsweredAndWhatAsksDirectly) {
    const testing::ProcessRun run =
        testing::run_process({SONDRIK_CLI_PATH, "doctor"}, "", scaled(60s));
    // Nothing runs on the second network; the first has its unit.
    EXPECT_NE(run.out.find("  note: no answer came on eth1: multicast may be filtered on that "
                           "network; search --unicast ADDR|RANGE|URL"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("no answer came on eth0"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace sondrik
