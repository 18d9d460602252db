// The text form of a digest value, for comparisons with stored digest texts.
#include "base/crypto/digest.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/hex.h"

namespace plx::root {

std::string digest::to_string() const {
  if (empty()) throw exceptions::error("Unable to convert uninitialized digest to string!");
  return strings::BytesToHex(data(), size(), true, "");
}

}  // namespace plx::root
