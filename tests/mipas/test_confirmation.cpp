// What confirms a settings change: sequences of what the device sent during
// the wait, for fixed settings and DHCP, with the device's address before the
// change known (the window) or not (the command line).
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

// One thing the device sent: its answer, or a NOTIFY with its LOCATION's host.
struct Sent {
    std::optional<NotifySubtype> notify;  // nothing: the answer
    std::string host;
};
const Sent ANSWER{std::nullopt, OLD};
Sent alive(const std::string& host) {
    return {NotifySubtype::alive, host};
}
const Sent BYEBYE{NotifySubtype::byebye, ""};

struct Case {
    const char* name;
    bool dhcp;
    std::optional<std::string> current;  // the device's address before the change
    std::vector<Sent> sent;
    bool confirmed;
};

class ConfirmationRule : public ::testing::TestWithParam<Case> {};

TEST_P(ConfirmationRule, ConfirmsOnlyWhatShowsTheChangeMade) {
    const Case& c = GetParam();
    const MIPASSettings settings{"pw", c.dhcp, c.dhcp ? "" : NEW, c.dhcp ? "" : "255.255.255.0",
                                 c.dhcp ? "" : "0.0.0.0"};
    Confirmation confirmation(settings, c.current);
    for (const Sent& sent : c.sent) {
        if (sent.notify)
            confirmation.notify(*sent.notify, sent.host);
        else
            confirmation.answer();
    }
    EXPECT_EQ(confirmation.confirmed(), c.confirmed);
}

const std::optional<std::string> UNKNOWN;

INSTANTIATE_TEST_SUITE_P(
    Fixed, ConfirmationRule,
    ::testing::Values(
        Case{"nothing", false, OLD, {}, false}, Case{"answer", false, UNKNOWN, {ANSWER}, true},
        Case{"answer_after_a_byebye", false, OLD, {BYEBYE, ANSWER}, true},
        // A refused change: the device goes on announcing itself as before.
        Case{"alive_from_the_old_address", false, OLD, {alive(OLD)}, false},
        Case{"alive_from_the_old_address_unknown", false, UNKNOWN, {alive(OLD)}, false},
        Case{"byebye", false, OLD, {BYEBYE}, false},
        Case{"byebye_unknown", false, UNKNOWN, {BYEBYE}, false},
        Case{"back_at_the_old_address_after_a_byebye", false, OLD, {BYEBYE, alive(OLD)}, false},
        Case{"alive_from_elsewhere", false, UNKNOWN, {alive(OLD), alive(ELSEWHERE)}, false},
        Case{"alive_from_the_new_address", false, OLD, {alive(OLD), alive(NEW)}, true},
        Case{"alive_from_the_new_address_unknown", false, UNKNOWN, {alive(NEW)}, true},
        Case{"new_address_in_a_byebye", false, OLD, {{NotifySubtype::byebye, NEW}}, false},
        Case{"new_address_in_an_update", false, OLD, {{NotifySubtype::update, NEW}}, false},
        Case{"new_address_without_nts", false, OLD, {{NotifySubtype::other, NEW}}, false},
        Case{"alive_without_location", false, OLD, {alive("")}, false},
        // Settings that keep the device's address: its ordinary announcement
        // shows nothing, its return after leaving does.
        Case{"same_address_alive", false, NEW, {alive(NEW)}, false},
        Case{"same_address_alive_after_a_byebye", false, NEW, {BYEBYE, alive(NEW)}, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Dhcp, ConfirmationRule,
    ::testing::Values(
        Case{"nothing", true, OLD, {}, false}, Case{"answer", true, UNKNOWN, {ANSWER}, true},
        Case{"alive_from_the_old_address", true, OLD, {alive(OLD), alive(OLD)}, false},
        Case{"byebye", true, OLD, {alive(OLD), BYEBYE}, false},
        Case{"update_from_elsewhere", true, OLD, {{NotifySubtype::update, ELSEWHERE}}, false},
        Case{"alive_from_another_address", true, OLD, {alive(ELSEWHERE)}, true},
        Case{"old_address_again_after_a_byebye", true, OLD, {BYEBYE, alive(OLD)}, true},
        // Where it was is unknown: the first alive only says where it is.
        Case{"unknown_alive", true, UNKNOWN, {alive(OLD)}, false},
        Case{"unknown_alive_twice", true, UNKNOWN, {alive(OLD), alive(OLD)}, false},
        Case{"unknown_byebye", true, UNKNOWN, {alive(OLD), BYEBYE}, false},
        Case{"unknown_moved", true, UNKNOWN, {alive(OLD), alive(OLD), alive(ELSEWHERE)}, true},
        Case{"unknown_after_a_byebye", true, UNKNOWN, {BYEBYE, alive(OLD)}, true},
        Case{"empty_address_is_unknown", true, "", {alive(OLD)}, false},
        Case{"unknown_an_update_is_no_earlier_place",
             true,
             UNKNOWN,
             {{NotifySubtype::update, OLD}, alive(ELSEWHERE)},
             false},
        Case{"unknown_an_alive_without_location_is_no_earlier_place",
             true,
             UNKNOWN,
             {alive(""), alive(ELSEWHERE)},
             false}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace sondrik
