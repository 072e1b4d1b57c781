// What confirms a settings change: sequences of what was sent during the
// wait, by the device or by another host that claims its UUID, for fixed
// settings and DHCP, with the device's address before the change known (the
// window, the command line once it found the device) or not.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mipas/exchange.h"

namespace sondrik {
namespace {

const std::string OLD = "198.18.1.10";
const std::string NEW = "198.18.1.20";
const std::string ELSEWHERE = "198.18.1.30";
// Another host on the LAN that has read the request.
const std::string THIRD = "198.18.1.99";

std::string location_at(const std::string& host) {
    return "http://" + host + ":49152/desc.xml";
}

// One datagram with the UUID: the answer, or a NOTIFY with its LOCATION's
// host, and the address it came from.
struct Sent {
    std::optional<NotifySubtype> notify;  // nothing: the answer
    std::string host;
    std::string sender;
};
Sent answer_from(const std::string& sender) {
    return {std::nullopt, sender, sender};
}
Sent alive(const std::string& host) {
    return {NotifySubtype::alive, host, host};
}
Sent alive_naming(const std::string& host, const std::string& sender) {
    return {NotifySubtype::alive, host, sender};
}
Sent byebye_from(const std::string& sender) {
    return {NotifySubtype::byebye, "", sender};
}

struct Case {
    const char* name;
    bool dhcp;
    std::optional<std::string> current;  // the device's address before the change
    std::vector<Sent> sent;
    bool confirmed;
    // Whether the old address still gives the unit's description when asked.
    bool old_answers = true;
};

class ConfirmationRule : public ::testing::TestWithParam<Case> {};

TEST_P(ConfirmationRule, ConfirmsOnlyWhatShowsTheChangeMade) {
    const Case& c = GetParam();
    const MIPASSettings settings{"pw", c.dhcp, c.dhcp ? "192.168.2.1" : NEW,
                                 c.dhcp ? "255.255.0.0" : "255.255.255.0",
                                 c.dhcp ? "192.168.1.1" : "0.0.0.0"};
    Confirmation confirmation(settings, c.current, c.current ? location_at(*c.current) : "",
                              [&](const std::string& address, const std::string& url) {
                                  EXPECT_EQ(address, OLD);
                                  EXPECT_EQ(url, location_at(OLD));
                                  return c.old_answers;
                              });
    for (const Sent& sent : c.sent) {
        if (sent.notify)
            confirmation.notify(*sent.notify, sent.host, sent.sender,
                                sent.host.empty() ? "" : location_at(sent.host));
        else
            confirmation.answer(sent.sender, location_at(sent.host));
    }
    EXPECT_EQ(confirmation.confirmed(), c.confirmed);
}

const std::optional<std::string> UNKNOWN;

INSTANTIATE_TEST_SUITE_P(
    Fixed, ConfirmationRule,
    ::testing::Values(
        Case{"nothing", false, OLD, {}, false},
        Case{"answer_from_the_old_address", false, OLD, {answer_from(OLD)}, true},
        Case{"answer_from_the_new_address", false, OLD, {answer_from(NEW)}, true},
        Case{"answer_from_the_new_address_unknown", false, UNKNOWN, {answer_from(NEW)}, true},
        Case{"answer_after_a_byebye", false, OLD, {byebye_from(OLD), answer_from(OLD)}, true},
        // Another host answers with the UUID.
        Case{"answer_from_a_third_host", false, OLD, {answer_from(THIRD)}, false},
        Case{"answer_from_a_third_host_unknown", false, UNKNOWN, {answer_from(THIRD)}, false},
        // A refused change: the device goes on announcing itself as before.
        Case{"alive_from_the_old_address", false, OLD, {alive(OLD)}, false},
        Case{"alive_from_the_old_address_unknown", false, UNKNOWN, {alive(OLD)}, false},
        Case{"byebye", false, OLD, {byebye_from(OLD)}, false},
        Case{"byebye_unknown", false, UNKNOWN, {byebye_from(OLD)}, false},
        Case{"back_at_the_old_address_after_a_byebye",
             false,
             OLD,
             {byebye_from(OLD), alive(OLD)},
             false},
        Case{"alive_from_elsewhere", false, UNKNOWN, {alive(OLD), alive(ELSEWHERE)}, false},
        Case{"alive_from_the_new_address", false, OLD, {alive(OLD), alive(NEW)}, true},
        Case{"alive_from_the_new_address_unknown", false, UNKNOWN, {alive(NEW)}, true},
        // Another host announces the UUID at the new address, which it read
        // in the request.
        Case{"alive_naming_the_new_address_from_a_third_host",
             false,
             OLD,
             {alive_naming(NEW, THIRD)},
             false},
        Case{"alive_naming_the_new_address_from_a_third_host_unknown",
             false,
             UNKNOWN,
             {alive_naming(NEW, THIRD)},
             false},
        Case{"new_address_in_a_byebye", false, OLD, {{NotifySubtype::byebye, NEW, NEW}}, false},
        Case{"new_address_in_an_update", false, OLD, {{NotifySubtype::update, NEW, NEW}}, false},
        Case{"new_address_without_nts", false, OLD, {{NotifySubtype::other, NEW, NEW}}, false},
        Case{"alive_without_location", false, OLD, {alive_naming("", NEW)}, false},
        // Settings that keep the device's address: its ordinary announcement
        // shows nothing, its return after leaving does; a byebye from
        // another host is not its leaving.
        Case{"same_address_alive", false, NEW, {alive(NEW)}, false},
        Case{"same_address_alive_after_a_byebye", false, NEW, {byebye_from(NEW), alive(NEW)}, true},
        Case{"same_address_alive_after_a_third_hosts_byebye",
             false,
             NEW,
             {byebye_from(THIRD), alive(NEW)},
             false}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Dhcp, ConfirmationRule,
    ::testing::Values(
        Case{"nothing", true, OLD, {}, false},
        Case{"answer_from_the_old_address", true, OLD, {answer_from(OLD)}, true},
        Case{"answer_from_elsewhere", true, OLD, {answer_from(ELSEWHERE)}, false},
        Case{"alive_from_the_old_address", true, OLD, {alive(OLD), alive(OLD)}, false},
        Case{"byebye", true, OLD, {alive(OLD), byebye_from(OLD)}, false},
        Case{"update_from_elsewhere",
             true,
             OLD,
             {{NotifySubtype::update, ELSEWHERE, ELSEWHERE}},
             false},
        // From another address: the device has moved once its old address
        // no longer answers for it; while it does, another host claims it.
        Case{"alive_from_another_address", true, OLD, {alive(ELSEWHERE)}, true, false},
        Case{"alive_from_another_address_while_the_old_one_answers",
             true,
             OLD,
             {alive(ELSEWHERE)},
             false,
             true},
        Case{"alive_naming_another_host_than_its_sender",
             true,
             OLD,
             {alive_naming(ELSEWHERE, THIRD)},
             false,
             false},
        Case{"old_address_again_after_a_byebye", true, OLD, {byebye_from(OLD), alive(OLD)}, true},
        Case{"old_address_again_after_a_third_hosts_byebye",
             true,
             OLD,
             {byebye_from(THIRD), alive(OLD)},
             false},
        // Where it was is unknown: nothing tells the device from another host.
        Case{"unknown_answer", true, UNKNOWN, {answer_from(OLD)}, false},
        Case{"unknown_alive", true, UNKNOWN, {alive(OLD)}, false},
        Case{"unknown_moved", true, UNKNOWN, {alive(OLD), alive(ELSEWHERE)}, false, false},
        Case{"unknown_after_a_byebye", true, UNKNOWN, {byebye_from(OLD), alive(OLD)}, false},
        Case{"empty_address_is_unknown", true, "", {alive(ELSEWHERE)}, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Confirmation, TellsWhereToLookForTheDeviceAfterwards) {
    // Fixed settings: the new address, with the path the device had.
    Confirmation fixed({"pw", false, NEW, "255.255.255.0", "0.0.0.0"}, OLD, location_at(OLD));
    EXPECT_EQ(fixed.new_address(), NEW);
    EXPECT_EQ(fixed.location(), location_at(OLD));
    // Without a known one, that of what confirmed.
    Confirmation unknown({"pw", false, NEW, "255.255.255.0", "0.0.0.0"}, std::nullopt);
    unknown.notify(NotifySubtype::alive, NEW, NEW, "http://198.18.1.20/other.xml");
    EXPECT_EQ(unknown.location(), "http://198.18.1.20/other.xml");
    // DHCP: only an alive from another address names one.
    const MIPASSettings dhcp{"pw", true, "192.168.2.1", "255.255.0.0", "192.168.1.1"};
    const auto gone = [](const std::string&, const std::string&) { return false; };
    Confirmation answered(dhcp, OLD, location_at(OLD), gone);
    answered.answer(OLD, "");
    EXPECT_TRUE(answered.confirmed());
    EXPECT_EQ(answered.new_address(), std::nullopt);
    Confirmation moved(dhcp, OLD, location_at(OLD), gone);
    EXPECT_EQ(moved.new_address(), std::nullopt);
    moved.notify(NotifySubtype::alive, ELSEWHERE, ELSEWHERE, location_at(ELSEWHERE));
    EXPECT_EQ(moved.new_address(), ELSEWHERE);
    EXPECT_EQ(moved.location(), location_at(ELSEWHERE));
}

}  // namespace
}  // namespace sondrik
