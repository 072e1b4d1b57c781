/*
 * Runs the programs that tests need, either once to the end with all output collected, or as a
 * child that a test talks to line by line. Both ways fork, put pipes in place of the standard
 * streams and exec. A child's end goes through one crash check, which needs to know whether the
 * test itself sent the signal. A long-lived child is reaped once, by the read that meets the end
 * of its output or by the stop, and its wait status is kept from then on.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace sondrik::testing {
namespace {

// The program a command line runs: the one after "ip netns exec NS".
std::string program_name(const std::vector<std::string>& argv) {
    // For {"ip", "netns", "exec", "lab1", "/opt/sim"} the fifth word is taken and "sim" returned.
    // With only four words no program follows the namespace, so the name is "ip".
    std::size_t at = 0;
    if (argv.size() > 4 && argv[0] == "ip" && argv[1] == "netns" && argv[2] == "exec") at = 4;
    if (argv.size() <= at) return "?";
    const std::string& path = argv[at];
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::atomic<bool> g_crashed{false};

// Leaving with _exit inside an exit handler replaces the status the test program was about to
// return, so even a run whose tests all passed ends with 3.
void fail_at_exit() {
    if (g_crashed) _exit(3);
}

// A child that died of a signal the test did not send crashed. That is said
// at once, and the test program fails at its end whatever its tests said, so
// that a crash cannot hide behind a test that only waited for output.
void check_for_crash(const std::string& program, int status, bool signalled_by_us) {
    if (!WIFSIGNALED(status)) return;
    const int signal = WTERMSIG(status);
    // Only the two signals the test sends are excused: a child that dies of SIGSEGV while handling
    // SIGTERM still counts as crashed.
    if (signalled_by_us && (signal == SIGTERM || signal == SIGKILL)) return;
    std::cerr << "CRASH: " << program << " died of signal " << signal << " ("
              << sigabbrev_np(signal) << ": " << strsignal(signal) << ")" << std::endl;
    // exchange gives back the old value, so the exit handler is registered at the first crash
    // only.
    if (!g_crashed.exchange(true)) std::atexit(&fail_at_exit);
}

}  // namespace

// Reached only in a forked child. _exit keeps the child from running the exit handlers it
// inherited from the test program; 127 is also what a shell reports for a command not found.
void exec_or_exit(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

ProcessRun run_process(const std::vector<std::string>& argv, const std::string& input,
                       std::chrono::milliseconds timeout) {
    int in[2], out[2], err[2];
    // The copies dup2 makes lose the close-on-exec flag, so the program keeps just its three
    // streams. If it inherited the write end of its own input, it would never see that input end.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return {};
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        exec_or_exit(argv);
    }
    // While the parent held a write end of the output pipes, its reads would never meet end of
    // file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    ProcessRun run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // Waiting in slices of 100 ms lets the loop look at the deadline again while the child is
        // silent.
        if (poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                // poll passes over negative descriptors, so a finished stream no longer wakes the
                // loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    // A stream still open here means the deadline passed. The same test later tells the crash
    // check that the kill was ours.
    if (open > 0) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    check_for_crash(program_name(argv), status, open > 0);
    return run;
}

ChildProcess::ChildProcess(std::vector<std::string> argv) : _program(program_name(argv)) {
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    _pid = fork();
    if (_pid < 0) throw std::runtime_error("fork");
    if (_pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(in[0], STDIN_FILENO);
        exec_or_exit(std::move(argv));
    }
    close(out[1]);
    close(in[0]);
    _out = out[0];
    _in = in[1];
}

// The child is stopped before its pipes are closed: one still printing into a closed pipe could
// die of SIGPIPE, which would count as a crash.
ChildProcess::~ChildProcess() {
    stop();
    if (_out >= 0) close(_out);
    if (_in >= 0) close(_in);
}

// Lines already buffered are returned without waiting. If one read brings "a\nb\nc", this call
// returns "a", the next "b", and "c" stays in the buffer until its newline arrives.
std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        std::size_t newline = _buffer.find('\n');
        if (newline != std::string::npos) {
            std::string line = _buffer.substr(0, newline);
            _buffer.erase(0, newline + 1);
            _lines.push_back(line);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (_out < 0) return std::nullopt;
        // Past the deadline, still take what is already there.
        pollfd pfd{_out, POLLIN, 0};
        // The wait is held at zero or above because a negative one would make poll wait for ever.
        if (poll(&pfd, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0)
            return std::nullopt;
        char chunk[4096];
        ssize_t n = ::read(_out, chunk, sizeof chunk);
        if (n <= 0) {
            close(_out);
            _out = -1;
            _reap_after_end_of_output();
            return std::nullopt;
        }
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// One deadline covers all the lines read. Lines without the prefix are passed over but remain in
// _lines.
std::optional<std::string> ChildProcess::wait_for(const std::string& prefix,
                                                  std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto line = read_line(left);
        if (!line) return std::nullopt;
        if (line->rfind(prefix, 0) == 0) return line;
    }
}

// The quiet time starts afresh with each line. The result holds every line read since the child
// started, not just those read here.
const std::vector<std::string>& ChildProcess::drain(std::chrono::milliseconds quiet) {
    while (read_line(quiet)) {
    }
    return _lines;
}

void ChildProcess::write_line(const std::string& line) {
    std::string text = line + "\n";
    if (_in >= 0) (void)!::write(_in, text.data(), text.size());
}

// Tries for about 200 ms (10 times 20 ms). A child still running after that is left for stop() to
// reap.
void ChildProcess::_reap_after_end_of_output() {
    // A child that closes its output is usually ending: a crash is told now,
    // not when the test gets round to stopping it.
    for (int i = 0; i < 10 && !_status && _pid > 0; ++i) {
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            check_for_crash(_program, status, false);
            _status = status;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Returns the raw wait status, not the exit code: an exit with 3 gives 768, a death by SIGTERM 15.
// Later calls return the kept status, since a reaped pid may by then belong to another process.
int ChildProcess::stop() {
    if (_status) return *_status;
    if (_pid <= 0) return -1;
    int status = 0;
    // A child that ended before any signal was sent is checked as such, so even a death by SIGTERM
    // counts as a crash here.
    if (waitpid(_pid, &status, WNOHANG) == _pid) {
        check_for_crash(_program, status, false);
        _status = status;
        return status;
    }
    kill(_pid, SIGTERM);
    // SIGTERM gets about a second (50 times 20 ms) to work before SIGKILL.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            check_for_crash(_program, status, true);
            _status = status;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(_pid, SIGKILL);
    waitpid(_pid, &status, 0);
    check_for_crash(_program, status, true);
    _status = status;
    return status;
}

// The scale can only lengthen a timeout: 2.5 turns 10 s into 25 s, while 0.5, or text that atof
// reads as 0, leaves it at 10 s.
std::chrono::milliseconds scaled(std::chrono::milliseconds timeout) {
    const char* scale = std::getenv("SONDRIK_TEST_TIMEOUT_SCALE");
    double factor = scale ? std::atof(scale) : 1.0;
    if (factor < 1.0) factor = 1.0;
    return std::chrono::milliseconds(static_cast<long long>(timeout.count() * factor));
}

std::vector<std::string> devsim_command(const std::string& netns,
                                        const std::vector<std::string>& device_keys) {
    std::vector<std::string> argv{"ip", "netns", "exec", netns, SONDRIK_DEVSIM_PATH};
    for (const auto& keys : device_keys) {
        argv.push_back("--device");
        argv.push_back(keys);
    }
    return argv;
}

// If "ready" does not come in time, or the output ends first, the exception destroys the child
// object, which stops the simulator.
std::unique_ptr<ChildProcess> start_devsim(const std::string& netns,
                                           const std::vector<std::string>& device_keys) {
    auto sim = std::make_unique<ChildProcess>(devsim_command(netns, device_keys));
    if (!sim->wait_for("ready", scaled(std::chrono::seconds(10))))
        throw std::runtime_error("the simulator in " + netns + " did not get ready");
    return sim;
}

// An unset variable and an empty one both give an empty string.
std::string lab(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace sondrik::testing
