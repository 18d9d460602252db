// The concrete exit-callback store (see callback_store.h): pending entries in descending order of priority,
// and the entries already taken for execution, in the order they ran.
//
// Thread safety: as callback_store; the critical section guards both lists.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>

#include "host/connectors/callback_store.h"
#include "platform/objects/critical_sections.h"

namespace plx::storage::detail {

class on_exit_callback_store final : public callback_store {
 public:
  on_exit_callback_store();
  ~on_exit_callback_store() override;
  on_exit_callback_store(const on_exit_callback_store&) = delete;
  on_exit_callback_store& operator=(const on_exit_callback_store&) = delete;

  static std::shared_ptr<on_exit_callback_store> create();

  unsigned register_callback(exit_callback callback, void* data, HMODULE module, unsigned priority) override;
  void unregister_callback(unsigned cookie) override;
  void run_all() override;

  // A cookie holder for `cookie` that refers to this store.
  callback_cookie_holder* make_holder(unsigned cookie);

 private:
  struct entry {
    std::function<void()> callable;
    HMODULE module = nullptr;
    unsigned priority = 0;
    unsigned cookie = 0;
  };

  class lock_guard;

  std::weak_ptr<on_exit_callback_store> self_;
  CRITICAL_SECTION lock_;
  std::atomic<unsigned> cookie_counter_{0};
  std::list<entry> pending_;
  std::list<entry> executed_;
};

}  // namespace plx::storage::detail
