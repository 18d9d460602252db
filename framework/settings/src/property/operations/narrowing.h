// Narrowing of whole numbers for the settings operations that hand a wider number to a narrower store value:
// a number outside the target's range is refused with std::range_error "narrowing_error" (not a framework
// error, so the operations' guards and the request routing treat it as a failure of the call).
//
// Threading: a pure function.
#pragma once

#include <stdexcept>
#include <utility>

namespace plx::settings {

template <class To, class From>
To NarrowOrThrow(From number) {
  if (!std::in_range<To>(number)) throw std::range_error("narrowing_error");
  return static_cast<To>(number);
}

}  // namespace plx::settings
