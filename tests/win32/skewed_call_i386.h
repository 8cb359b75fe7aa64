// Calls into the DLL the way a player built by another compiler may: cdecl
// arguments on a stack that is aligned to 4 bytes only. GCC's own callers
// keep 16; the player does not, and code that assumed it would fault there.
#pragma once

#include <cstdint>

namespace sonivex::test {

// Calls `function` with `count` (0 to 8) 32-bit arguments, the stack pointer
// at the call `skew` (0, 4, 8 or 12) bytes below a 16-byte boundary.
// Returns its 32-bit result. stackDelta is how far the callee moved the
// stack pointer: 0 for cdecl, which leaves the arguments to the caller.
std::uint32_t callSkewed(const void* function, const std::uint32_t* arguments, int count, int skew,
                         std::int32_t* stackDelta);

}  // namespace sonivex::test
