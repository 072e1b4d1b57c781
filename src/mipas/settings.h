// The network settings a user asks a device to take, and the rules that check
// and complete them before they are sent.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "net/adapters.h"

namespace sondrik {

struct MIPASSettings {
    std::string password;  // as typed, at most 20 characters
    bool dhcp = false;     // the device takes its address from a DHCP server
    std::string ip;
    std::string netmask;
    std::string gateway;  // "0.0.0.0" for none
    bool operator==(const MIPASSettings&) const = default;
};

// Four decimal numbers 0-255 without leading zeros, separated by single dots.
inline constexpr std::string_view IP_ADDRESS_RE =
    R"(^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$)";
// A contiguous mask of prefix length 0 to 30, written in one of four shapes.
inline constexpr std::string_view NET_MASK_RE =
    R"(^(255\.255\.255\.(252|248|240|224|192|128|0+)|255\.255\.(255|254|252|248|240|224|192|128|0+)\.0|255\.(255|254|252|248|240|224|192|128|0+)\.0+\.0+|(255|254|252|248|240|224|192|128|0+)\.0+\.0+\.0+)$)";

// True when the whole text has the format.
bool has_format(std::string_view text, std::string_view re_format);

inline constexpr std::size_t MAX_PASSWORD_CHARACTERS = 20;
// Filler values sent when the device is to use DHCP.
inline constexpr std::string_view DHCP_FILLER_IP = "192.168.2.1";
inline constexpr std::string_view DHCP_FILLER_NETMASK = "255.255.0.0";
inline constexpr std::string_view DHCP_FILLER_GATEWAY = "192.168.1.1";
inline constexpr std::string_view NO_GATEWAY = "0.0.0.0";

// What can be wrong with the values as typed; the front ends word them.
enum class SettingsProblem {
    password_control_character,
    ip_control_character,
    netmask_control_character,
    gateway_control_character,
    password_too_long,
    addresses_missing,
    ip_format,
    netmask_format,
    gateway_format,
    // Values of the right format that would leave the device unreachable.
    ip_unspecified,        // 0.0.0.0
    ip_loopback,           // 127.0.0.0/8
    ip_multicast,          // 224.0.0.0/4
    ip_reserved,           // 240.0.0.0/4, 255.255.255.255 included
    ip_network_address,    // the first address of its own subnet
    ip_broadcast_address,  // the last address of its own subnet
    netmask_not_contiguous,
    netmask_zero,
    gateway_outside_subnet,
    gateway_is_ip,
};

// Checks the values as typed (address entries showing their placeholder
// count as empty) and completes them, or says what is wrong: one problem,
// found in this order (a control character in the first value that is sent,
// a password that is too long, missing addresses), or every address that
// has the wrong format, in the order ip, netmask, gateway, or, when all have
// the right format, every address that would strand the device, at most one
// problem each, in the same order.
std::variant<MIPASSettings, std::vector<SettingsProblem>> validate_settings(
    const MIPASSettings& typed);

// Whether this computer can still reach the device once it has taken the
// settings: with DHCP always (nobody knows the address it will get), with a
// fixed address when that lies in a subnet of one of this computer's
// adapters (net::list_subnets()).
bool reachable_after(const MIPASSettings& settings, const std::vector<net::Subnet>& subnets);

// True when text holds a control character (below 0x20, or 0x7F).
bool has_control_character(std::string_view text);

// Characters (not bytes) of UTF-8 text.
std::size_t count_characters(std::string_view utf8);

}  // namespace sondrik
