// The machine's shared kernel state: one memory-mapped file (<root>/kernel.shm) that every process of the
// machine maps. It holds the process table, the named and unnamed kernel objects with their per-process
// references, the desktops' security and input state, the table of open files used for share-mode checks,
// and the slots of the threads that wait. Unnamed objects that no other process reaches live in their
// process instead (same layout, see object_kernel.h). One robust process-shared mutex guards it all.
//
// Waking: every waiting thread holds a waiter slot with its own futex word and links one wait block per
// object into that object's wait list (wait_lists.h); a change to an object wakes only the threads on its
// list.
//
// A process that dies while holding the lock leaves it recoverable (robust mutex). Entries that belong to
// dead processes are swept by whoever finds them.
//
// Thread safety: take kernel_lock around every access to the tables; wait_for_change() without the lock.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <string>

namespace plx::platform::detail {

constexpr std::uint32_t k_kernel_magic = 0x4B524E4C;  // "KRNL"
constexpr std::uint32_t k_kernel_version = 7;
constexpr std::size_t k_max_processes = 1024;
// Named objects and threads of the whole machine. The region file is sparse: pages are touched as slots are
// first used, in order.
constexpr std::size_t k_max_objects = 1u << 17;
constexpr std::size_t k_name_buckets = 1u << 16;
constexpr std::size_t k_max_object_refs = 1u << 18;
constexpr std::size_t k_max_waiters = 4096;
constexpr std::size_t k_waiter_blocks = 64;  // MAXIMUM_WAIT_OBJECTS
constexpr std::size_t k_max_open_files = 16384;  // a power of two: an open's id carries its slot
constexpr std::size_t k_open_file_buckets = 4096;
constexpr std::size_t k_max_name_bytes = 784;   // a 260-character name in UTF-8, with room to spare
constexpr std::size_t k_max_image_bytes = 1040;
constexpr std::size_t k_max_desktops = 128;
constexpr std::size_t k_max_desktop_security_bytes = 1024;

enum class process_state : std::uint32_t { free = 0, running = 1, exited = 2 };

struct shared_process {
  std::int32_t pid;
  std::int32_t parent_pid;
  std::uint64_t start_ticks;      // /proc start time, to tell a reused pid apart
  std::uint64_t create_filetime;  // machine clock
  std::uint64_t exit_filetime;
  process_state state;
  std::uint32_t exit_code;
  std::uint32_t exit_code_known;  // the exit code was recorded by the process or its terminator
  std::uint32_t session_id;
  char image[k_max_image_bytes];  // Windows path of the image, UTF-8
  // The token its creator gave it: 0 for the profile's, else the token kind + 1, with the user's SID text.
  std::uint32_t token_kind;
  std::uint32_t token_flags;  // 1: UI access, 2: the linked token is gone
  char token_user[96];
  std::uint32_t wait_head;  // waits on this process's handles; kept when the slot is reused
  std::uint32_t shutdown_level;  // SetProcessShutdownParameters; 0x280 at the start
  std::uint32_t shutdown_flags;
  std::uint32_t reserved;
  std::int32_t debugger_pid;  // DebugActiveProcess: the process debugging this one; 0 = none
  std::uint32_t unused;
};

constexpr std::uint32_t k_default_shutdown_level = 0x280;

enum class object_type : std::uint32_t {
  free = 0,
  event = 1,
  mutex = 2,
  semaphore = 3,
  thread = 4,
  mapping = 5,
  desktop = 6,
};

struct shared_object {
  object_type type;
  std::uint32_t generation;
  std::uint32_t manual_reset;
  std::uint32_t signaled;
  std::int32_t owner_pid;  // mutex owner; 0 when free
  std::int32_t owner_tid;
  std::uint64_t owner_start;
  std::uint32_t recursion;
  std::uint32_t abandoned;  // set when the owner ended without releasing; reported once to the next owner
  std::int32_t count;       // semaphore count
  std::int32_t max_count;
  std::uint32_t refs;       // sum of the reference counts of all processes
  std::uint32_t wait_head;  // first wait block of the threads waiting on it (wait_lists.h); 0 = none
  std::uint32_t next;       // index + 1 of the next object of its name bucket, or of the free list
  std::uint32_t first_ref;  // index + 1 of its first reference entry
};

struct shared_object_ref {
  std::uint32_t object;  // index + 1; 0 = free
  std::int32_t pid;
  std::uint64_t start_ticks;
  std::uint32_t count;
  std::uint32_t next;  // index + 1 of the object's next reference, or of the free list
};

// One object a waiting thread waits on, linked into that object's wait list. Blocks are numbered
// waiter * k_waiter_blocks + i + 1. `list` says whose list holds it: 0 an object of the waiter's own process,
// else an objects[] index + 1, or k_process_list | processes[] index.
struct shared_wait_block {
  std::uint32_t next;
  std::uint32_t prev;
  std::uint32_t list;
  std::uint32_t reserved;
};
constexpr std::uint32_t k_process_list = 0x80000000u;

struct shared_waiter {
  alignas(4) std::uint32_t word;  // futex word, bumped on every wake
  std::uint32_t sleeping;         // set while the thread may be asleep on word: a wake then makes the call
  std::uint32_t next;             // free chain (index + 1) while `used` is 0
  std::uint32_t used;
  std::int32_t pid;
  std::int32_t tid;
  std::uint64_t start_ticks;
  std::uint32_t blocks_used;
  std::uint32_t reserved;
  shared_wait_block blocks[k_waiter_blocks];
};

struct shared_open_file {
  std::uint64_t id;  // 0 = free
  std::uint64_t dev;
  std::uint64_t ino;
  std::int32_t pid;
  std::uint32_t access;  // FILE_READ_DATA / FILE_WRITE_DATA / FILE_APPEND_DATA / DELETE ... as granted
  std::uint64_t start_ticks;
  std::uint32_t share;  // FILE_SHARE_* flags
  std::uint32_t reserved;
  std::uint32_t next;  // index + 1 of the next open of its file's bucket, or of the free list
  std::uint32_t unused;
};

// What a desktop object (an objects[] entry of type desktop) has beyond its name and references. A slot whose
// object is gone or was reused (index + 1 and generation no longer match a live desktop) is free.
struct shared_desktop {
  std::uint32_t object;  // index + 1 of the desktop's objects[] entry; 0 = never used
  std::uint32_t generation;
  std::uint32_t session;
  std::uint32_t input;  // 1: the session's input desktop
  std::uint64_t id;     // 0 for a session's "Default", else unique on the machine
  std::uint32_t security_bytes;
  std::uint32_t reserved;
  unsigned char security[k_max_desktop_security_bytes];  // self-relative security descriptor
};

struct kernel_region {
  std::uint32_t magic;
  std::uint32_t version;
  pthread_mutex_t lock;
  alignas(4) std::uint32_t registry_seq;  // futex word: the registry changed
  std::uint64_t next_id;
  // Slots below the high-water marks were used once; freed ones are chained from the free heads (index + 1).
  std::uint32_t objects_used;
  std::uint32_t free_object;
  std::uint32_t refs_used;
  std::uint32_t free_ref;
  std::uint32_t waiters_used;
  std::uint32_t free_waiter;
  std::uint32_t open_files_used;
  std::uint32_t free_open_file;
  shared_process processes[k_max_processes];
  shared_open_file open_files[k_max_open_files];
  // index + 1 of the first open of the files whose key hashes there; a share check walks one bucket
  std::uint32_t open_file_buckets[k_open_file_buckets];
  shared_desktop desktops[k_max_desktops];
  shared_waiter waiters[k_max_waiters];
  std::uint32_t name_buckets[k_name_buckets];  // index + 1 of the first object whose name hashes there
  shared_object objects[k_max_objects];
  shared_object_ref refs[k_max_object_refs];
  // namespace-qualified names ("Global\x" or "Local\<session>\x") of objects[]; empty if unnamed
  char names[k_max_objects][k_max_name_bytes];
};

// A slot of a region table (index + 1): from its free chain (through the entries' `next`), else past its
// high-water mark; 0 when the table is full. Lock held.
template <typename Entry, std::size_t N>
std::uint32_t take_slot(Entry (&table)[N], std::uint32_t& free_head, std::uint32_t& used) {
  if (free_head) {
    const std::uint32_t slot = free_head;
    free_head = table[slot - 1].next;
    return slot;
  }
  return used < N ? ++used : 0;
}

// One mapping of a machine's region. Objects keep the mapping they were made in alive, so that a proxy
// released after the process switched machines releases into its own machine.
class kernel_mapping {
 public:
  explicit kernel_mapping(const std::string& file);
  ~kernel_mapping();
  kernel_mapping(const kernel_mapping&) = delete;
  kernel_mapping& operator=(const kernel_mapping&) = delete;
  kernel_region& region() { return *region_; }
  bool valid() const { return region_ != nullptr; }

