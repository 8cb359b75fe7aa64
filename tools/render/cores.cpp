/*
 * Gives the smaller of two limits on this process: the CPUs in its affinity mask and its cgroup's
 * CPU quota. quotaCores finds the process's cgroups in /proc/self/cgroup and climbs from each to
 * the root, with coresFromCpuMax turning each limit into whole cores. A file that does not open
 * reads as empty text and so counts as no limit. The result is at least 1.
 */
#include "tools/render/cores.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace sonivex::render {
namespace {

int affinityCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the call fails, for instance because the kernel's mask is larger than cpu_set_t, the
    // machine's count is used. That may be reported as 0, hence the max with 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The tightest limit on the way from this process's cgroup up to the root:
// a limit on any ancestor holds for everything below it. cgroup v2 keeps it
// in cpu.max; v1 (older container hosts) in cpu.cfs_quota_us and
// cpu.cfs_period_us of the cpu controller's hierarchy.
std::optional<int> quotaCores() {
    std::ifstream cgroup("/proc/self/cgroup");
    std::string line, unified, v1Root, v1Path;
    while (std::getline(cgroup, line)) {
        if (line.rfind("0::", 0) == 0) unified = line.substr(3);
        const size_t a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        // Commas on both ends make ",cpu," match a whole name: "cpu,cpuacct" matches, "cpuset"
        // does not.
        std::string controllers(1, ',');
        controllers.append(line, a + 1, b - a - 1).push_back(',');
        if (controllers.find(",cpu,") != std::string::npos) {
            v1Root = "/sys/fs/cgroup/";
            v1Root.append(line, a + 1, b - a - 1);
            v1Path.assign(line, b + 1, std::string::npos);
        }
    }
    const auto read = [](const std::string& file) {
        std::ifstream in(file);
        std::string text;
        std::getline(in, text);
        return text;
    };
    std::optional<int> tightest;
    const auto walk = [&](std::string root, std::string path, bool v2) {
        for (;;) {
            const std::string dir = root + (path == "/" ? std::string() : path);
            const std::optional<int> n =
                v2 ? coresFromCpuMax(read(dir + "/cpu.max"))
                   : coresFromCpuMax(read(dir + "/cpu.cfs_quota_us") + " " + read(dir + "/cpu.cfs_period_us"));
            if (n && (!tightest || *n < *tightest)) tightest = n;
            if (path == "/" || path.empty()) break;
            const size_t slash = path.rfind('/');
            // "/a/b" becomes "/a", then "/", whose own directory is still read before the loop
            // ends.
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
    };
    if (!unified.empty()) walk("/sys/fs/cgroup", unified, true);
    if (!v1Path.empty()) walk(v1Root, v1Path, false);
    return tightest;
}

}  // namespace

std::optional<int> coresFromCpuMax(const std::string& line) {
    std::istringstream in(line);
    std::string quota;
    long long period = 0;
    if (!(in >> quota >> period) || quota == "max" || period <= 0) return std::nullopt;
    char* end = nullptr;
    const long long q = std::strtoll(quota.c_str(), &end, 10);
    // The whole word must be a positive number, which also turns v1's -1 into no limit.
    if (end == quota.c_str() || *end != '\0' || q <= 0) return std::nullopt;
    // 150000 per 100000 gives 2 cores, and 50000 per 100000 gives 1.
    return static_cast<int>(std::max(1LL, (q + period - 1) / period));
}

int usableCores() {
    const int affinity = affinityCores();
    const std::optional<int> quota = quotaCores();
    return quota ? std::min(affinity, *quota) : affinity;
}

}  // namespace sonivex::render
