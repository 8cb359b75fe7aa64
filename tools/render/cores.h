// How many cores this process may run on: the CPUs its affinity mask allows,
// fewer when its cgroup's CPU quota is smaller. The machine's core count
// (std::thread::hardware_concurrency) says neither.
#pragma once

#include <optional>
#include <string>

namespace sonivex::render {

int usableCores();

// A cgroup v2 cpu.max line ("QUOTA PERIOD", or "max PERIOD" for no limit; v1's
// quota, -1 for none, and period read as the same line) as a number of cores,
// rounded up; nothing when it sets no limit or cannot be read.
std::optional<int> coresFromCpuMax(const std::string& line);

}  // namespace sonivex::render
