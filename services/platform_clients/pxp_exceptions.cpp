/*
 * Builds an exception's text piece by piece through a stream over its own string, flushing after
 * each piece. A copy streams into its own text, a null string adds nothing, and booleans appear as
 * 1 or 0.
 */
#include "services/platform_clients/pxp_exceptions.h"

namespace pxp {

Exception::Exception(const std::string& first_line) : base(-1), stream_(text_) {
  stream_ << first_line << '\n' << std::flush;
}

// The copy continues with the original's filter state.
Exception::Exception(const Exception& other) : base(other), text_(other.text_), stream_(text_, other.stream_.filter()) {}

Exception::~Exception() = default;

Exception& Exception::operator<<(const char* text) {
  stream_ << (text ? text : "") << std::flush;
  return *this;
}

Exception& Exception::operator<<(std::int32_t number) {
  stream_ << number << std::flush;
  return *this;
}

Exception& Exception::operator<<(bool value) {
  stream_ << (value ? '1' : '0') << std::flush;
  return *this;
}

}  // namespace pxp
