// The settings rules and the MIPAS request, as tables of cases.
#include <gtest/gtest.h>

#include "mipas/exchange.h"
#include "mipas/settings.h"

namespace sondrik {
namespace {

// Checks the path of typed settings from text to request: the address and mask patterns, the
// validation that returns either completed settings or a list of problems, the check whether the
// new address can be reached from this computer, and the request text itself. Validation runs in
// stages, and the tables fix which stage answers first. One test drives the exchange with a host
// that records calls, to show that a refused UUID stops it early. Another reads the real network
// adapters, so its data depends on the machine it runs on.
TEST(HasFormat, IpAddressShapes) {
    const char* accepted[] = {"192.168.1.1", "0.0.0.0", "255.255.255.255",
                              "10.0.0.7",    "1.2.3.4", "99.100.199.249"};
    // The whole string has to match: a space or line feed at either end is refused, and so are
    // leading zeros, an octet above 255 and a digit that is not ASCII (the two escaped bytes are
    // the Arabic-Indic four).
    const char* refused[] = {"192.168.01.1",   "256.1.1.1", "1.2.3",     "1.2.3.4.",
                             ".1.2.3.4",       "1..2.3",    "1.2.3.4.5", " 1.2.3.4",
                             "1.2.3.4 ",       "a.b.c.d",   "",          "1.2.3.-4",
                             "1.2.3.\xD9\xA4", "00.1.2.3",  "1.2.3.4\n"};
    for (const char* ip : accepted) EXPECT_TRUE(has_format(ip, IP_ADDRESS_RE)) << ip;
    for (const char* ip : refused) EXPECT_FALSE(has_format(ip, IP_ADDRESS_RE)) << ip;
}

TEST(HasFormat, EveryContiguousMaskUpToThirtyBitsAndNothingElse) {
    // Runs past the accepted range on purpose: prefixes 31 and 32 are contiguous too, but must be
    // refused.
    for (int prefix = 0; prefix <= 32; ++prefix) {
        // The 64-bit type gives the shift room above bit 31, and the final AND cuts that part off.
        // Prefix 20 shifts by 12 and leaves 0xFFFFF000, which is written below as 255.255.240.0.
        const unsigned long long bits =
            prefix == 0 ? 0 : (0xFFFFFFFFull << (32 - prefix)) & 0xFFFFFFFFull;
        const std::string mask =
            std::to_string((bits >> 24) & 255) + "." + std::to_string((bits >> 16) & 255) + "." +
            std::to_string((bits >> 8) & 255) + "." + std::to_string(bits & 255);
        EXPECT_EQ(has_format(mask, NET_MASK_RE), prefix <= 30) << mask;
    }
    const char* also_accepted[] = {"255.255.255.00", "255.000.0.0", "0.0.0.0", "00.0.00.000"};
    const char* refused[] = {"255.0.255.0",
                             "255.255.0.255",
                             "255.255.240.00",
                             "255.255.1.0",
                             "255.255.255",
                             "255.255.0.0.",
                             "",
                             "255.255.255.254",
                             "128.128.0.0",
                             " 255.0.0.0"};
    for (const char* m : also_accepted) EXPECT_TRUE(has_format(m, NET_MASK_RE)) << m;
    for (const char* m : refused) EXPECT_FALSE(has_format(m, NET_MASK_RE)) << m;
}

using Problems = std::vector<SettingsProblem>;
using enum SettingsProblem;

// An overlong password is reported alone, and so is a missing IP address or mask, even when
// another field is wrong as well. Only when both are present are the formats checked, and then all
// wrong ones are listed in the order IP address, mask, gateway. An empty gateway is no problem.
TEST(ValidateSettings, ProblemsInTheirOrder) {
    const std::string twenty = "abcdefghijklmnopqrst";
    // 20 characters but 40 bytes in UTF-8.
    const std::string twenty_wide =
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    struct Case {
        const char* name;
        MIPASSettings typed;
        Problems problems;
    } cases[] = {
        {"21 characters, before any address is looked at",
         {twenty + "u", false, "", "", ""},
         {password_too_long}},
        {"21 characters with DHCP", {twenty + "u", true, "", "", ""}, {password_too_long}},
        {"placeholders count as empty", {"pw", false, "", "", ""}, {addresses_missing}},
        {"no mask", {"pw", false, "10.0.0.7", "", ""}, {addresses_missing}},
        {"no mask, before the wrong ip", {"pw", false, "x", "", ""}, {addresses_missing}},
        {"no ip", {"pw", false, "", "255.0.0.0", ""}, {addresses_missing}},
        {"wrong ip", {"pw", false, "10.0.0.256", "255.0.0.0", ""}, {ip_format}},
        {"wrong ip and mask", {"pw", false, "x", "255.0.255", ""}, {ip_format, netmask_format}},
        {"all three wrong",
         {"pw", false, "x", "y", "z"},
         {ip_format, netmask_format, gateway_format}},
        {"mask alone wrong", {"pw", false, "10.0.0.7", "255.255.255.255", ""}, {netmask_format}},
        {"gateway alone wrong",
         {"pw", false, "10.0.0.7", "255.0.0.0", "10.0.0.01"},
         {gateway_format}},
        {"mask and gateway wrong",
         {"pw", false, "10.0.0.7", "255.255.255.254", "1.2.3"},
         {netmask_format, gateway_format}},
    };
    for (const auto& c : cases) {
        auto result = validate_settings(c.typed);
        // Has to be an ASSERT: std::get on the other alternative would throw and end the whole
        // table instead of naming the case.
        ASSERT_TRUE(std::holds_alternative<Problems>(result)) << c.name;
        EXPECT_EQ(std::get<Problems>(result), c.problems) << c.name;
    }
    // Exactly 20 characters is the longest password that passes; the table above refuses 21.
    EXPECT_TRUE(std::holds_alternative<MIPASSettings>(
        validate_settings({twenty, 0, "10.0.0.7", "255.0.0.0", ""})));
    // The limit counts characters, not bytes: each C3 A9 pair is one character, so these 40 bytes
    // count as 20.
    EXPECT_TRUE(std::holds_alternative<MIPASSettings>(
        validate_settings({twenty_wide, 0, "10.0.0.7", "255.0.0.0", ""})));
}

// Control characters are looked for before anything else. The tab case shows it: its password has
// 26 characters and its addresses are empty, yet neither is reported. Only the first offending
// field is returned, unlike the format problems, which are collected. A line break let through
// would end the MIPAS header line and start another one in the request.
TEST(ValidateSettings, ControlCharactersAreRefusedInEveryValueThatIsSent) {
    // Two literals below need care when edited. The password with a NUL is built with its length,
    // as a plain literal would end at the NUL, and the escape character stands in a literal of its
    // own so that the digits after it do not join the hex escape.
    struct Case {
        const char* name;
        MIPASSettings typed;
        Problems problems;
    } cases[] = {
        {"CR LF in the password",
         {"pw\r\nX-Extra:1", 0, "10.0.0.7", "255.0.0.0", ""},
         {password_control_character}},
        {"lone LF in the password, with DHCP",
         {"pw\n", 1, "", "", ""},
         {password_control_character}},
        {"NUL in the password",
         {std::string("p\0w", 3), 0, "10.0.0.7", "255.0.0.0", ""},
         {password_control_character}},
        {"DEL in the password",
         {"pw\x7F", 0, "10.0.0.7", "255.0.0.0", ""},
         {password_control_character}},
        {"tab before a password over 20 characters",
         {"\t" + std::string(25, 'x'), 0, "", "", ""},
         {password_control_character}},
        {"LF after the address",
         {"pw", false, "10.0.0.7\n", "255.0.0.0", ""},
         {ip_control_character}},
        {"CR in the mask",
         {"pw", false, "10.0.0.7", "255.0.0.0\r", ""},
         {netmask_control_character}},
        {"escape in the gateway",
         {"pw", false, "10.0.0.7", "255.0.0.0",
          "\x1B"
          "10.0.0.1"},
         {gateway_control_character}},
        {"the first field in order is named",
         {"a\tb", 0, "\n", "\n", "\n"},
         {password_control_character}},
    };
    for (const auto& c : cases) {
        auto result = validate_settings(c.typed);
        ASSERT_TRUE(std::holds_alternative<Problems>(result)) << c.name;
        EXPECT_EQ(std::get<Problems>(result), c.problems) << c.name;
    }
    // Printable text (";" and non-ASCII included) passes; with DHCP the typed
    // addresses are replaced, so whatever they hold is not sent.
    EXPECT_TRUE(std::holds_alternative<MIPASSettings>(
        validate_settings({"a;b \xC3\xA9~", 0, "10.0.0.7", "255.0.0.0", ""})));
    // The password is still checked with DHCP, as the lone LF case above shows; only the three
    // addresses are exempt.
    EXPECT_TRUE(std::holds_alternative<MIPASSettings>(
        validate_settings({"pw", true, "1.2.3.4\n", "\r", "\t"})));
}

TEST(ValidateSettings, CompletesAcceptedValues) {
    struct Case {
        MIPASSettings typed;
        MIPASSettings sent;
    } cases[] = {
        {{"", 0, "10.0.0.7", "255.255.255.0", ""}, {"", 0, "10.0.0.7", "255.255.255.0", "0.0.0.0"}},
        {{"pw", false, "10.0.0.7", "255.255.255.0", "10.0.0.1"},
         {"pw", false, "10.0.0.7", "255.255.255.0", "10.0.0.1"}},
        // With DHCP the entries do not matter, not even when empty or wrong.
        {{"pw", true, "", "", ""}, {"pw", true, "192.168.2.1", "255.255.0.0", "192.168.1.1"}},
        {{"pw", true, "bad", "255.0.255.0", "x"},
         {"pw", true, "192.168.2.1", "255.255.0.0", "192.168.1.1"}},
    };
    for (const auto& c : cases) {
        auto result = validate_settings(c.typed);
        ASSERT_TRUE(std::holds_alternative<MIPASSettings>(result)) << c.typed.ip;
        // Compares the whole struct, so a change to a field that should pass through fails here as
        // well.
        EXPECT_EQ(std::get<MIPASSettings>(result), c.sent);
    }
}

// Values of the right format that would leave the device unreachable; they
// are looked at once every format is right.
TEST(ValidateSettings, ValuesThatStrandTheDeviceAreRefused) {
    struct Case {
        const char* ip;
        const char* mask;
        const char* gateway;
        Problems problems;
    } cases[] = {
        {"0.0.0.0", "255.255.255.0", "", {ip_unspecified}},
        {"255.255.255.255", "255.255.255.0", "", {ip_reserved}},
        {"240.0.0.1", "255.0.0.0", "", {ip_reserved}},
        {"127.0.0.1", "255.0.0.0", "", {ip_loopback}},
        {"127.1.2.3", "255.255.255.0", "", {ip_loopback}},
        {"224.0.0.1", "255.255.255.0", "", {ip_multicast}},
        {"239.255.255.250", "255.255.255.0", "", {ip_multicast}},
        {"198.18.1.0", "255.255.255.0", "", {ip_network_address}},
        {"198.18.1.255", "255.255.255.0", "", {ip_broadcast_address}},
        {"10.0.0.0", "255.0.0.0", "", {ip_network_address}},
        {"198.18.1.4", "255.255.255.252", "", {ip_network_address}},
        {"198.18.1.7", "255.255.255.252", "", {ip_broadcast_address}},
        // Well-formed masks whose bits are not contiguous.
        {"198.18.1.50", "255.0.255.0", "", {netmask_not_contiguous}},
        {"198.18.1.50", "255.255.255.1", "", {netmask_not_contiguous}},
        {"198.18.1.50", "128.128.0.0", "", {netmask_not_contiguous}},
        {"198.18.1.50", "0.0.0.0", "", {netmask_zero}},
        {"198.18.1.50", "00.0.00.000", "", {netmask_zero}},
        {"198.18.1.50", "255.255.255.0", "10.0.0.1", {gateway_outside_subnet}},
        {"198.18.1.50", "255.255.255.0", "198.18.2.1", {gateway_outside_subnet}},
        {"198.18.1.50", "255.255.255.0", "198.18.1.50", {gateway_is_ip}},
        // One problem per address, in their order; without a sound mask the
        // subnet is unknown, and only the gateway's equality is checked.
        {"127.0.0.1",
         "255.0.255.0",
         "127.0.0.1",
         {ip_loopback, netmask_not_contiguous, gateway_is_ip}},
        {"198.18.1.0", "255.0.255.0", "10.0.0.1", {netmask_not_contiguous}},
        {"0.0.0.0", "255.255.255.0", "10.0.0.1", {ip_unspecified, gateway_outside_subnet}},
        // A wrong format comes first, with today's message alone.
        {"0.0.0.00", "0.0.0.0", "", {ip_format}},
        {"x", "255.0.255.0", "", {ip_format}},
        {"198.18.1.50", "255.255.255.254", "", {netmask_format}},
        {"198.18.1.50", "255.0.255.00", "", {netmask_format}},
        {"198.18.1.50", "0.0.0.0", "10.0.0.01", {gateway_format}},
    };
    for (const auto& c : cases) {
        // The DHCP flag is false in every row, since with DHCP these addresses would be replaced
        // and none of the problems could appear.
        auto result = validate_settings({"pw", false, c.ip, c.mask, c.gateway});
        ASSERT_TRUE(std::holds_alternative<Problems>(result)) << c.ip << " " << c.mask;
        EXPECT_EQ(std::get<Problems>(result), c.problems) << c.ip << " " << c.mask;
    }

    const MIPASSettings accepted[] = {
        {"pw", false, "198.18.1.50", "255.255.255.0", "198.18.1.1"},
        {"pw", false, "198.18.1.1", "255.255.255.0", "198.18.1.254"},
        {"pw", false, "198.18.1.254", "255.255.255.0", "0.0.0.0"},
        {"pw", false, "198.18.1.5", "255.255.255.252", "198.18.1.6"},
        {"pw", false, "10.0.1.0", "255.255.0.0", ""},
        {"pw", false, "10.0.0.255", "255.255.0.0", ""},
        {"pw", false, "126.255.255.254", "255.0.0.0", ""},
        {"pw", false, "128.0.0.1", "255.255.0.0", ""},
        {"pw", false, "223.255.255.254", "255.255.255.0", ""},
        {"pw", false, "1.2.3.4", "128.0.0.0", "100.0.0.1"},
        {"pw", false, "1.2.3.4", "255.255.255.000", ""},
        // With DHCP the typed addresses are not sent, so not checked.
        {"pw", true, "0.0.0.0", "255.0.255.0", "10.0.0.1"},
    };
    for (const auto& typed : accepted)
        EXPECT_TRUE(std::holds_alternative<MIPASSettings>(validate_settings(typed)))
            << typed.ip << " " << typed.netmask << " " << typed.gateway;
}

TEST(Reachability, AnAddressInOneOfTheAdaptersSubnets) {
    // Each entry is an adapter's own address with its prefix length, not a network address, so the
    // host bits have to be masked off on both sides before comparing.
    const std::vector<net::Subnet> host = {
        {"127.0.0.1", 8}, {"198.18.1.10", 24}, {"198.19.0.5", 16}, {"198.18.7.1", 32}};
    const std::pair<const char*, bool> cases[] = {
        {"198.18.1.50", true},   // the first adapter's /24
        {"198.18.1.255", true},  // its last address still lies in it
        {"198.18.2.50", false},  // the next /24
        {"198.19.200.1", true},  // the /16
        {"198.18.7.1", true},    // a /32 holds its own address only
        {"198.18.7.2", false},
        {"10.0.0.20", false},  // no adapter there
        {"127.0.0.5", false},  // loopback counts for nothing
        {"", false},
        {"198.18.1", false},
        {"198.18.1.50 ", false},
    };
    // The last three inputs are not addresses at all and must give false.
    for (const auto& [ip, expected] : cases)
        EXPECT_EQ(net::reachable_from(ip, host), expected) << ip;
    EXPECT_FALSE(net::reachable_from("198.18.1.50", {}));
    // With loopback as the only adapter the answer is still no, although the address lies inside
    // its /8.
    EXPECT_FALSE(net::reachable_from("127.0.0.5", {{"127.0.0.1", 8}}));
    // Prefix 0 covers every IPv4 address. It is worth a case of its own because shifting a 32-bit
    // value by 32 to build the mask is undefined in C++.
    EXPECT_TRUE(net::reachable_from("10.0.0.20", {{"198.18.1.10", 0}}));
}

// With DHCP the final address is not known beforehand, so the answer is yes without a look at the
// subnets, even for an empty list. A fixed address is compared with the adapters' subnets; its own
// mask and gateway do not rescue the last case, where no adapter matches.
TEST(Reachability, DhcpIsAlwaysReachableAFixedAddressByItsSubnet) {
    const std::vector<net::Subnet> host = {{"127.0.0.1", 8}, {"198.18.1.10", 24}};
    // The filler address a DHCP change sends lies on no adapter here.
    EXPECT_TRUE(reachable_after({"pw", true, "192.168.2.1", "255.255.0.0", "192.168.1.1"}, host));
    EXPECT_TRUE(reachable_after({"pw", true, "", "", ""}, {}));
    EXPECT_TRUE(reachable_after({"pw", false, "198.18.1.60", "255.255.255.0", "0.0.0.0"}, host));
    EXPECT_FALSE(reachable_after({"pw", false, "10.0.0.20", "255.255.255.0", "10.0.0.1"}, host));
}

// Uses the adapters of the machine that runs the test, so it checks relations rather than fixed
// values. On a machine without any address both lists are empty and equal.
TEST(Reachability, TheSubnetsAreTheAdaptersAddressesWithTheirMasks) {
    std::vector<std::string> adapter_addresses, subnet_addresses;
    for (const net::Adapter& adapter : net::list_adapters())
        for (const std::string& address : adapter.addresses) adapter_addresses.push_back(address);
    for (const net::Subnet& subnet : net::list_subnets()) {
        subnet_addresses.push_back(subnet.address);
        EXPECT_GE(subnet.prefix, 0);
        EXPECT_LE(subnet.prefix, 32);
        if (subnet.address == "127.0.0.1") {
            EXPECT_EQ(subnet.prefix, 8);
        }
    }
    // Vector equality also covers order and repeats: list_subnets must give one entry per adapter
    // address, in the order of list_adapters.
    EXPECT_EQ(subnet_addresses, adapter_addresses);
}

TEST(MipasRequest, IsBuiltOnlyForAUuidOrUsnToken) {
    const MIPASSettings settings{"pw", false, "10.0.0.7", "255.255.255.0", "0.0.0.0"};
    // Besides letters and digits, the accepted samples contain a hyphen, colon, dot and
    // underscore, and a single character is enough.
    for (const std::string uuid :
         {"0a1b2c3d-0000-4000-8000-00000000beef", "uuid:ABC", "A.b_c-1:2", "x"}) {
        EXPECT_TRUE(is_valid_uuid_token(uuid)) << uuid;
        const auto request = mipas_request(uuid, settings);
        ASSERT_TRUE(request) << uuid;
        // The line breaks on both sides make this match a complete header line. The prefix is
        // added whatever the token holds, so "uuid:ABC" gives "ST:uuid:uuid:ABC".
        EXPECT_NE(request->find("\r\nST:uuid:" + uuid + "\r\n"), std::string::npos);
    }
    // Held as std::string so that the last entry keeps its NUL and all three characters. The token
    // is written into a header line, so one with CR LF in it would add a line of its own, as
    // "U-1\r\nMIPAS:x" would.
    for (const std::string& uuid :
         std::vector<std::string>{"", "a b", "a\tb", "U-1\n", "U-1\r\nMIPAS:x", "a/b", "a;b",
                                  "\xC3\xA9", "a\x7F", std::string("a\0b", 3)}) {
        EXPECT_FALSE(is_valid_uuid_token(uuid)) << uuid;
        // mipas_request does the token check itself and returns an empty result, so a caller has
        // to test the result before using it.
        EXPECT_FALSE(mipas_request(uuid, settings)) << uuid;
    }
}

// An exchange host that offers no address: a refused UUID must end the
// exchange before the addresses are even asked for.
class NoAddressHost : public ExchangeHost {
  public:
    // Records that it was asked, then offers no adapter.
    std::vector<net::Adapter> adapters() override {
        events.push_back("adapters");
        return {};
    }
    // Stays empty as long as the exchange never asks for the adapters; the test reads it after the
    // change has run.
    std::vector<std::string> events;
};

TEST(MipasExchange, ARefusedUuidEndsUnconfirmedAndNothingSent) {
    NotifyReader no_reader(nullptr);
    NoAddressHost host;
    MipasExchange exchange(no_reader, host);
    std::vector<std::pair<std::size_t, ChangeState>> states;
    // One change with a line break in its UUID. The settings use DHCP and would pass validation,
    // so the UUID is what stops it.
    const std::vector<ChangeOutcome> outcomes =
        exchange.change({{"U-1\r\nX:1", {"pw", true, "", "", ""}, std::nullopt, {}}},
                        [&](std::size_t i, ChangeState state) { states.emplace_back(i, state); });
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].state, ChangeState::not_confirmed);
    EXPECT_FALSE(outcomes[0].result().success());
    // Tells an early refusal from a later failure: with no adapters the change might end
    // unconfirmed anyway, but then "adapters" would have been recorded.
    EXPECT_TRUE(host.events.empty());
    // The callback runs exactly once, with the index of the change and its final state; no state
    // in between is reported.
    EXPECT_EQ(states,
              (std::vector<std::pair<std::size_t, ChangeState>>{{0, ChangeState::not_confirmed}}));
}

