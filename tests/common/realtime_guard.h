// What a real-time test needs to prove an audio callback never allocates and
// never enters the kernel: every malloc in the program counted while
// `counting` is up, and a seccomp filter that kills the process on any system
// call but exit. Include it in one file of a test program of its own (it
// replaces malloc for the whole program), and run the part under test in a
// forked child: the filter cannot be lifted once set.
//
// A sanitizer's runtime allocates and calls the kernel on its own behalf and
// has its own malloc: programs that include this are built without one.
#pragma once

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <atomic>
#include <cstddef>

namespace sonivex::testing::realtime {

// Counted while the flag is up; glibc does the work either way.
inline std::atomic<bool> counting{false};
inline std::atomic<int> allocations{0};

inline void count() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
}

// Everything but exit is fatal from here on.
inline void forbidSystemCalls() {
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

}  // namespace sonivex::testing::realtime

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
    sonivex::testing::realtime::count();
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
    sonivex::testing::realtime::count();
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
    sonivex::testing::realtime::count();
    return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
    sonivex::testing::realtime::count();
    return __libc_memalign(a, n);
}
int posix_memalign(void** p, size_t a, size_t n) {
    sonivex::testing::realtime::count();
    *p = __libc_memalign(a, n);
    return *p == nullptr ? 12 : 0;
}
void* aligned_alloc(size_t a, size_t n) {
    sonivex::testing::realtime::count();
    return __libc_memalign(a, n);
}
}
