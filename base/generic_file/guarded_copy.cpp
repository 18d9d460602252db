#include "base/generic_file/guarded_copy.h"

#include <cstring>

#include "platform/processes/structured_exceptions.h"

namespace plx::root {
namespace {

struct copy_request {
  void* destination;
  const void* source;
  std::size_t length;
};

void copy_body(void* context) {
  auto* r = static_cast<copy_request*>(context);
  std::memcpy(r->destination, r->source, r->length);
}

}  // namespace

bool guarded_copy(void* destination, const void* source, std::size_t length) {
  if (length == 0) return true;
  copy_request request{destination, source, length};
  return platform::guard_faults(copy_body, &request) == 0;
}

}  // namespace plx::root
