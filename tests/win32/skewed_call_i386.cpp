#include "tests/win32/skewed_call_i386.h"

#include <stdexcept>

extern "C" std::uint32_t sonivexSkewedCall(const void* function, const std::uint32_t* arguments,
                                           std::int32_t count, std::int32_t skew,
                                           std::int32_t* stackDelta);

// i386, cdecl. The arguments are copied below a freshly aligned stack
// pointer minus the skew; esi, edi and ebx survive the call, so the delta and
// the way back need no memory of their own.
asm(R"(
    .text
    .globl _sonivexSkewedCall
_sonivexSkewedCall:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  %esp, %ebx
    movl  16(%ebp), %ecx
    leal  32(,%ecx,4), %eax
    subl  %eax, %esp
    andl  $-16, %esp
    subl  20(%ebp), %esp
    movl  12(%ebp), %esi
    xorl  %edx, %edx
1:  cmpl  %ecx, %edx
    jge   2f
    movl  (%esi,%edx,4), %eax
    movl  %eax, (%esp,%edx,4)
    incl  %edx
    jmp   1b
2:  movl  %esp, %edi
    call  *8(%ebp)
    movl  %esp, %ecx
    subl  %edi, %ecx
    movl  24(%ebp), %edx
    movl  %ecx, (%edx)
    movl  %ebx, %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

namespace sonivex::test {

std::uint32_t callSkewed(const void* function, const std::uint32_t* arguments, int count, int skew,
                         std::int32_t* stackDelta) {
    if (count < 0 || count > 8 || skew < 0 || skew > 12 || skew % 4 != 0)
        throw std::invalid_argument("callSkewed: 0 to 8 arguments, skew 0, 4, 8 or 12");
    return sonivexSkewedCall(function, arguments, count, skew, stackDelta);
}

}  // namespace sonivex::test
