// The simulator's output: one event per line on stdout, problems on stderr.
// Lines are written whole and flushed at once, from any thread, so tests can
// read them while the simulator runs and never see two lines run together.
#pragma once

#include <string>

namespace devsim {

void printLine(const std::string& line);
void printError(const std::string& message);

}  // namespace devsim
