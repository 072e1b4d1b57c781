// Serialised writes of event lines and error messages.
#include "event_log.h"

#include <cstdio>
#include <mutex>

namespace devsim {
namespace {

std::mutex g_output_mutex;

}  // namespace

void printLine(const std::string& line) {
    std::lock_guard lock(g_output_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const std::string& message) {
    std::lock_guard lock(g_output_mutex);
    std::fprintf(stderr, "sondrik2-devsim: %s\n", message.c_str());
    std::fflush(stderr);
}

}  // namespace devsim