// The MIPAS line holds password, DHCP flag as 0 or 1, IP address, mask and gateway, each followed
// by a semicolon, the last one too. The empty line at the end is the seventh and closes the
// request. Spacing counts as well: no space follows the colons.
TEST(MipasRequest, IsTheSevenLineSearchByteForByte) {
    EXPECT_EQ(*mipas_request("U-1", {"secret", 0, "10.0.0.7", "255.255.255.0", "0.0.0.0"}),
              "M-SEARCH * HTTP/1.1\r\nHOST:239.255.255.250:1900\r\nST:uuid:U-1\r\nMX:2\r\n"
              "MAN:\"ssdp:discover\"\r\nMIPAS:secret;0;10.0.0.7;255.255.255.0;0.0.0.0;\r\n\r\n");
    // An empty password leaves its place empty, so the value starts with the semicolon and the
    // fields after it keep their positions.
    EXPECT_EQ(*mipas_request("U-1", {"", 1, "192.168.2.1", "255.255.0.0", "192.168.1.1"}),
              "M-SEARCH * HTTP/1.1\r\nHOST:239.255.255.250:1900\r\nST:uuid:U-1\r\nMX:2\r\n"
              "MAN:\"ssdp:discover\"\r\nMIPAS:;1;192.168.2.1;255.255.0.0;192.168.1.1;\r\n\r\n");
    // A semicolon in the password is sent without any escape. The line then splits into one more
    // piece, so the other four fields can only be told apart by counting from the end.
    EXPECT_EQ(*mipas_request("U", {"a;b", 0, "1.2.3.4", "255.0.0.0", "0.0.0.0"}),
              "M-SEARCH * HTTP/1.1\r\nHOST:239.255.255.250:1900\r\nST:uuid:U\r\nMX:2\r\n"
              "MAN:\"ssdp:discover\"\r\nMIPAS:a;b;0;1.2.3.4;255.0.0.0;0.0.0.0;\r\n\r\n");
}

}  // namespace
}  // namespace sondrik
