// Locks of the root library: the `CLock` interface and `CLockCS`, a recursive lock over a critical section
// allocated from the process heap; plus the helper that allocates such critical sections for the levels.
//
// Threading: lock and unlock from any thread; construct and destroy while no thread holds the lock.
#pragma once

#include "platform/objects/critical_sections.h"
#include "platform/base/types.h"

namespace plx::root {

class CLock {
 public:
  virtual DWORD lock() = 0;
  virtual DWORD unlock() = 0;
  // Releases the lock's resources and, with `delete_self`, the object.
  virtual void destroy(bool delete_self) = 0;

 protected:
  ~CLock() = default;
};

class CLockCS final : public CLock {
 public:
  CLockCS();
  // 160 when the critical section could not be allocated, else 0.
  DWORD lock() override;
  DWORD unlock() override;
  void destroy(bool delete_self) override;
  bool valid() const { return section_ != nullptr; }

 private:
  ~CLockCS() = default;  // through destroy(true)
  CRITICAL_SECTION* section_;
};

namespace detail {
// A critical section on the process heap, spin count 0 and no debug information; null without memory.
CRITICAL_SECTION* new_critical_section();
void delete_critical_section(CRITICAL_SECTION*& section);
}  // namespace detail

}  // namespace plx::root
