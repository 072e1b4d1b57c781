// The words of the command-line front end for what the core reports: the end
// of a settings exchange.
#pragma once

namespace sondrik::cli {

inline constexpr const char* EXCHANGE_SUCCESS_TEXT =
    "Success.\nNew settings were applied.\nPlease update list of the devices to find this device "
    "with the new IP address.";
inline constexpr const char* EXCHANGE_ERROR_TEXT =
    "Error.\nSomething went wrong while setting new settings.\nPlease check inserted values and "
    "try again.";

}  // namespace sondrik::cli
