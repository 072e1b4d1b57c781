// Child processes for tests, started in one place: one that runs beside the
// test with its standard output read line by line and is ended (by its PID)
// when the object goes, and one run to its end with both outputs collected.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sondrik::testing {

// In a forked child: becomes argv[0] (looked up on PATH) with argv; exits
// with status 127 when that fails.
[[noreturn]] void exec_or_exit(std::vector<std::string> argv);

// A child that dies of a signal the test did not send (a crash) is named on
// standard error with its signal, and the test program then exits with
// status 3 at its end, whatever its tests said.

// What a program run to its end wrote, and how it ended.
struct ProcessRun {
    int status = -1;  // exit status; -1 when it was killed or did not start
    int signal = 0;   // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// Runs argv with `input` on its standard input and collects both output
// streams; ends it (by its PID) when it overruns `timeout`.
ProcessRun run_process(const std::vector<std::string>& argv, const std::string& input,
                       std::chrono::milliseconds timeout);

class ChildProcess {
  public:
    // Starts argv[0] with argv; standard input is a pipe kept open (write_line).
    explicit ChildProcess(std::vector<std::string> argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output, or nothing on time-out or end of file.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);
    // Reads lines until one starts with prefix; returns it, or nothing on time-out.
    std::optional<std::string> wait_for(const std::string& prefix,
                                        std::chrono::milliseconds timeout);
    // Every line read so far.
    const std::vector<std::string>& lines() const { return _lines; }
    // Reads whatever arrives within `quiet` and returns all lines read so far.
    const std::vector<std::string>& drain(std::chrono::milliseconds quiet);

    void write_line(const std::string& line);
    // Ends the child (SIGTERM, then SIGKILL) and returns its exit status.
    int stop();
    int pid() const { return _pid; }

  private:
    void _reap_after_end_of_output();

    std::string _program;
    int _pid = -1;
    int _out = -1;
    int _in = -1;
    std::string _buffer;
    std::vector<std::string> _lines;
    std::optional<int> _status;
};

// Scales test time-outs for slow machines (SONDRIK_TEST_TIMEOUT_SCALE).
std::chrono::milliseconds scaled(std::chrono::milliseconds timeout);

// Starts the simulator inside a lab namespace with the given device keys.
std::vector<std::string> devsim_command(const std::string& netns,
                                        const std::vector<std::string>& device_keys);

// Starts the simulator in a lab namespace and waits for its "ready" line;
// throws std::runtime_error when it does not come.
std::unique_ptr<ChildProcess> start_devsim(const std::string& netns,
                                           const std::vector<std::string>& device_keys);

// A lab variable (LAB_*), or empty text.
std::string lab(const char* name);

}  // namespace sondrik::testing
