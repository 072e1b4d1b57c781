/*
 * Matches two views of /proc: the UDP tables give the inodes of the sockets on a port, and a walk
 * over the processes' descriptors finds the links that name one of them. Only the set of inodes
 * passes from the first step to the second, so a process that exits in between is just missing
 * from the result. What cannot be opened or parsed is skipped without an error.
 */
#include "net/port_holder.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace sondrik::net {
namespace {

// Socket inodes bound to port in one table of /proc/net: each line after the
// header reads "sl local_address rem_address st ... uid timeout inode ...",
// with local_address as hex address, ':', hex port.
void collect_inodes(const std::string& path, uint16_t port, std::set<std::string>& inodes) {
    // A table that cannot be opened fails both reads and adds nothing, as with udp6 on a machine
    // without IPv6.
    std::ifstream table(path);
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        // The queue sizes are one field joined by ':', and so are the timer's two values, which
        // makes the inode the tenth field.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        const auto colon = local.rfind(':');
        if (colon == std::string::npos) continue;
        unsigned long local_port = 0;
        try {
            // For "00000000:076C" the text after the last colon is 076C, which is port 1900.
            local_port = std::stoul(local.substr(colon + 1), nullptr, 16);
        } catch (const std::exception&) {
            continue;
        }
        if (local_port == port && inode != "0") inodes.insert(inode);
    }
}

bool all_digits(const char* text) {
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

std::string read_comm(const std::string& dir) {
    std::ifstream file(dir + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};
using Dir = std::unique_ptr<DIR, CloseDir>;

}  // namespace

std::vector<PortHolder> find_udp_port_holders(uint16_t port, const std::string& proc) {
    std::set<std::string> inodes;
    collect_inodes(proc + "/net/udp", port, inodes);
    collect_inodes(proc + "/net/udp6", port, inodes);
    std::vector<PortHolder> holders;
    if (inodes.empty()) return holders;

    Dir processes(opendir(proc.c_str()));
    if (!processes) return holders;
    while (dirent* process = readdir(processes.get())) {
        if (!all_digits(process->d_name)) continue;
        const std::string dir = proc + "/" + process->d_name;
        Dir fds(opendir((dir + "/fd").c_str()));
        // The descriptors of another user's process usually cannot be listed; the walk goes on
        // without it.
        if (!fds) continue;
        while (dirent* fd = readdir(fds.get())) {
            if (!all_digits(fd->d_name)) continue;
            char target[128];
            const std::string link = dir + "/fd/" + fd->d_name;
            // readlink adds no terminating zero, so the text is built from the length it returns.
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            const std::string text(target, static_cast<std::size_t>(n));
            // "socket:[INODE]"
            if (text.rfind("socket:[", 0) != 0 || text.back() != ']') continue;
            // "socket:[12345]" has 14 characters: skipping 8 and taking 14 - 9 = 5 leaves "12345".
            if (inodes.count(text.substr(8, text.size() - 9)) == 0) continue;
            holders.push_back({std::stoi(process->d_name), read_comm(dir)});
            // A process with several matching sockets is listed once.
            break;
        }
    }
    std::sort(holders.begin(), holders.end(),
              [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

std::string describe_port_holders(const std::vector<PortHolder>& holders) {
    std::string text;
    for (const PortHolder& holder : holders) {
        if (!text.empty()) text += ", ";
        text += (holder.name.empty() ? std::string("?") : holder.name) + " (pid " +
                std::to_string(holder.pid) + ")";
    }
    return text;
}

}  // namespace sondrik::net
