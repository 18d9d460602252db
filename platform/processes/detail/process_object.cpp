#include "platform/processes/detail/process_object.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <thread>

#include "platform/objects/detail/wait_lists.h"
#include "platform/base/errors.h"

namespace plx::platform::detail {

child_start::~child_start() {
  if (fd_ >= 0) ::close(fd_);
}

DWORD child_start::resume() {
  std::lock_guard<std::mutex> g(lock_);
  const DWORD previous = count_;
  if (count_ > 0 && --count_ == 0 && fd_ >= 0) {
    const char go = 1;
    ssize_t n;
    do {
      n = ::write(fd_, &go, 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd_);
    fd_ = -1;
  }
  return previous;
}

shared_process* find_entry(kernel_region& r, std::int32_t pid, std::uint64_t start_ticks) {
  for (auto& p : r.processes) {
    if (p.state != process_state::free && p.pid == pid && p.start_ticks == start_ticks) return &p;
  }
  return nullptr;
}

bool process_ended(kernel_region& r, const process_identity& id) {
  if (id.child && id.child->reaped.load()) return true;
  const shared_process* e = find_entry(r, id.pid, id.start_ticks);
  if (!e) return !id.child;
  // A process that recorded its exit is still running its exit handlers and holds its files and mutexes;
  // its handle is signalled once it is gone, as on Windows.
  if (id.child && !(e->state == process_state::exited && e->exit_code_known)) return false;
  return !process_alive(id.pid, id.start_ticks);
}

bool process_exiting(kernel_region& r, const process_identity& id) {
  const shared_process* e = find_entry(r, id.pid, id.start_ticks);
  // ExitProcess and TerminateProcess record the code first; the exit handlers may record the state.
  return e && (e->state == process_state::exited || e->exit_code_known) && !process_ended(r, id);
}

wait_list process_waiters(kernel_region& r, const process_identity& id) {
  shared_process* e = find_entry(r, id.pid, id.start_ticks);
  if (!e) return {};
  return {&e->wait_head, k_process_list | static_cast<std::uint32_t>(e - r.processes)};
}

DWORD process_exit_code(kernel_region& r, const process_identity& id) {
  if (!process_ended(r, id)) return k_still_active;
  const shared_process* e = find_entry(r, id.pid, id.start_ticks);
  if (e && e->exit_code_known) return e->exit_code;
  if (id.child && id.child->reaped.load()) return id.child->exit_code.load();
  return 0;
}

namespace {

struct children {
  std::mutex lock;
  std::multimap<std::int32_t, std::weak_ptr<child_record>> by_pid;
};

children& the_children() {
  static auto* c = new children;
  return *c;
}

}  // namespace

void remember_child(const std::shared_ptr<child_record>& child) {
  children& c = the_children();
  std::lock_guard<std::mutex> g(c.lock);
  for (auto it = c.by_pid.begin(); it != c.by_pid.end();) {
    it = it->second.expired() ? c.by_pid.erase(it) : std::next(it);
  }
  c.by_pid.emplace(child->pid, child);
}

std::shared_ptr<child_record> find_child(std::int32_t pid, std::uint64_t start_ticks) {
  children& c = the_children();
  std::lock_guard<std::mutex> g(c.lock);
  auto [first, last] = c.by_pid.equal_range(pid);
  for (auto it = first; it != last; ++it) {
    auto child = it->second.lock();
    if (child && child->start_ticks == start_ticks) return child;
  }
  return nullptr;
}

DWORD exit_code_from_status(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (!WIFSIGNALED(status)) return 1;
  switch (WTERMSIG(status)) {
    case SIGSEGV:
    case SIGBUS:
      return 0xC0000005;  // access violation
    case SIGILL:
      return 0xC000001D;  // illegal instruction
    case SIGFPE:
      return 0xC0000094;  // integer divide by zero
    case SIGABRT:
      return 3;  // what abort() leaves on Windows
    default:
      return 1;  // as TerminateProcess(h, 1), the usual way to kill
  }
}

void start_reaper(std::shared_ptr<child_record> child, std::shared_ptr<kernel_mapping> mapping,
                  std::shared_ptr<const machine> clock) {
  // The registry holds weak references; the reaper keeps the record alive until the child is collected.
  std::thread([child = std::move(child), mapping = std::move(mapping), clock = std::move(clock)] {
    int status = 0;
    rusage usage{};
    pid_t got;
    do {
      got = ::wait4(child->pid, &status, 0, &usage);
    } while (got < 0 && errno == EINTR);
    const DWORD code = got == child->pid ? exit_code_from_status(status) : 1;
    {
      std::lock_guard<std::mutex> g(child->lock);
      child->usage = usage;
    }
    {
      kernel_lock lock(*mapping);
      kernel_region& r = lock.region();
      if (shared_process* e = find_entry(r, child->pid, child->start_ticks)) {
        if (!e->exit_code_known) {
          e->exit_code = code;
          e->exit_code_known = 1;
        }
        if (e->state != process_state::exited) {
          e->state = process_state::exited;
          e->exit_filetime = clock->now_filetime();
        }
        child->exit_code.store(e->exit_code);
      } else {
        child->exit_code.store(code);
      }
      child->reaped.store(true);
      if (shared_process* e = find_entry(r, child->pid, child->start_ticks)) wake_waiters(r, e->wait_head);
    }
  }).detach();
}

}  // namespace plx::platform::detail
