// RtlCaptureContext, written in assembly so that it reads the registers as the caller left them and needs no
// frame pointer of its own or of its caller: Rsp and Rip are the caller's after the call returns, Rbp is the
// caller's frame pointer (or whatever the caller keeps in that register when it has none).
#include <cstddef>

#include "platform/processes/structured_exceptions.h"

#if !defined(__x86_64__)
#error "RtlCaptureContext is written for x86-64"
#endif

static_assert(offsetof(CONTEXT, ContextFlags) == 0 && offsetof(CONTEXT, EFlags) == 4);
static_assert(offsetof(CONTEXT, Rax) == 8 && offsetof(CONTEXT, Rsp) == 40 && offsetof(CONTEXT, Rbp) == 48);
static_assert(offsetof(CONTEXT, R8) == 72 && offsetof(CONTEXT, R15) == 128 && offsetof(CONTEXT, Rip) == 136);

// The symbol is the C++ name of `void RtlCaptureContext(CONTEXT*)`, the declaration of the header.
asm(R"(
    .text
    .globl _Z17RtlCaptureContextP7CONTEXT
    .type _Z17RtlCaptureContextP7CONTEXT, @function
    .p2align 4
_Z17RtlCaptureContextP7CONTEXT:
    .cfi_startproc
    endbr64
    movq %rax, 8(%rdi)
    movq %rcx, 16(%rdi)
    movq %rdx, 24(%rdi)
    movq %rbx, 32(%rdi)
    leaq 8(%rsp), %rax
    movq %rax, 40(%rdi)
    movq %rbp, 48(%rdi)
    movq %rsi, 56(%rdi)
    movq %rdi, 64(%rdi)
    movq %r8, 72(%rdi)
    movq %r9, 80(%rdi)
    movq %r10, 88(%rdi)
    movq %r11, 96(%rdi)
    movq %r12, 104(%rdi)
    movq %r13, 112(%rdi)
    movq %r14, 120(%rdi)
    movq %r15, 128(%rdi)
    movq (%rsp), %rax
    movq %rax, 136(%rdi)
    pushfq
    .cfi_adjust_cfa_offset 8
    popq %rax
    .cfi_adjust_cfa_offset -8
    movl %eax, 4(%rdi)
    movl $0x00100003, (%rdi)
    movq 8(%rdi), %rax
    ret
    .cfi_endproc
    .size _Z17RtlCaptureContextP7CONTEXT, .-_Z17RtlCaptureContextP7CONTEXT
)");

static_assert(CONTEXT_FULL == 0x00100003, "the flags the capture stores");
