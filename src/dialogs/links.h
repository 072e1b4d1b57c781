// Opening web pages in the user's browser: only well-formed http and https
// addresses are handed over; anything else prints one diagnostic line.
#pragma once

#include <QString>

namespace sondrik {

// True when the link went to the browser.
bool open_web_link(const QString& link);

// True when the text is an http or https address with a host.
bool is_web_link(const QString& link);

}  // namespace sondrik
