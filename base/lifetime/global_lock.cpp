#include "base/lifetime/global_lock.h"

#include <atomic>
#include <memory>
#include <new>

#include "base/lifetime/exit_actions.h"

namespace plx::lifetime {
namespace {

constinit std::atomic<CRITICAL_SECTION*> global_section{nullptr};

void delete_global_section() {
  if (CRITICAL_SECTION* section = global_section.exchange(nullptr)) {
    DeleteCriticalSection(section);
    delete section;
  }
}

}  // namespace

CRITICAL_SECTION& global_lock::get_global_mutex() {
  if (CRITICAL_SECTION* section = global_section.load(std::memory_order_acquire)) return *section;
  auto fresh = std::make_unique<CRITICAL_SECTION>();
  if (!InitializeCriticalSectionEx(fresh.get(), 0, CRITICAL_SECTION_NO_DEBUG_INFO)) throw std::bad_alloc();
  CRITICAL_SECTION* expected = nullptr;
  if (!global_section.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
    DeleteCriticalSection(fresh.get());
    return *expected;
  }
  CRITICAL_SECTION* published = fresh.release();
  impl::at_exit_actions::register_action(create_at_exit_action_node(0, &delete_global_section));
  return *published;
}

global_lock::global_lock() : section_(get_global_mutex()) { EnterCriticalSection(&section_); }

global_lock::~global_lock() { LeaveCriticalSection(&section_); }

}  // namespace plx::lifetime
