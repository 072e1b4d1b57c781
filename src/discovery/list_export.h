// A search's result written for other programs: JSON (the adapters' report
// and the devices) or CSV (RFC 4180, the devices). The command line prints
// it and the window saves it, byte for byte the same. What the devices sent
// stays text in both: nothing in it reaches a terminal as a control
// sequence or a spreadsheet as a formula.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/search_report.h"

namespace sondrik {

std::string list_json(const std::vector<AdapterReport>& adapters,
                      const std::vector<FoundDevice>& devices);
std::string list_csv(const std::vector<FoundDevice>& devices);

// One event of a followed device on one line, without its line end:
// {"event": ..., "time": ..., "device": <the device as list_json writes it>}.
std::string device_event_json(std::string_view event, std::string_view time,
                              const FoundDevice& device);

// One CSV field: shown as visible_text shows it, line breaks kept; led by
// a ' when it starts with =, +, -, @, TAB or CR, which a spreadsheet would
// read as the start of a formula; quoted when it holds a comma, a quote, CR
// or LF, with its quotes doubled.
std::string csv_field(std::string_view text);

// JSON text whose strings hold no character that a terminal or a text view
// would take for a command or a mark: DEL, the C1 controls, the bidi and
// zero-width characters (see visible_text) become \u escapes; the values
// stay what they were. (The JSON writer escapes the C0 controls itself.)
std::string without_hidden_marks(const std::string& json);

// Whether visible_text keeps LF and CR LF as they are (a quoted CSV field
// holds them) or shows them as escapes like every other control character.
enum class LineBreaks { escaped, kept };

// Text from the network made safe to show: every C0 and C1 control
// character and DEL as a visible escape (\x1b, \u009b), as are the bidi
// controls (U+202A to U+202E, U+2066 to U+2069), which could make a name
// read as another, and the zero-width characters (U+200B to U+200F,
// U+2060, U+FEFF); each byte that is not UTF-8 as \xNN. The rest stays as
// it came, the backslash included.
std::string visible_text(std::string_view text, LineBreaks breaks = LineBreaks::escaped);

// visible_text cut to `max_characters` characters at most: when longer, it
// ends in an ellipsis (U+2026) after as many whole characters and escapes
// as fit before it.
std::string visible_text_cut(std::string_view text, std::size_t max_characters);

}  // namespace sondrik
