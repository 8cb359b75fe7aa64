// Hosts often run their audio threads with denormal results flushed to zero
// and denormal inputs read as zero (Ardour does by default). The engine
// would then round the quietest values of its filters' decaying states to 0
// where the renderer, the player and every other front end keep them, and
// its bits would depend on the host. A front
// end whose code runs on a host's thread holds one of these while it
// computes: the processor's own default mode inside, the host's back on
// leaving. Two register writes, nothing a real-time thread must avoid.
#pragma once

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define SONIVEX_HAS_MXCSR 1
#endif

namespace sonivex {

class EngineFloatMode {
public:
#if defined(SONIVEX_HAS_MXCSR)
    EngineFloatMode() : host_(_mm_getcsr()) { _mm_setcsr(kDefault); }
    // The host's mode, and whatever exception flags our arithmetic raised.
    ~EngineFloatMode() { _mm_setcsr(host_ | (_mm_getcsr() & kFlags)); }
#else
    // Elsewhere the host's mode stays as it is.
    EngineFloatMode() = default;
#endif
    EngineFloatMode(const EngineFloatMode&) = delete;
    EngineFloatMode& operator=(const EngineFloatMode&) = delete;

private:
#if defined(SONIVEX_HAS_MXCSR)
    // Round to nearest, every exception masked, no flush-to-zero, no
    // denormals-are-zero: what a program starts with.
    static constexpr unsigned kDefault = 0x1F80u;
    static constexpr unsigned kFlags = 0x3Fu;
    unsigned host_;
#endif
};

}  // namespace sonivex
