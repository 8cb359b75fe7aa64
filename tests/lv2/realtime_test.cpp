// run() on the audio thread: no allocation and no system call, proved in a
// child process that counts every malloc and lets the kernel kill it on any
// system call once the host is set up.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "tests/lv2/lv2_host.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

// Counted while the flag is up; glibc does the work either way.
static std::atomic<bool> gCounting{false};
static std::atomic<int> gAllocations{0};

void* malloc(size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    return __libc_memalign(a, n);
}
int posix_memalign(void** p, size_t a, size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    *p = __libc_memalign(a, n);
    return *p == nullptr ? 12 : 0;
}
void* aligned_alloc(size_t a, size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    return __libc_memalign(a, n);
}
}

namespace sonivex::lv2test {
namespace {

// Everything but exit is fatal from here on.
void forbidSystemCalls() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}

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
            gCounting = true;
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
            gCounting = false;
            _exit(gAllocations.load() == 0 ? 0 : 3);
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
