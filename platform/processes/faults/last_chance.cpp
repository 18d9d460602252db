// SetUnhandledExceptionFilter and the last chance of faults. A fault becomes an exception record (access
// violations with the read, write or execute parameter and the address) and a context read from the signal's
// machine context; a handler or filter that continues execution resumes the thread with the context as it left
// it, instruction and stack pointer included. The handlers and the filter run on the faulting thread but on a
// stack of their own: the signal's stack is small (a dump, a crash report and what they call overran it).
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include <atomic>
#include <cstdio>

#include "platform/processes/detail/last_chance.h"
#include "platform/processes/processes.h"

namespace {

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};

struct filter_call {
  LPTOP_LEVEL_EXCEPTION_FILTER filter;
  EXCEPTION_POINTERS* pointers;
  LONG answer;
};

constexpr DWORD k_integer_divide_by_zero = 0xC0000094;

DWORD code_of(int sig, const siginfo_t* info) {
  if (sig == SIGILL) return EXCEPTION_ILLEGAL_INSTRUCTION;
  if (sig == SIGFPE) return k_integer_divide_by_zero;
  if (sig == SIGBUS && info->si_code == BUS_ADRALN) return EXCEPTION_DATATYPE_MISALIGNMENT;
  return EXCEPTION_ACCESS_VIOLATION;
}

void to_context(const mcontext_t& m, CONTEXT& c) {
  c.ContextFlags = CONTEXT_FULL;
  c.EFlags = static_cast<DWORD>(m.gregs[REG_EFL]);
  c.Rax = m.gregs[REG_RAX], c.Rcx = m.gregs[REG_RCX], c.Rdx = m.gregs[REG_RDX], c.Rbx = m.gregs[REG_RBX];
  c.Rsp = m.gregs[REG_RSP], c.Rbp = m.gregs[REG_RBP], c.Rsi = m.gregs[REG_RSI], c.Rdi = m.gregs[REG_RDI];
  c.R8 = m.gregs[REG_R8], c.R9 = m.gregs[REG_R9], c.R10 = m.gregs[REG_R10], c.R11 = m.gregs[REG_R11];
  c.R12 = m.gregs[REG_R12], c.R13 = m.gregs[REG_R13], c.R14 = m.gregs[REG_R14], c.R15 = m.gregs[REG_R15];
  c.Rip = m.gregs[REG_RIP];
}

void from_context(const CONTEXT& c, mcontext_t& m) {
  m.gregs[REG_EFL] = c.EFlags;
  m.gregs[REG_RAX] = c.Rax, m.gregs[REG_RCX] = c.Rcx, m.gregs[REG_RDX] = c.Rdx, m.gregs[REG_RBX] = c.Rbx;
  m.gregs[REG_RSP] = c.Rsp, m.gregs[REG_RBP] = c.Rbp, m.gregs[REG_RSI] = c.Rsi, m.gregs[REG_RDI] = c.Rdi;
  m.gregs[REG_R8] = c.R8, m.gregs[REG_R9] = c.R9, m.gregs[REG_R10] = c.R10, m.gregs[REG_R11] = c.R11;
  m.gregs[REG_R12] = c.R12, m.gregs[REG_R13] = c.R13, m.gregs[REG_R14] = c.R14, m.gregs[REG_R15] = c.R15;
  m.gregs[REG_RIP] = c.Rip;
}

}  // namespace

LPTOP_LEVEL_EXCEPTION_FILTER WINAPI SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  if (filter) plx::platform::detail::route_unguarded_faults();
  return g_filter.exchange(filter);
}

