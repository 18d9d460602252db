// The host's exit-callback store: the callbacks that modules of the process registered through the host's
// connector, run at the host's exit from the highest priority to the lowest while each callback's module is
// kept loaded. One store per process, owned by shared references; it exists once the host's static
// initialisation has run and adds its run to the host's DLL-detach list when it is created.
//
// Thread safety: registration, unregistration and the run may come from any thread; one lock guards the
// store's lists, callbacks run outside it on the thread that runs the host's exit.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "base/storage/host_exit_callbacks.h"
#include "platform/base/types.h"

namespace plx::storage {

using exit_callback = void (*)(void* data);

class callback_store {
 public:
  virtual ~callback_store() = default;

  // Adds an entry before the first one whose priority is lower or equal; returns its cookie (from 1 on).
  // std::length_error "list too long" when the list is full.
  virtual unsigned register_callback(exit_callback callback, void* data, HMODULE module, unsigned priority) = 0;
  // Removes the pending entries with the cookie; when there were none, the executed ones.
  virtual void unregister_callback(unsigned cookie) = 0;
  // Runs the pending entries from the front until none is left; entries added meanwhile run in their turn.
  virtual void run_all() = 0;

  // The process's store, created on first use; empty before the host's static initialisation has run.
  static std::shared_ptr<callback_store> instance();
};

// What a registration hands to the module: unregisters its entry when deleted, unless the store is gone.
class callback_cookie_holder final : public callback_cookie_holder_ifc {
 public:
  callback_cookie_holder(unsigned cookie, std::weak_ptr<callback_store> store)
      : cookie_(cookie), store_(std::move(store)) {}
  ~callback_cookie_holder() override;
  void release() override { delete this; }
  unsigned cookie() const override { return cookie_; }

 private:
  unsigned cookie_;
  std::weak_ptr<callback_store> store_;
};

namespace detail {

// The store behind a process-wide slot: a new store is published with a compare-exchange, the loser of a race
// drops its own; the winner alone calls `on_published` (which puts the store's run on the exit list).
std::shared_ptr<callback_store> acquire_store(std::atomic<std::shared_ptr<callback_store>>& slot,
                                              const std::function<void(std::weak_ptr<callback_store>)>& on_published);

// Non-zero once the host's static initialisation has run.
DWORD process_start_tick();

}  // namespace detail

}  // namespace plx::storage
