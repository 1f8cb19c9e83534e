/*
 * Finds a process and its descendants in /proc, then totals memory or CPU time over such a list.
 * tree() reads the stat file of each pid once and links processes by parent pid. pssKiB() goes
 * back to /proc for each pid of a list, while cpuTicksBetween() only compares the numbers stored
 * in two lists. No state is kept between calls, so the caller holds the lists taken before and
 * after the stretch it measures.
 */
#include "ProcessTree.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace ProcessTree {
namespace {

// False for a process that has gone and for a zombie (state Z); for a zombie, out is filled in all
// the same.
bool readStat(pid_t pid, Process &out)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    // The command name may hold spaces and parentheses: fields start after the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::vector<std::string> fields;
    // Skips the parenthesis and the space after it.
    size_t at = close + 2;
    while (at < line.size()) {
        const size_t space = line.find(' ', at);
        fields.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    // fields[0] is field 3 (state) of proc(5).
    if (fields.size() < 20)
        return false;
    out.pid = pid;
    out.parent = pid_t(std::atol(fields[1].c_str()));
    // Index n holds field n + 3: 11 and 12 are fields 14 and 15 (user and system time), 19 below
    // is field 22 (start time).
    out.cpuTicks =
        std::strtoull(fields[11].c_str(), nullptr, 10) + std::strtoull(fields[12].c_str(), nullptr, 10);
    out.startTime = std::strtoull(fields[19].c_str(), nullptr, 10);
    return fields[0] != "Z";
}

} // namespace

std::vector<Process> tree(pid_t root)
{
    std::map<pid_t, Process> all;
    if (DIR *proc = opendir("/proc")) {
        while (dirent *entry = readdir(proc)) {
            // Names that are not numbers, such as "self", give 0 and are passed over.
            const pid_t pid = pid_t(std::atol(entry->d_name));
            Process p;
            if (pid > 0 && readStat(pid, p))
                all[pid] = p;
        }
        closedir(proc);
    }
    std::vector<Process> out;
    std::set<pid_t> inTree;
    // A root that is gone or a zombie gives an empty list.
    if (all.count(root)) {
        inTree.insert(root);
        out.push_back(all[root]);
    }
    // Parents before children is not guaranteed by pid order: repeat until nothing is added.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &[pid, p] : all) {
            // With root 500, its child 900 and 900's child 300, the first pass meets 300 too early
            // and adds 900; the second adds 300, the third nothing.
            if (!inTree.count(pid) && inTree.count(p.parent)) {
                inTree.insert(pid);
                out.push_back(p);
                grew = true;
            }
        }
    }
    return out;
}

long long pssKiB(const std::vector<Process> &processes)
{
    long long total = 0;
    for (const Process &p : processes) {
        std::ifstream file("/proc/" + std::to_string(p.pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(file, line)) {
            if (line.compare(0, 4, "Pss:") == 0) {
                // atoll skips the padding and stops before the unit.
                total += std::atoll(line.c_str() + 4);
                break;
            }
        }
    }
    return total;
}

unsigned long long cpuTicksBetween(const std::vector<Process> &before, const std::vector<Process> &after)
{
    unsigned long long total = 0;
    for (const Process &a : after) {
        // Stays 0 for a new process or a reused pid, whose ticks then count whole; 250 ticks
        // before and 400 after add 150.
        unsigned long long start = 0;
        for (const Process &b : before) {
            if (b.pid == a.pid && b.startTime == a.startTime)
                start = b.cpuTicks;
        }
        total += a.cpuTicks - start;
    }
    return total;
}

} // namespace ProcessTree
