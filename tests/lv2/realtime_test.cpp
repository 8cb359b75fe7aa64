// run() on the audio thread: no allocation and no system call, proved in a
// child process that counts every malloc and lets the kernel kill it on any
// system call once the host is set up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "tests/common/realtime_guard.h"
#include "tests/lv2/lv2_host.h"

namespace sonivex::lv2test {
namespace {

using sonivex::testing::realtime::allocations;
using sonivex::testing::realtime::counting;
using sonivex::testing::realtime::forbidSystemCalls;

// Exit codes: 0 clean, 3 allocated; killed by SIGSYS on a system call.
TEST(RealTime, RunMakesNoAllocationAndNoSystemCall) {
    for (const auto& uri : {kStereoUri, kMonoUri}) {
        const pid_t child = fork();
        if (child == 0) {
            Host host(uri, 48000);
            std::vector<float> a(8192, 0.25f), b(8192);
            std::vector<float*> in(static_cast<size_t>(host.channels()), a.data());
            std::vector<float*> out(static_cast<size_t>(host.channels()), b.data());
            host.run(in, out, 64);  // lilv and the first touch of every page
            float& enabled = host.control("enabled");
            float& bass = host.control("bass");
            float& volume = host.control("volume");
            float& limit = host.control("limit");
            forbidSystemCalls();
            counting = true;
            // Every path: each block size kind, control changes and ramps,
            // both switch directions, the limiter on and off, the clip
            // light, in place and not.
            for (int cycle = 0; cycle < 200; ++cycle) {
                enabled = (cycle / 40) % 2 == 0 ? 1.0f : 0.0f;
                bass = static_cast<float>(cycle % 11) / 10.0f;
                volume = cycle % 3 == 0 ? 1.0f : 0.5f;
                limit = (cycle / 25) % 2 == 0 ? 0.0f : 1.0f;
                const int n = 1 + (cycle * 977) % 8192;
                host.run(in, cycle % 2 ? in : out, n);
            }
            counting = false;
            _exit(allocations.load() == 0 ? 0 : 3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << uri << ": " << (WIFSIGNALED(status) ? "killed by signal " : "exit code ")
            << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status))
            << " (31 is SIGSYS: a system call; exit code 3: an allocation)";
    }
}

}  // namespace
}  // namespace sonivex::lv2test
