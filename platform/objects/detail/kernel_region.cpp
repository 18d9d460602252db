#include "platform/objects/detail/kernel_region.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/objects/detail/object_names.h"
#include "platform/objects/detail/object_table.h"
#include "platform/objects/detail/shared_region.h"
#include "platform/objects/detail/wait_lists.h"
#include "platform/machine/machine.h"

namespace plx::platform::detail {

namespace {

std::mutex g_lock;
std::shared_ptr<kernel_mapping> g_current;

void copy_name(char* dst, std::size_t cap, const std::string& src) {
  const std::size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

void register_self(kernel_region& r) {
  const char* parent = std::getenv("DORAD_PARENT_PID");
  const char* image = std::getenv("DORAD_IMAGE_PATH");
  add_process_entry(r, self_pid(), self_start_ticks(),
                    parent ? std::atoi(parent) : static_cast<std::int32_t>(::getppid()), image ? image : "",
                    current_machine().now_filetime(), current_machine().profile().session_id);
}

const bool k_registered = [] {
  register_detach_hook([] {
    std::lock_guard<std::mutex> g(g_lock);
    g_current.reset();
  });
  return true;
}();

}  // namespace

kernel_mapping::kernel_mapping(const std::string& file) {
  const auto ready = [](const void* p) {
    const auto* r = static_cast<const kernel_region*>(p);
    return r->magic == k_kernel_magic && r->version == k_kernel_version;
  };
  const auto init = [](void* p) {
    auto* r = static_cast<kernel_region*>(p);
    init_robust_mutex(r->lock);
    r->next_id = 1;
    r->version = k_kernel_version;
    std::atomic_thread_fence(std::memory_order_release);
    r->magic = k_kernel_magic;
  };
  region_ = static_cast<kernel_region*>(map_shared_region(file, sizeof(kernel_region), ready, init));
  size_ = region_ ? sizeof(kernel_region) : 0;
}

kernel_mapping::~kernel_mapping() { unmap_shared_region(region_, size_); }

std::shared_ptr<kernel_mapping> kernel() {
  (void)k_registered;
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_current) {
    auto m = std::make_shared<kernel_mapping>((current_machine().root() / "kernel.shm").string());
    if (!m->valid()) {
      std::fprintf(stderr, "platform: cannot map the machine's kernel region\n");
      std::abort();
    }
    {
      kernel_lock lock(*m);
      register_self(lock.region());
      // Objects the system makes at its start: the first process of a boot finds them missing.
      const machine_profile& p = current_machine().profile();
      if (p.major_version > 6 || (p.major_version == 6 && p.minor_version >= 2)) {
        make_permanent_mutex(lock.region(), k_pending_rename_mutant);
      }
    }
    g_current = std::move(m);
  }
  return g_current;
}

kernel_lock::kernel_lock(kernel_mapping& m) : region_(m.region()) { lock_robust_mutex(region_.lock); }

kernel_lock::~kernel_lock() {
  pthread_mutex_unlock(&region_.lock);
  make_pending_wakes();
}

std::uint32_t load_word(const std::uint32_t& word) {
  return std::atomic_ref<const std::uint32_t>(word).load(std::memory_order_acquire);
}

void notify_change(std::uint32_t& word) {
  std::atomic_ref<std::uint32_t>(word).fetch_add(1, std::memory_order_acq_rel);
  ::syscall(SYS_futex, &word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void wait_for_change(std::uint32_t& word, std::uint32_t seen, std::int64_t real_timeout_ns) {
  timespec ts{};
  timespec* tsp = nullptr;
  if (real_timeout_ns >= 0) {
    ts.tv_sec = static_cast<time_t>(real_timeout_ns / 1000000000LL);
    ts.tv_nsec = static_cast<long>(real_timeout_ns % 1000000000LL);
    tsp = &ts;
  }
  ::syscall(SYS_futex, &word, FUTEX_WAIT, seen, tsp, nullptr, 0);
}

namespace {

// The process id, asked of the kernel once (every wait and object call needs it; the C library no longer
// remembers it). A forked child forgets it.
std::atomic<std::int32_t> g_pid{0};

void forget_pid_in_child() noexcept { g_pid.store(0, std::memory_order_relaxed); }

}  // namespace

std::int32_t self_pid() {
  std::int32_t pid = g_pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    static const int registered = ::pthread_atfork(nullptr, nullptr, forget_pid_in_child);
    (void)registered;
    pid = static_cast<std::int32_t>(::getpid());
    g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

std::int32_t host_id_limit() {
  // The kernel hands out ids below pid_max; 4194304 is its largest possible value.
  static const std::int32_t limit = [] {
    long value = 0;
    if (std::FILE* f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
      if (std::fscanf(f, "%ld", &value) != 1) value = 0;
      std::fclose(f);
    }
    return static_cast<std::int32_t>(value > 0 && value <= 4194304 ? value : 4194304);
  }();
  return limit;
}

// Only the forking thread survives a fork, and it is a new thread there: the child forgets the id.
constinit thread_local std::int32_t t_self_tid [[gnu::tls_model("initial-exec")]] = 0;

namespace {

void forget_tid_in_child() noexcept { t_self_tid = 0; }

}  // namespace

std::int32_t first_self_tid() {
  static const int registered = ::pthread_atfork(nullptr, nullptr, forget_tid_in_child);
  (void)registered;
  t_self_tid = machine_thread_id(self_pid(), static_cast<std::int32_t>(::gettid()));
  return t_self_tid;
}

std::uint64_t self_start_ticks() {
  static std::atomic<std::int32_t> cached_pid{0};
  static std::atomic<std::uint64_t> cached{0};
  const std::int32_t pid = self_pid();
  if (cached_pid.load() != pid) {  // a forked child has a start time of its own
    cached.store(process_start_ticks(pid));
    cached_pid.store(pid);
  }
  return cached.load();
}

namespace {

// Whether a thread of `pid` other than its first one is still listed.
bool other_thread_running(std::int32_t pid) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/task", pid);
  DIR* tasks = ::opendir(path);
  if (!tasks) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(tasks)) {
    const long tid = std::strtol(entry->d_name, nullptr, 10);
    if (tid > 0 && tid != pid) {
      found = true;
      break;
    }
  }
  ::closedir(tasks);
  return found;
}

}  // namespace

std::uint64_t process_start_ticks(std::int32_t pid) {
  if (pid <= 0) return 0;
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof(buf) - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  const char* p = std::strrchr(buf, ')');
  if (!p) return 0;
  p += 2;  // state
  if (*p == 'X' || *p == 'x') return 0;
  // The state is the first thread's: it is a zombie as soon as that thread is done, while the others may still
  // run the exit and hold the program's image. The process ends with its last thread, as on Windows.
  if (*p == 'Z' && !other_thread_running(pid)) return 0;
  // Field 22 (starttime) is the 20th field after the state.
  for (int field = 0; field < 19 && p; ++field) {
    p = std::strchr(p, ' ');
    if (p) ++p;
  }
  return p ? std::strtoull(p, nullptr, 10) : 0;
}

bool process_alive(std::int32_t pid, std::uint64_t start_ticks) {
  const std::uint64_t now = process_start_ticks(pid);
  return now != 0 && now == start_ticks;
}

shared_process* find_process(kernel_region& r, std::int32_t pid) {
  shared_process* best = nullptr;
  for (auto& p : r.processes) {
    if (p.state == process_state::free || p.pid != pid) continue;
    if (!best || p.create_filetime > best->create_filetime) best = &p;
  }
  return best;
}

shared_process* self_process(kernel_region& r) {
  const std::int32_t pid = self_pid();
  const std::uint64_t start = self_start_ticks();
  for (auto& p : r.processes) {
    if (p.state != process_state::free && p.pid == pid && p.start_ticks == start) return &p;
  }
  return nullptr;
}

shared_process* add_process_entry(kernel_region& r, std::int32_t pid, std::uint64_t start_ticks,
                                  std::int32_t parent_pid, const std::string& image_utf8,
                                  std::uint64_t create_filetime, std::uint32_t session_id) {
  shared_process* slot = nullptr;
  for (int attempt = 0; attempt < 2 && !slot; ++attempt) {
    shared_process* oldest_exited = nullptr;
    for (auto& p : r.processes) {
      if (p.state == process_state::free) {
        if (!slot) slot = &p;
      } else if (p.pid == pid && p.start_ticks == start_ticks) {
        return &p;
      } else if (p.state == process_state::exited &&
                 (!oldest_exited || p.exit_filetime < oldest_exited->exit_filetime)) {
        oldest_exited = &p;
      }
    }
    if (!slot) slot = oldest_exited;
    // Full of running entries: those of processes killed without a word can make room.
    if (!slot) sweep_dead_processes(r);
  }
  if (!slot) return nullptr;
  const std::uint32_t waits = slot->wait_head;  // waiters of the old process still unlink from this list
  std::memset(static_cast<void*>(slot), 0, sizeof(*slot));
  slot->wait_head = waits;
  slot->pid = pid;
  slot->start_ticks = start_ticks;
  slot->parent_pid = parent_pid;
  slot->create_filetime = create_filetime;
  slot->session_id = session_id;
  slot->shutdown_level = k_default_shutdown_level;
  copy_name(slot->image, sizeof(slot->image), image_utf8);
  slot->state = process_state::running;
  return slot;
}

void sweep_dead_processes(kernel_region& r) {
  for (auto& p : r.processes) {
    if (p.state == process_state::running && !process_alive(p.pid, p.start_ticks)) {
      p.state = process_state::exited;
      p.exit_filetime = current_machine().now_filetime();
      wake_waiters(r, p.wait_head);
    }
  }
}

void set_self_image(const std::string& image_utf8) {
  auto m = kernel();
  kernel_lock lock(*m);
  if (shared_process* p = self_process(lock.region())) copy_name(p->image, sizeof(p->image), image_utf8);
}

}  // namespace plx::platform::detail