LONG WINAPI UnhandledExceptionFilter(EXCEPTION_POINTERS* pointers) {
  const LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load();
  return filter && pointers ? filter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

namespace plx::platform::detail {

LONG last_chance(EXCEPTION_POINTERS& pointers) {
  filter_call call{g_filter.load(), &pointers, EXCEPTION_CONTINUE_SEARCH};
  if (!call.filter) return EXCEPTION_CONTINUE_SEARCH;
  const DWORD fault = guard_faults(
      [](void* context) {
        auto* c = static_cast<filter_call*>(context);
        c->answer = c->filter(c->pointers);
      },
      &call);
  if (fault != 0) ExitProcess(fault);
  if (call.answer > 0) ExitProcess(pointers.ExceptionRecord->ExceptionCode);
  return call.answer;
}

}  // namespace plx::platform::detail

namespace {

constexpr std::size_t k_dispatch_stack_bytes = std::size_t{8} << 20;

struct fault_dispatch {
  int sig;
  siginfo_t* info;
  ucontext_t* uc;
  const void* back_bottom = nullptr;
  std::size_t back_size = 0;
};

// Resumes the thread (returns, the signal's context changed) or ends the process.
void dispatch_fault(int sig, siginfo_t* info, ucontext_t* uc) {
  EXCEPTION_RECORD record{};
  record.ExceptionCode = code_of(sig, info);
  record.ExceptionAddress = reinterpret_cast<PVOID>(uc->uc_mcontext.gregs[REG_RIP]);
  if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
    const auto error = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_ERR]);
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = (error & 0x10) ? 8 : ((error & 0x2) ? 1 : 0);
    record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
  }
  CONTEXT context{};
  to_context(uc->uc_mcontext, context);
  EXCEPTION_POINTERS pointers{&record, &context};
  using plx::platform::detail::last_chance;
  using plx::platform::detail::vectored_handlers_continue;
  if (vectored_handlers_continue(pointers) || last_chance(pointers) == EXCEPTION_CONTINUE_EXECUTION) {
    from_context(context, uc->uc_mcontext);
    return;
  }
  std::fprintf(stderr, "Unhandled exception 0x%08X\n", static_cast<unsigned>(record.ExceptionCode));
  std::fflush(stderr);
  ExitProcess(record.ExceptionCode);
}

// Calls fn(arg) with the stack pointer at `top` (aligned down to 16) and returns on the caller's stack.
extern "C" void plx_call_on_stack(void (*fn)(void*), void* arg, void* top);
asm(R"(
    .text
    .p2align 4
    .type plx_call_on_stack, @function
plx_call_on_stack:
    .cfi_startproc
    endbr64
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    andq $-16, %rdx
    movq %rdx, %rsp
    movq %rdi, %rax
    movq %rsi, %rdi
    callq *%rax
    movq %rbp, %rsp
    popq %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size plx_call_on_stack, .-plx_call_on_stack
)");

void run_dispatch(void* raw) {
  fault_dispatch& d = *static_cast<fault_dispatch*>(raw);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_finish_switch_fiber(nullptr, &d.back_bottom, &d.back_size);
#endif
  // A fault in the handlers or the filter is delivered here, below them: on the signal's stack the kernel
  // would start afresh over the handler that is waiting to resume the thread.
  stack_t none{};
  none.ss_flags = SS_DISABLE;
  stack_t signal_stack{};
  const bool swapped = sigaltstack(&none, &signal_stack) == 0;
  dispatch_fault(d.sig, d.info, d.uc);
  if (swapped) sigaltstack(&signal_stack, nullptr);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_start_switch_fiber(nullptr, d.back_bottom, d.back_size);
#endif
}

}  // namespace

namespace plx::platform::detail {

void on_unguarded_fault(int sig, void* raw_info, void* raw_context) {
  auto* info = static_cast<siginfo_t*>(raw_info);
  auto* uc = static_cast<ucontext_t*>(raw_context);
  void* stack = mmap(nullptr, k_dispatch_stack_bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    dispatch_fault(sig, info, uc);
    return;
  }
  fault_dispatch d{sig, info, uc};
#if defined(__SANITIZE_ADDRESS__)
  void* fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&fake_stack, stack, k_dispatch_stack_bytes);
#endif
  plx_call_on_stack(&run_dispatch, &d, static_cast<char*>(stack) + k_dispatch_stack_bytes);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
  munmap(stack, k_dispatch_stack_bytes);
}

}  // namespace plx::platform::detail

namespace {
std::atomic<UINT> g_error_mode{0};
}  // namespace

UINT WINAPI SetErrorMode(UINT mode) { return g_error_mode.exchange(mode); }
