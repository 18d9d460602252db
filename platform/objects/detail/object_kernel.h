// Proxies of kernel objects (events, mutexes, semaphores, threads) in this process's handle table. A named
// object lives in the kernel region, and its proxy holds one reference of this process to the shared entry,
// dropped when the last handle to the proxy closes. An unnamed object lives in its one proxy (handles and
// duplicates share the proxy) until a child process inherits a handle to it: it then moves into the region
// (share_with_children), so that both processes name one entry. The wait functions drive proxies through
// detail::waitable; begin_wait/end_wait bracket one wait of the calling thread (events use them to see
// pulses that happened while the thread waited).
//
// Thread safety: construction and destruction take the kernel lock themselves; the waitable members,
// entry() and share_with_children() are called with it held. place() may be read without the lock, by the
// calls that change or read one word of the state atomically (an event's set, reset and signalled state):
// it is null while share_with_children() moves the state, and such a call that finds the place changed after
// its change makes it again under the lock. The state a proxy began with stays allocated as long as the proxy,
// so that such a late change never writes freed memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/objects/detail/kernel_region.h"
#include "platform/objects/detail/object_table.h"
#include "platform/objects/detail/waitable.h"

namespace plx::platform::detail {

// Where a proxy's state lives: a region entry (index, generation) or, for `local`, the proxy itself.
struct object_place {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  bool local = false;
};

class kernel_object : public waitable, public std::enable_shared_from_this<kernel_object> {
 public:
  // A region entry: takes over one reference of this process, already added to it. A local place: an
  // unnamed object of this process, state zeroed for the kind to fill.
  kernel_object(std::shared_ptr<kernel_mapping> mapping, object_place place);
  ~kernel_object() override;
  kernel_object(const kernel_object&) = delete;
  kernel_object& operator=(const kernel_object&) = delete;
  kernel_object* as_kernel_object() override { return this; }

  const std::shared_ptr<kernel_mapping>& mapping() const override { return mapping_; }
  // The region place; index and generation are meaningful once local() is false (lock held, or no other
  // thread could have moved it).
  std::uint32_t index() const { return index_; }
  std::uint32_t generation() const { return generation_; }
  bool local() const { return !shared_; }
  // The state; the proxy's reference (or the proxy itself) keeps it alive.
  shared_object& entry(kernel_region& r) const { return shared_ ? r.objects[index_] : *local_; }
  // The state as it is placed now, for lock-free atomic reads and changes of single words; null while it moves.
  shared_object* place() const { return place_.load(std::memory_order_seq_cst); }
  wait_list waiters(kernel_region& r) override {
    return {&entry(r).wait_head, shared_ ? index_ + 1 : 0u};
  }
  // Moves an unnamed object into the region, for a child process to inherit; true when it is there (now or
  // already), false when the region is full.
  bool share_with_children(kernel_region& r);

  virtual void begin_wait(kernel_region&) {}
  virtual void end_wait(kernel_region&) {}

 private:
  std::shared_ptr<kernel_mapping> mapping_;
  std::unique_ptr<shared_object> local_;
  std::uint32_t index_;
  std::uint32_t generation_;
  bool shared_;
  std::atomic<shared_object*> place_;
};

// Makes the proxy of an entry this process just took a reference to, or of a new local object.
using proxy_factory = std::function<std::shared_ptr<kernel_object>(std::shared_ptr<kernel_mapping>, object_place)>;

struct create_request {
  object_type type = object_type::free;
  LPCWSTR name = nullptr;
  std::string key;  // a name already qualified (native names): `name` is then not read
  bool open_only = false;  // Open*: a missing name fails with ERROR_FILE_NOT_FOUND
  ACCESS_MASK access = 0;
  bool inherit = false;
  // Fills a new entry (lock held); not called when the name already existed.
  std::function<void(shared_object&)> init;
  // Told of the proxy of a new object once its handle is in the table (without the lock).
  std::function<void(const std::shared_ptr<kernel_object>&)> made;
};

// Create* and Open* of every kind: finds or makes the entry, adds a reference and inserts a handle. Sets the
// last error to 0 or ERROR_ALREADY_EXISTS on success (creation only), or to the failure's code.
HANDLE create_or_open_object(const create_request& request, const proxy_factory& make);

// OpenMutexW by a qualified key (qualify_native_object_name); ERROR_INVALID_HANDLE when the key names another
// kind of object.
HANDLE open_mutex_key(const std::string& key, ACCESS_MASK access, bool inherit);

// ReleaseMutex, also telling the mutex's count before (0 when it was owned once, -n + 1 when n times).
// ERROR_SUCCESS, ERROR_NOT_OWNER, or the handle's lookup error.
DWORD release_mutex(HANDLE mutex, LONG* previous_count);

// The proxy behind a handle if it is a kernel object of `type`; nullptr (last error 6) otherwise.
std::shared_ptr<kernel_object> lookup_kernel_object(HANDLE handle, object_kind kind);

// Sets an event through the object a handle named, for completions that outlive the caller's handle (an
// asynchronous registry notification keeps the object, not the handle value). False for anything but an event.
bool signal_event_object(const std::shared_ptr<object>& event);

// For handing a handle's object to another process of the machine (inheritance): the entry's identity
// (after moving an unnamed object into the region; false for other objects or a full region), and a new
// proxy of it in this process given that identity, taking over the reference the parent added for this
// process (nullptr when the entry or that reference is gone).
bool kernel_object_identity(object& obj, std::uint32_t& index, std::uint32_t& generation);
std::shared_ptr<object> adopt_kernel_object(object_kind kind, std::uint32_t index, std::uint32_t generation,
                                            ACCESS_MASK access);
// Registered by each kind's file so that adopt_kernel_object can make its proxies.
void register_proxy_factory(object_kind kind, proxy_factory make);

}  // namespace plx::platform::detail
