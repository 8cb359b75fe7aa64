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
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The tightest cpu.max on the way from this process's cgroup (v2) up to the
// root: a limit on any ancestor holds for everything below it.
std::optional<int> quotaCores() {
    std::ifstream cgroup("/proc/self/cgroup");
    std::string line, path;
    while (std::getline(cgroup, line))
        if (line.rfind("0::", 0) == 0) path = line.substr(3);
    if (path.empty()) return std::nullopt;
    std::optional<int> tightest;
    for (;;) {
        std::ifstream max("/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/cpu.max");
        std::string text;
        if (max && std::getline(max, text)) {
            const std::optional<int> n = coresFromCpuMax(text);
            if (n && (!tightest || *n < *tightest)) tightest = n;
        }
        if (path == "/" || path.empty()) break;
        const size_t slash = path.rfind('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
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
    if (end == quota.c_str() || *end != '\0' || q <= 0) return std::nullopt;
    return static_cast<int>(std::max(1LL, (q + period - 1) / period));
}

int usableCores() {
    const int affinity = affinityCores();
    const std::optional<int> quota = quotaCores();
    return quota ? std::min(affinity, *quota) : affinity;
}

}  // namespace sonivex::render
