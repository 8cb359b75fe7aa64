// The cores the renderer counts: those the process may run on, not those
// the machine has.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "engine/presets.h"
#include "tools/render/cores.h"

namespace sonivex::render {
namespace {

struct CpuMaxCase {
    const char* line;
    std::optional<int> cores;
};

TEST(Cores, CpuMaxLinesAsWholeCores) {
    const CpuMaxCase cases[] = {
        {"max 100000", std::nullopt},  {"100000 100000", 1}, {"50000 100000", 1},
        {"150000 100000", 2},          {"400000 100000", 4}, {"200000 50000\n", 4},
        {"", std::nullopt},            {"garbage", std::nullopt}, {"-1 100000", std::nullopt},
        {"100000 0", std::nullopt},
    };
    for (const CpuMaxCase& c : cases) EXPECT_EQ(coresFromCpuMax(c.line), c.cores) << "'" << c.line << "'";
}

// What taskset -c 0 does: the count follows the affinity mask, whatever the
// machine has (hardware_concurrency said 15 here under taskset -c 0).
TEST(Cores, FollowTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_LE(usableCores(), CPU_COUNT(&all));
    EXPECT_GE(usableCores(), 1);
    // In a child, so that this process keeps its cores.
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
        _exit(usableCores() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The one lookup every front end uses for a preset's name.
TEST(PresetNames, AnyCaseAndTheSpacesPeoplePut) {
    const struct {
        const char* name;
        int preset;
    } cases[] = {
        {"classical", 0}, {"Classical", 0}, {"CLASSICAL", 0}, {"hiphop", 1}, {"HIP HOP", 1},
        {"hip-hop", 1},   {"Hip_Hop", 1},   {"jazz", 2},      {"Rock", 3},   {"tEcHnO", 4},
        {"", -1},         {" ", -1},        {"disco", -1},    {"roc", -1},   {"rocks", -1},
        {nullptr, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(findPreset(c.name), c.preset) << (c.name ? c.name : "(null)");
    static_assert(findPreset("ROCK") == 3, "the lookup works at compile time");
}

}  // namespace
}  // namespace sonivex::render
