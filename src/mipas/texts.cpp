#include "mipas/texts.h"

#include <string_view>

// The marks let Qt's tools collect the texts without this core depending on Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace sondrik::texts {
namespace {

const char* text_of(SettingsProblem problem) {
    switch (problem) {
        case SettingsProblem::password_control_character:
            return QT_TRANSLATE_NOOP(
                "sondrik::texts",
                "\nPassword can't contain control characters such as line breaks or tabs.");
        case SettingsProblem::ip_control_character:
            return QT_TRANSLATE_NOOP(
                "sondrik::texts",
                "\nIP Address can't contain control characters such as line breaks or tabs.");
        case SettingsProblem::netmask_control_character:
            return QT_TRANSLATE_NOOP(
                "sondrik::texts",
                "\nNetwork Mask can't contain control characters such as line breaks or tabs.");
        case SettingsProblem::gateway_control_character:
            return QT_TRANSLATE_NOOP(
                "sondrik::texts",
                "\nGateway Address can't contain control characters such as line breaks or tabs.");
        case SettingsProblem::password_too_long:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "\nPassword of this device can be %1 or less symbols long.");
        case SettingsProblem::addresses_missing:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "\nPlease insert new IP address and Network Mask or choose "
                                     "DHCP server for IP configuration.");
        case SettingsProblem::ip_format:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "IP Address format is incorrect.\nRequired format: #.#.#.#, "
                                     "where # stands for number from 0 to 255.\nExample: "
                                     "192.168.1.1.");
        case SettingsProblem::netmask_format:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "\nNetwork Mask format is incorrect.\nRequired format: "
                                     "#.#.#.#, where # stands for number from 0 to 255.\nExample: "
                                     "255.255.0.0.");
        case SettingsProblem::gateway_format:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "Gateway Address format is incorrect.\nRequired format: "
                                     "#.#.#.#, where # stands for number from 0 to 255.\nExample: "
                                     "192.168.1.1.");
        case SettingsProblem::ip_unspecified:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "IP Address can't be 0.0.0.0.\nThis address names no device: "
                                     "the device needs an address of its own.");
        case SettingsProblem::ip_loopback:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "IP Address can't be a loopback address (127.#.#.#).\n"
                                     "Messages to such an address never leave the device.");
        case SettingsProblem::ip_multicast:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "IP Address can't be a multicast address (224.#.#.# to "
                                     "239.#.#.#).\nSuch an address names a group, not one device.");
        case SettingsProblem::ip_reserved:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "IP Address can't be a reserved address (240.#.#.# to "
                                     "255.#.#.#).\nNo device can be reached at such an address.");
        case SettingsProblem::ip_network_address:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "IP Address can't be the network address of its subnet.\n"
                                     "With this Network Mask, the first address of the subnet "
                                     "names the subnet itself.");
        case SettingsProblem::ip_broadcast_address:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "IP Address can't be the broadcast address of its subnet.\n"
                                     "With this Network Mask, the last address of the subnet "
                                     "reaches every device in it.");
        case SettingsProblem::netmask_not_contiguous:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "Network Mask is not contiguous.\nIn binary, a mask is ones "
                                     "followed by zeros only.\nExample: 255.255.0.0.");
        case SettingsProblem::netmask_zero:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "Network Mask can't be 0.0.0.0.\nThe device would take every "
                                     "address for one of its own subnet.");
        case SettingsProblem::gateway_outside_subnet:
            return QT_TRANSLATE_NOOP(
                "sondrik::texts",
                "Gateway Address is outside the subnet of the IP Address and "
                "Network Mask.\nThe device can only reach a gateway in its own "
                "subnet; leave the field empty for no gateway.");
        case SettingsProblem::gateway_is_ip:
            return QT_TRANSLATE_NOOP("sondrik::texts",
                                     "Gateway Address can't be the IP Address itself.\nThe "
                                     "gateway is another device of the subnet; leave the field "
                                     "empty for no gateway.");
    }
    return "";
}

