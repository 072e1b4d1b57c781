// The words both front ends use for the settings warnings and the end of a
// settings exchange, kept once; the window passes each through its translator.
#pragma once

#include <string>
#include <vector>

#include "mipas/result.h"
#include "mipas/settings.h"

namespace sondrik::texts {

// The translation context every text of this module is marked with.
inline constexpr const char* CONTEXT = "sondrik::texts";

// Turns a marked source text into the text shown (the identity for the
// command line; the window looks it up in CONTEXT).
using Translate = std::string (*)(const char* source);
std::string untranslated(const char* source);

struct Warning {
    std::string title;
    std::string text;  // the single warnings begin with a line break, as a margin in the box
};

// The warning box for what validate_settings found: one problem, or several
// address problems two line breaks apart.
Warning settings_warning(const std::vector<SettingsProblem>& problems,
                         Translate translate = untranslated);

// The three lines that end a settings exchange.
std::string exchange_result(bool success, Translate translate = untranslated);

// The end of a successful exchange: exchange_result(true) and a line that
// says what was seen, the device's confirmation, the device found at the
// new address, or both.
std::string exchange_succeeded(const ExchangeResult& result, Translate translate = untranslated);

// The error after a failed exchange: exchange_result(false) and a paragraph
// that names the device (as given: a name from the network, so show the
// text as plain text; an empty name gives "The device") and the likely causes.
std::string exchange_failed(const std::string& device, Translate translate = untranslated);

// The question asked before sending a fixed address (dotted text) that lies
// in none of this computer's subnets, and its box's title.
std::string unreachable_warning(const std::string& ip, Translate translate = untranslated);
std::string unreachable_title(Translate translate = untranslated);

}  // namespace sondrik::texts
