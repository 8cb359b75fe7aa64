// The desktop output's processing, SoundPath::process, on the audio thread:
// no allocation and no system call, in a child process that counts every
// malloc and lets the kernel kill it on any system call once set up. The
// main thread's setters run in between, as they do while the output plays.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "desktop/sound_path.h"
#include "engine/live_engine.h"
#include "tests/common/realtime_guard.h"

namespace sonivex::desktop {
namespace {

using sonivex::testing::realtime::allocations;
using sonivex::testing::realtime::counting;
using sonivex::testing::realtime::forbidSystemCalls;

// Exit codes: 0 clean, 3 allocated, 4 silent where it should sound; killed
// by SIGSYS on a system call.
void expectCleanExit(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "killed by signal " : "exit code ")
        << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status))
        << " (31 is SIGSYS: a system call; exit code 3: an allocation; 4: no sound)";
}

TEST(SoundPathRealTime, ProcessMakesNoAllocationAndNoSystemCall) {
    const pid_t child = fork();
    if (child == 0) {
        SoundPath path;
        if (!path.prepare(48000)) _exit(6);
        std::vector<float> a(8192, 0.25f), l(8192), r(8192);
        const float* in[2] = {a.data(), a.data()};
        const float* none[2] = {nullptr, nullptr};
        float* out[2] = {l.data(), r.data()};
        float* nowhere[2] = {nullptr, nullptr};
        path.process(in, out, 64);  // the first touch of every page
        forbidSystemCalls();
        counting = true;
        for (int cycle = 0; cycle < 200; ++cycle) {
            path.setBypass((cycle / 40) % 2 == 1);
            path.setParameter(0, static_cast<float>(cycle % 11) / 10.0f);
            path.setParameter(3, cycle % 3 == 0 ? 1.0f : 0.5f);
            path.setLimit(cycle % 50 < 25);
            const int n = 1 + (cycle * 977) % 8192;
            path.process(cycle % 7 == 0 ? none : in, cycle % 5 == 0 ? nowhere : out, n);
        }
        counting = false;
        bool sound = false;
        for (float v : l) sound = sound || v != 0.0f;
        _exit(allocations.load() != 0 ? 3 : !sound ? 4 : 0);
    }
    expectCleanExit(child);
}

// A new rate's engine is taken up by the audio thread at its next cycle,
// without an allocation or a system call there, and is what a fresh engine
// at that rate with the same settings gives, bit for bit.
TEST(SoundPathRealTime, TakesUpTheNewRatesEngineAtTheNextCycle) {
    const pid_t child = fork();
    if (child == 0) {
        SoundPath path;
        path.setParameter(0, 0.9f);
        path.setLimit(true);
        if (!path.prepare(44100)) _exit(6);
        std::vector<float> a(4096), l(4096), r(4096);
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>((i * 37) % 101) / 101.0f - 0.5f;
        const float* in[2] = {a.data(), a.data()};
        float* out[2] = {l.data(), r.data()};
        path.process(in, out, 4096);
        if (!path.prepare(96000) || path.rate() != 96000) _exit(6);
        // A page of the output touched before the kernel forbids the calls.
        std::memset(l.data(), 0, l.size() * sizeof(float));
        forbidSystemCalls();
        counting = true;
        path.process(in, out, 4096);
        counting = false;
        if (allocations.load() != 0) _exit(3);
        _exit(0);
    }
    expectCleanExit(child);

    SoundPath path;
    path.setParameter(0, 0.9f);
    path.setLimit(true);
    ASSERT_TRUE(path.prepare(44100));
    std::vector<float> a(4096), l(4096), r(4096), fl(4096), fr(4096);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>((i * 37) % 101) / 101.0f - 0.5f;
    const float* in[2] = {a.data(), a.data()};
    float* out[2] = {l.data(), r.data()};
    path.process(in, out, 4096);
    ASSERT_TRUE(path.prepare(96000));
    path.process(in, out, 4096);
    EXPECT_FALSE(path.collect()) << "the old engine is still held after the handover";
    LiveEngine fresh;
    fresh.setLimit(true);
    ASSERT_TRUE(fresh.prepare(96000, 2));
    fresh.setParameter(0, 0.9f);
    float* freshOut[2] = {fl.data(), fr.data()};
    fresh.process(in, freshOut, 4096);
    EXPECT_EQ(0, std::memcmp(l.data(), fl.data(), l.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(r.data(), fr.data(), r.size() * sizeof(float)));
}

}  // namespace
}  // namespace sonivex::desktop