// Fills the one place holder a text may have, as QString::arg would.
std::string filled(std::string text, std::string_view value) {
    if (const auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

std::string untranslated(const char* source) {
    return source;
}

// Marked on their own: Qt's tools do not look for a mark inside a call of
// a function named as this module's translator is.
const char* const WARNING_TITLE = QT_TRANSLATE_NOOP("sondrik::texts", "Warning");
const char* const PASSWORD_TOO_LONG_TITLE =
    QT_TRANSLATE_NOOP("sondrik::texts", "Password is too long");
const char* const EXCHANGE_FAILED_CAUSES =
    QT_TRANSLATE_NOOP("sondrik::texts",
                      "\n\n%1 did not confirm the new settings in time. A wrong password, or a "
                      "device that this computer cannot reach (another network, a cable, its "
                      "power), are the likely causes.");
// For a device without a name.
const char* const EXCHANGE_FAILED_CAUSES_UNNAMED =
    QT_TRANSLATE_NOOP("sondrik::texts",
                      "\n\nThe device did not confirm the new settings in time. A wrong "
                      "password, or a device that this computer cannot reach (another network, "
                      "a cable, its power), are the likely causes.");
const char* const SEEN_CONFIRMED =
    QT_TRANSLATE_NOOP("sondrik::texts", "The device confirmed the change.");
const char* const SEEN_FOUND =
    QT_TRANSLATE_NOOP("sondrik::texts", "The device was found at the new address.");
const char* const SEEN_BOTH = QT_TRANSLATE_NOOP(
    "sondrik::texts", "The device confirmed the change and was found at the new address.");
const char* const UNREACHABLE_WARNING =
    QT_TRANSLATE_NOOP("sondrik::texts",
                      "The device will not be reachable from this computer afterwards: %1 is on "
                      "none of its networks.\n\nSend the settings anyway?");
const char* const UNREACHABLE_TITLE = QT_TRANSLATE_NOOP("sondrik::texts", "Device out of reach");

Warning settings_warning(const std::vector<SettingsProblem>& problems, Translate translate) {
    Warning warning{translate(WARNING_TITLE), {}};
    for (SettingsProblem problem : problems) {
        if (problem == SettingsProblem::password_too_long)
            warning.title = translate(PASSWORD_TOO_LONG_TITLE);
        if (!warning.text.empty()) warning.text += "\n\n";
        warning.text +=
            filled(translate(text_of(problem)), std::to_string(MAX_PASSWORD_CHARACTERS));
    }
    return warning;
}

std::string exchange_result(bool success, Translate translate) {
    return translate(success ? QT_TRANSLATE_NOOP("sondrik::texts",
                                                 "Success.\nNew settings were applied.\nPlease "
                                                 "update list of the devices to find this device "
                                                 "with the new IP address.")
                             : QT_TRANSLATE_NOOP("sondrik::texts",
                                                 "Error.\nSomething went wrong while setting new "
                                                 "settings.\nPlease check inserted values and try "
                                                 "again."));
}

std::string exchange_succeeded(const ExchangeResult& result, Translate translate) {
    const char* seen = result.confirmed && result.found_at_new_address ? SEEN_BOTH
                       : result.confirmed                              ? SEEN_CONFIRMED
                                                                       : SEEN_FOUND;
    return exchange_result(true, translate) + "\n" + translate(seen);
}

std::string exchange_failed(const std::string& device, Translate translate) {
    const std::string causes = device.empty() ? translate(EXCHANGE_FAILED_CAUSES_UNNAMED)
                                              : filled(translate(EXCHANGE_FAILED_CAUSES), device);
    return exchange_result(false, translate) + causes;
}

std::string unreachable_warning(const std::string& ip, Translate translate) {
    return filled(translate(UNREACHABLE_WARNING), ip);
}

std::string unreachable_title(Translate translate) {
    return translate(UNREACHABLE_TITLE);
}

}  // namespace sondrik::texts
