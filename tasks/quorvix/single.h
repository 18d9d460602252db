// Single<I, Impl>: the base of implementations that must exist only once per module. Its constructor refuses
// (std::runtime_error "The singleton is meant to get constructed only once") a second construction while the
// framework holds an instance of I, unless the framework's settings allow it.
//
// Thread safety: as the framework's lookups.
#pragma once

#include "tasks/quorvix/interfaces.h"

namespace plx::quorvix {

namespace detail {
void check_single_construction(type_id type);
}  // namespace detail

template <class I, class Impl>
class Single : public I {
 protected:
  Single() { detail::check_single_construction(typeid(I)); }
};

}  // namespace plx::quorvix
