#include "tasks/threading/atomic_shared_ptr.h"

#include "base/lifetime/singleton.h"

namespace plx::tasklib::impl::shared_ptr_atomic_lock {

namespace {

struct lock_holder {
  threading::critical_section section{4000};
};

using holder = lifetime::basic_singleton<lock_holder, lifetime::const_longevity_traits<10>>;

}  // namespace

threading::critical_section& get_shared_ptr_atomic_mutex() { return holder::instance().section; }

}  // namespace plx::tasklib::impl::shared_ptr_atomic_lock
