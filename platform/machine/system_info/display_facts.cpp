// The process's display description: the profile's, or a test's replacement.
#include "platform/machine/detail/display_facts.h"

#include <mutex>
#include <optional>

#include "platform/machine/machine.h"

namespace plx::platform::detail {

namespace {

struct replaced_display {
  std::mutex lock;
  std::optional<Json::Value> value;
};

replaced_display& replaced() {
  static auto* r = new replaced_display;
  return *r;
}

const bool k_registered = [] {
  register_detach_hook([] {
    replaced_display& r = replaced();
    std::lock_guard<std::mutex> g(r.lock);
    r.value.reset();
  });
  return true;
}();

}  // namespace

Json::Value display_description() {
  (void)k_registered;
  {
    replaced_display& r = replaced();
    std::lock_guard<std::mutex> g(r.lock);
    if (r.value) return *r.value;
  }
  const Json::Value& d = current_machine().profile().document["display"];
  return d.isObject() ? d : Json::Value(Json::objectValue);
}

void replace_display_description(const Json::Value& display) {
  replaced_display& r = replaced();
  std::lock_guard<std::mutex> g(r.lock);
  r.value = display.isObject() ? display : Json::Value(Json::objectValue);
}

int display_int(const char* key, int fallback) {
  const Json::Value d = display_description();
  return d[key].isIntegral() ? d[key].asInt() : fallback;
}

}  // namespace plx::platform::detail
