#include "platform/objects/detail/object_kernel.h"

#include <map>
#include <mutex>

#include "platform/objects/detail/object_names.h"
#include "platform/objects/detail/object_table.h"
#include "platform/objects/detail/wait_lists.h"
#include "platform/base/errors.h"

namespace plx::platform::detail {

namespace {

struct factories {
  std::mutex lock;
  std::map<object_kind, proxy_factory> by_kind;
};

factories& the_factories() {
  static auto* f = new factories;
  return *f;
}

object_type type_of(object_kind kind) {
  switch (kind) {
    case object_kind::event:
      return object_type::event;
    case object_kind::mutex:
      return object_type::mutex;
    case object_kind::semaphore:
      return object_type::semaphore;
    case object_kind::thread:
      return object_type::thread;
    default:
      return object_type::free;
  }
}

}  // namespace

kernel_object::kernel_object(std::shared_ptr<kernel_mapping> mapping, object_place place)
    : mapping_(std::move(mapping)),
      local_(place.local ? std::make_unique<shared_object>() : nullptr),
      index_(place.index),
      generation_(place.generation),
      shared_(!place.local),
      place_(place.local ? local_.get() : &mapping_->region().objects[place.index]) {}

kernel_object::~kernel_object() {
  if (!shared_) return;  // nobody else can reach it, and nobody waits on it any more
  kernel_lock lock(*mapping_);
  if (object_at(lock.region(), index_, generation_)) drop_self_reference(lock.region(), index_);
}

bool kernel_object::share_with_children(kernel_region& r) {
  if (shared_) return true;
  std::uint32_t index = 0;
  shared_object* o = allocate_object(r, local_->type, std::string(), index);
  if (!o) return false;
  if (!reference_object(r, index, true)) return false;
  // The state moves as it is, with the threads of this process now waiting on it. Lock-free changes that
  // read the old place before this store see the move when they look again, and make their change anew.
  place_.store(nullptr, std::memory_order_seq_cst);
  const shared_object slot = *o;
  *o = *local_;
  o->signaled = std::atomic_ref<std::uint32_t>(local_->signaled).load(std::memory_order_seq_cst);
  o->generation = slot.generation;
  o->refs = slot.refs;
  o->first_ref = slot.first_ref;
  o->next = 0;
  o->wait_head = slot.wait_head;
  move_wait_list(r, local_->wait_head, o->wait_head, index + 1);
  index_ = index;
  generation_ = slot.generation;
  shared_ = true;
  place_.store(o, std::memory_order_seq_cst);
  return true;
}

HANDLE create_or_open_object(const create_request& request, const proxy_factory& make) {
  std::string key = request.key;
  if (key.empty()) {
    if (const DWORD error = qualify_object_name(request.name, key); error != ERROR_SUCCESS) {
      SetLastError(error);
      return nullptr;
    }
  }
  if (request.open_only && key.empty()) {
    SetLastError(request.name ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<kernel_mapping> mapping = kernel();
  std::shared_ptr<kernel_object> proxy;
  bool existed = false;
  if (key.empty()) {
    // No other process can reach it: it lives in this process, and only the handle table bounds how many.
    proxy = make(mapping, object_place{0, 0, true});
    kernel_lock lock(*mapping);
    shared_object& o = proxy->entry(lock.region());
    o.type = request.type;
    if (request.init) request.init(o);
  } else {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    {
      kernel_lock lock(*mapping);
      kernel_region& r = lock.region();
      shared_object* o = find_named_object(r, key, index);
      if (o) {
        if (o->type != request.type) {
          SetLastError(ERROR_INVALID_HANDLE);
          return nullptr;
        }
        existed = true;
      } else if (request.open_only) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
      } else {
        o = allocate_object(r, request.type, key, index);
        if (!o) {
          SetLastError(ERROR_NO_SYSTEM_RESOURCES);
          return nullptr;
        }
        if (request.init) request.init(*o);
      }
      if (!reference_object(r, index, !existed)) {
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
      }
      generation = o->generation;
    }
    proxy = make(mapping, object_place{index, generation, false});
  }
  proxy->access = request.access;
  HANDLE handle = insert_handle(proxy, request.inherit);
  if (!handle) return nullptr;
  if (request.made && !existed) request.made(proxy);
  SetLastError(existed && !request.open_only ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

std::shared_ptr<kernel_object> lookup_kernel_object(HANDLE handle, object_kind kind) {
  std::shared_ptr<object> obj = lookup_handle(handle);
  if (!obj) return nullptr;
  if (obj->kind() != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  waitable* w = obj->as_waitable();
  kernel_object* proxy = w ? w->as_kernel_object() : nullptr;
  if (!proxy) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::shared_ptr<kernel_object>(std::move(obj), proxy);  // the handle's reference, not another
}

bool kernel_object_identity(object& obj, std::uint32_t& index, std::uint32_t& generation) {
  auto* proxy = dynamic_cast<kernel_object*>(&obj);
  // An object of this process's earlier boot or machine: no process of the current one can name it.
  if (!proxy || proxy->mapping() != kernel()) return false;
  kernel_lock lock(*proxy->mapping());
  if (!proxy->share_with_children(lock.region())) return false;
  index = proxy->index();
  generation = proxy->generation();
  return true;
}

void register_proxy_factory(object_kind kind, proxy_factory make) {
  factories& f = the_factories();
  std::lock_guard<std::mutex> g(f.lock);
  f.by_kind[kind] = std::move(make);
}

std::shared_ptr<object> adopt_kernel_object(object_kind kind, std::uint32_t index, std::uint32_t generation,
                                            ACCESS_MASK access) {
  proxy_factory make;
  {
    factories& f = the_factories();
    std::lock_guard<std::mutex> g(f.lock);
    auto it = f.by_kind.find(kind);
    if (it == f.by_kind.end()) return nullptr;
    make = it->second;
  }
  std::shared_ptr<kernel_mapping> mapping = kernel();
  {
    kernel_lock lock(*mapping);
    shared_object* o = object_at(lock.region(), index, generation);
    if (!o || o->type != type_of(kind) || !holds_self_reference(lock.region(), index)) return nullptr;
  }
  std::shared_ptr<kernel_object> proxy = make(mapping, object_place{index, generation, false});
  proxy->access = access;
  return proxy;
}

}  // namespace plx::platform::detail
