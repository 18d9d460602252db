// Proxies of the kernel region's objects (events, mutexes, semaphores, threads) in this process's handle
// table. A proxy holds one reference of this process to its shared entry, dropped when the last handle to the
// proxy closes. The wait functions drive proxies through detail::waitable; begin_wait/end_wait bracket one
// wait of the calling thread (events use them to see pulses that happened while the thread waited).
//
// Thread safety: construction and destruction take the kernel lock themselves; the waitable members and
// entry() are called with it held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/detail/kernel_region.h"
#include "platform/detail/object_table.h"
#include "platform/detail/waitable.h"

namespace plx::platform::detail {

class kernel_object : public waitable {
 public:
  // Takes over one reference of this process, already added to the entry.
  kernel_object(std::shared_ptr<kernel_mapping> mapping, std::uint32_t index, std::uint32_t generation);
  ~kernel_object() override;
  kernel_object(const kernel_object&) = delete;
  kernel_object& operator=(const kernel_object&) = delete;

  const std::shared_ptr<kernel_mapping>& mapping() const override { return mapping_; }
  std::uint32_t index() const { return index_; }
  std::uint32_t generation() const { return generation_; }
  // The shared entry; the proxy's reference keeps it alive.
  shared_object& entry(kernel_region& r) const { return r.objects[index_]; }

  virtual void begin_wait(kernel_region&) {}
  virtual void end_wait(kernel_region&) {}

 private:
  std::shared_ptr<kernel_mapping> mapping_;
  std::uint32_t index_;
  std::uint32_t generation_;
};

// Makes the proxy of an entry this process just took a reference to.
using proxy_factory =
    std::function<std::shared_ptr<kernel_object>(std::shared_ptr<kernel_mapping>, std::uint32_t, std::uint32_t)>;

struct create_request {
  object_type type = object_type::free;
  LPCWSTR name = nullptr;
  bool open_only = false;  // Open*: a missing name fails with ERROR_FILE_NOT_FOUND
  ACCESS_MASK access = 0;
  bool inherit = false;
  // Fills a new entry (lock held); not called when the name already existed.
  std::function<void(shared_object&)> init;
};

// Create* and Open* of every kind: finds or makes the entry, adds a reference and inserts a handle. Sets the
// last error to 0 or ERROR_ALREADY_EXISTS on success (creation only), or to the failure's code.
HANDLE create_or_open_object(const create_request& request, const proxy_factory& make);

// The proxy behind a handle if it is a kernel object of `type`; nullptr (last error 6) otherwise.
std::shared_ptr<kernel_object> lookup_kernel_object(HANDLE handle, object_kind kind);

// Sets an event through the object a handle named, for completions that outlive the caller's handle (an
// asynchronous registry notification keeps the object, not the handle value). False for anything but an event.
bool signal_event_object(const std::shared_ptr<object>& event);

// For handing a handle's object to another process of the machine (inheritance): the entry's identity, and
// a new proxy of it in this process given that identity (nullptr when the entry is gone).
bool kernel_object_identity(const object& obj, std::uint32_t& index, std::uint32_t& generation);
std::shared_ptr<object> adopt_kernel_object(object_kind kind, std::uint32_t index, std::uint32_t generation,
                                            ACCESS_MASK access);
// Registered by each kind's file so that adopt_kernel_object can make its proxies.
void register_proxy_factory(object_kind kind, proxy_factory make);

}  // namespace plx::platform::detail
