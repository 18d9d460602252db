#include "framework/serialization/module_type_registrations.h"

#include "base/lifetime/singleton.h"
#include "framework/serialization/binary/bin_serialization_module.h"

namespace plx::serialization {

namespace {

struct registrations_longevity {
  static unsigned longevity() { return BinSerialization()->Longevity() + 1; }
};

}  // namespace

tasklib::registrations& ModuleTypeRegistrations() {
  return lifetime::basic_singleton<tasklib::registrations, registrations_longevity>::instance();
}

}  // namespace plx::serialization
