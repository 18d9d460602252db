// The failure of a version contract: names, versions and module files of both sides.
//
// Thread safety: a value; construct on any thread.
#pragma once

#include "framework/exceptions/exceptions.h"

namespace plx {

class WrongIfcVersion : public exceptions::error {
 public:
  WrongIfcVersion(const char* interface_type_name, unsigned expected_version, unsigned implemented_version,
                  const char* implementation_type_name, const void* implementation_address);
};

}  // namespace plx