 private:
  kernel_region* region_ = nullptr;
  std::size_t size_ = 0;
};

// The mapping of the current machine; created on first use, when the process also enters its process table.
std::shared_ptr<kernel_mapping> kernel();

class kernel_lock {
 public:
  explicit kernel_lock(kernel_mapping& m);
  explicit kernel_lock(const std::shared_ptr<kernel_mapping>& m) : kernel_lock(*m) {}
  ~kernel_lock();
  kernel_lock(const kernel_lock&) = delete;
  kernel_lock& operator=(const kernel_lock&) = delete;
  kernel_region& region() { return region_; }

 private:
  kernel_region& region_;
};

// Bump a futex word and wake every waiter (call with the lock held, or without: the increment is atomic).
// For the registry's and the services' words; kernel objects wake through their wait lists.
void notify_change(std::uint32_t& word);
// Sleep until `word` differs from `seen` or the real-time timeout passes (negative: no timeout).
void wait_for_change(std::uint32_t& word, std::uint32_t seen, std::int64_t real_timeout_ns);
std::uint32_t load_word(const std::uint32_t& word);

// This process and thread, as the machine names them. The thread's id is read several times per task run:
// kept in the initial-exec model (every program loads this library at its start, so it has its place in the
// static TLS block), it is read straight from the thread pointer; the first read asks the kernel.
std::int32_t self_pid();
extern constinit thread_local std::int32_t t_self_tid [[gnu::tls_model("initial-exec")]];
std::int32_t first_self_tid();
inline std::int32_t self_tid() {
  const std::int32_t tid = t_self_tid;
  return tid != 0 ? tid : first_self_tid();
}
// Thread ids share one space with process ids, and no thread has its process's id: a host thread keeps its
// id, but a main thread (whose host id is its process's) is moved past the host's largest id (pid_max), which
// keeps ids as short as the host's own, as the log lines' columns expect.
std::int32_t host_id_limit();
inline std::int32_t machine_thread_id(std::int32_t pid, std::int32_t host_tid) {
  return host_tid == pid ? host_tid + host_id_limit() : host_tid;
}
inline std::int32_t host_thread_id(std::int32_t machine_tid) {
  return machine_tid >= host_id_limit() ? machine_tid - host_id_limit() : machine_tid;
}
std::uint64_t self_start_ticks();
// The /proc start time of a running process; 0 when it does not exist or is a zombie.
std::uint64_t process_start_ticks(std::int32_t pid);
bool process_alive(std::int32_t pid, std::uint64_t start_ticks);

// Process table helpers (lock held). find_process returns the live or exited entry of pid, newest first.
shared_process* find_process(kernel_region& r, std::int32_t pid);
shared_process* self_process(kernel_region& r);
// Enters a running process (lock held): reuses a free slot, else the longest-exited one. Returns the entry
// (the existing one when pid and start time are already listed), or nullptr when the table is full.
shared_process* add_process_entry(kernel_region& r, std::int32_t pid, std::uint64_t start_ticks,
                                  std::int32_t parent_pid, const std::string& image_utf8,
                                  std::uint64_t create_filetime, std::uint32_t session_id);
// Marks entries of processes that died without saying so as exited (exit code unknown).
void sweep_dead_processes(kernel_region& r);

// Sets the Windows image path recorded for this process.
void set_self_image(const std::string& image_utf8);

}  // namespace plx::platform::detail
