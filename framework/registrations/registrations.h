// A list of registration cookies, released together: the last added first, each outside the list's lock so
// that ending a registration may use the same list (or take other locks) without deadlock.
//
// Thread safety: any thread may add and clear; the vector is touched only under the critical section.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "framework/registrations/keep_registered.h"
#include "platform/objects/critical_sections.h"

namespace plx::tasklib {

class registrations {
 public:
  registrations();
  ~registrations();
  registrations(const registrations&) = delete;
  registrations& operator=(const registrations&) = delete;

  // An empty pointer is ignored.
  void add(std::shared_ptr<keep_registered> cookie);
  void clear();
  // The cookies held now.
  std::size_t size();

 private:
  std::vector<std::shared_ptr<keep_registered>> cookies_;
  CRITICAL_SECTION lock_;
};

}  // namespace plx::tasklib
