// A process and everything it started, read from /proc: proportional memory and CPU time.
#pragma once

#include <sys/types.h>

#include <map>
#include <vector>

namespace ProcessTree {

struct Process
{
    pid_t pid = 0;
    pid_t parent = 0;
    unsigned long long startTime = 0; // clock ticks after boot: tells a reused pid apart
    unsigned long long cpuTicks = 0;  // user + system, this process only
};

// The root and all its living descendants.
std::vector<Process> tree(pid_t root);
// Sum of Pss over the tree, KiB (smaps_rollup; unreadable processes count as 0).
long long pssKiB(const std::vector<Process> &processes);
// CPU ticks spent between two readings of the tree by the processes seen in the second; a
// process new since the first counts from its start.
unsigned long long cpuTicksBetween(const std::vector<Process> &before, const std::vector<Process> &after);

} // namespace ProcessTree
