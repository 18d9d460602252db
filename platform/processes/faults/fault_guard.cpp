// guard_faults: processor faults inside a guard jump back to the guard that is innermost on the faulting
// thread. The signal handlers are ours only while some guard is active on some thread; they are installed
// over whatever handled the signals before (the default action, or a sanitizer's reporter) and hand every
// fault outside a guard back to it, so that such faults behave exactly as they would without us.
#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <mutex>

#include "platform/processes/detail/last_chance.h"
#include "platform/processes/structured_exceptions.h"

namespace {

struct guard_frame {
  sigjmp_buf resume;
  guard_frame* outer;
  volatile DWORD code;
};

// Trivially initialised, so reading it in the signal handler needs no initialisation call.
thread_local guard_frame* t_innermost = nullptr;

constexpr int k_signals[] = {SIGILL, SIGSEGV, SIGBUS};

// Set once a last-chance filter exists: from then on the handlers stay ours and faults outside every guard go
// to the vectored handlers and the filter.
std::atomic<bool> g_routed{false};

struct installation {
  std::mutex lock;
  int active_guards = 0;
  struct sigaction previous[3];
};

installation& the_installation() {
  static auto* i = new installation;
  return *i;
}

int slot_of(int sig) {
  for (int i = 0; i < 3; ++i) {
    if (k_signals[i] == sig) return i;
  }
  return -1;
}

DWORD exception_code_of(int sig, const siginfo_t* info) {
  if (sig == SIGILL) return EXCEPTION_ILLEGAL_INSTRUCTION;
  if (sig == SIGFPE) return EXCEPTION_INT_DIVIDE_BY_ZERO;
  if (sig == SIGBUS && info && info->si_code == BUS_ADRALN) return EXCEPTION_DATATYPE_MISALIGNMENT;
  return EXCEPTION_ACCESS_VIOLATION;
}

// Hands a fault outside every guard to the handler that was there before ours.
void pass_on(int sig, siginfo_t* info, void* ucontext) {
  const struct sigaction& before = the_installation().previous[slot_of(sig)];
  if (before.sa_flags & SA_SIGINFO) {
    if (before.sa_sigaction) before.sa_sigaction(sig, info, ucontext);
    return;
  }
  if (before.sa_handler == SIG_IGN) return;
  if (before.sa_handler != SIG_DFL) {
    before.sa_handler(sig);
    return;
  }
  // The default action: restore it and let the signal take effect. A fault re-executes the instruction on
  // return; a signal that was sent is sent again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  if (!info || info->si_code <= 0) raise(sig);
}

void on_fault(int sig, siginfo_t* info, void* ucontext) {
  guard_frame* frame = t_innermost;
  if (!frame) {
    if (g_routed.load()) {
      plx::platform::detail::on_unguarded_fault(sig, info, ucontext);
    } else {
      pass_on(sig, info, ucontext);
    }
    return;
  }
  frame->code = exception_code_of(sig, info);
  siglongjmp(frame->resume, 1);
}

void enter_guard() {
  auto& inst = the_installation();
  std::lock_guard<std::mutex> g(inst.lock);
  if (inst.active_guards++ > 0) return;
  struct sigaction ours {};
  ours.sa_sigaction = on_fault;
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&ours.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(k_signals[i], &ours, &inst.previous[i]);
}

void leave_guard() {
  auto& inst = the_installation();
  std::lock_guard<std::mutex> g(inst.lock);
  if (--inst.active_guards > 0 || g_routed.load()) return;
  for (int i = 0; i < 3; ++i) sigaction(k_signals[i], &inst.previous[i], nullptr);
}

// Pops the guard however the body ends: returning, faulting or throwing.
struct guard_scope {
  guard_frame& frame;
  explicit guard_scope(guard_frame& f) : frame(f) {
    frame.outer = t_innermost;
    enter_guard();
    t_innermost = &frame;
  }
  ~guard_scope() {
    t_innermost = frame.outer;
    leave_guard();
  }
};

}  // namespace

namespace plx::platform::detail {

void route_unguarded_faults() {
  auto& inst = the_installation();
  std::lock_guard<std::mutex> g(inst.lock);
  if (g_routed.exchange(true)) return;
  struct sigaction ours {};
  ours.sa_sigaction = on_fault;
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&ours.sa_mask);
  // While a guard is active its handlers are already ours; what they saved stays for nobody to restore.
  if (inst.active_guards == 0) {
    for (int i = 0; i < 3; ++i) sigaction(k_signals[i], &ours, &inst.previous[i]);
  }
  sigaction(SIGFPE, &ours, nullptr);
}

}  // namespace plx::platform::detail

namespace plx::platform {

DWORD guard_faults(void (*body)(void* context), void* context) {
  guard_frame frame;
  frame.code = 0;
  guard_scope scope(frame);
  if (sigsetjmp(frame.resume, 1) == 0) body(context);
  return frame.code;
}

}  // namespace plx::platform
