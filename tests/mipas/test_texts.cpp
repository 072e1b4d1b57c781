// The shared texts: every settings problem worded apart and naming its field,
// and the rules that put several into one box.
#include <gtest/gtest.h>

#include <set>

#include "mipas/texts.h"

namespace sondrik::texts {
namespace {

using enum SettingsProblem;

// Pins the wording shown to the user for settings problems, for the result of an exchange and for
// an address out of reach. Fixed sentences are compared in full where their layout matters, and
// elsewhere only for their beginning or a telling word. Most functions here are also called with a
// translator that puts angle brackets around its input, which makes visible where each translated
// piece begins and ends.
TEST(SettingsWarning, EveryProblemHasItsOwnTextNamingTheField) {
    // Kept by hand: a new SettingsProblem value is not tested until it gets a row here.
    const std::pair<SettingsProblem, const char*> cases[] = {
        {password_control_character, "Password"},
        {ip_control_character, "IP Address"},
        {netmask_control_character, "Network Mask"},
        {gateway_control_character, "Gateway Address"},
        {password_too_long, "Password"},
        {addresses_missing, "IP address and Network Mask"},
        {ip_format, "IP Address"},
        {netmask_format, "Network Mask"},
        {gateway_format, "Gateway Address"},
        {ip_unspecified, "IP Address"},
        {ip_loopback, "IP Address"},
        {ip_multicast, "IP Address"},
        {ip_reserved, "IP Address"},
        {ip_network_address, "IP Address"},
        {ip_broadcast_address, "IP Address"},
        {netmask_not_contiguous, "Network Mask"},
        {netmask_zero, "Network Mask"},
        {gateway_outside_subnet, "Gateway Address"},
        {gateway_is_ip, "Gateway Address"},
    };
    std::set<std::string> seen;
    for (const auto& [problem, field] : cases) {
        const Warning warning = settings_warning({problem});
        EXPECT_NE(warning.text.find(field), std::string::npos) << warning.text;
        // insert() reports false in second when the text is already in the set, which means two
        // problems share one wording.
        EXPECT_TRUE(seen.insert(warning.text).second) << warning.text;
        // The overlong password is the one problem with a title of its own.
        EXPECT_EQ(warning.title, problem == password_too_long ? "Password is too long" : "Warning");
    }
}

// Each message is fetched alone first, so the joined text is compared with its real parts and a
// new wording does not break this test.
TEST(SettingsWarning, AddressProblemsShareOneBoxTwoLineBreaksApart) {
    const std::string ip = settings_warning({ip_format}).text;
    const std::string mask = settings_warning({netmask_format}).text;
    const std::string gateway = settings_warning({gateway_format}).text;
    // The mask's message begins with a line break of its own: three in a row.
    ASSERT_EQ(mask.front(), '\n');
    EXPECT_EQ(settings_warning({ip_format, netmask_format, gateway_format}).text,
              ip + "\n\n" + mask + "\n\n" + gateway);
    // Spells out the result of the join: the full stop that ends the IP message, two line breaks
    // from the join and the one that starts the mask message.
    EXPECT_NE(settings_warning({ip_format, netmask_format}).text.find(".\n\n\nNetwork Mask"),
              std::string::npos);
}

TEST(SettingsWarning, TheLimitIsFilledInAndEveryTextGoesThroughTheTranslator) {
    // Without a translator the source text comes back as it is, with the limit of 20 already in
    // place.
    EXPECT_EQ(settings_warning({password_too_long}).text,
              "\nPassword of this device can be 20 or less symbols long.");
    // Brackets show the pieces: title and text each carry a single pair, so each is translated as
    // a whole and not put together from fragments.
    const Translate shout = [](const char* source) { return "<" + std::string(source) + ">"; };
    const Warning warning = settings_warning({password_too_long}, shout);
    EXPECT_EQ(warning.title, "<Password is too long>");
    EXPECT_EQ(warning.text, "<\nPassword of this device can be 20 or less symbols long.>");
    EXPECT_EQ(exchange_result(true, shout), "<" + exchange_result(true) + ">");
}

TEST(ExchangeResult, SaysSuccessOrErrorFirst) {
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with these words.
    EXPECT_EQ(exchange_result(true).rfind("Success.\n", 0), 0u);
    EXPECT_EQ(exchange_result(false).rfind("Error.\n", 0), 0u);
}

// The flags not named in the braces keep their defaults. With both set, the two observations
// become one sentence instead of two lines.
TEST(ExchangeSucceeded, TheThreeLinesThenWhatWasSeen) {
    const std::string success = exchange_result(true);
    EXPECT_EQ(exchange_succeeded({.confirmed = true}),
              success + "\nThe device confirmed the change.");
    EXPECT_EQ(exchange_succeeded({.found_at_new_address = true}),
              success + "\nThe device was found at the new address.");
    EXPECT_EQ(exchange_succeeded({.confirmed = true, .found_at_new_address = true}),
              success + "\nThe device confirmed the change and was found at the new address.");
    const Translate shout = [](const char* source) { return "<" + std::string(source) + ">"; };
    // The result and the observation are translated separately, and the line break between them
    // lies outside both pairs of brackets.
    EXPECT_EQ(exchange_succeeded({.confirmed = true}, shout),
              "<" + success + ">\n<The device confirmed the change.>");
}

TEST(ExchangeFailed, TheErrorThenTheDeviceAndTheLikelyCauses) {
    const std::string error = exchange_result(false);
    ASSERT_EQ(error,
              "Error.\nSomething went wrong while setting new settings.\nPlease check inserted "
              "values and try again.");
    // Names from the network go in as they are, a place holder or markup too.
    for (const std::string name : {"Kitchen", "Alpha XQ7 <b>%1</b>", "%2 Hall"}) {
        const std::string text = exchange_failed(name);
        ASSERT_EQ(text.rfind(error + "\n\n" + name + " did not confirm", 0), 0u) << text;
        EXPECT_NE(text.find("password"), std::string::npos);
        EXPECT_NE(text.find("cannot reach"), std::string::npos);
    }
    // An empty name is replaced by "The device", so the sentence keeps its subject.
    EXPECT_EQ(exchange_failed("").rfind(error + "\n\nThe device did not confirm", 0), 0u);
    // Each part through the translator, the name after it.
    const Translate shout = [](const char* source) { return "<" + std::string(source) + ">"; };
    const std::string shouted = exchange_failed("Kitchen", shout);
    // The brackets show two translated parts that meet without anything between them: the two line
    // breaks before the name belong to the second part.
    EXPECT_EQ(shouted.rfind("<" + error + "><\n\nKitchen did not confirm", 0), 0u) << shouted;
    EXPECT_EQ(shouted.back(), '>');
}

// The address stands in the middle of the sentence, so it is filled into the translated text
// rather than added at its end. The last check finds it there with the translator in use.
TEST(UnreachableWarning, NamesTheAddressAndAsks) {
    EXPECT_EQ(unreachable_warning("10.0.0.20"),
              "The device will not be reachable from this computer afterwards: 10.0.0.20 is on "
              "none of its networks.\n\nSend the settings anyway?");
    EXPECT_EQ(unreachable_title(), "Device out of reach");
    const Translate shout = [](const char* source) { return "<" + std::string(source) + ">"; };
    EXPECT_EQ(unreachable_title(shout), "<Device out of reach>");
    EXPECT_EQ(unreachable_warning("10.0.0.20", shout).rfind("<The device will not", 0), 0u);
    EXPECT_NE(unreachable_warning("10.0.0.20", shout).find(": 10.0.0.20 is"), std::string::npos);
}

}  // namespace
}  // namespace sondrik::texts
