// The request settings and their process-wide default (see http_settings.h).
#include "net/http/settings/http_settings.h"

#include "base/lifetime/singleton.h"
#include "tasks/threading/atomic_shared_ptr.h"

namespace plx::net {

namespace {

struct DefaultSettings {
  tasklib::atomic_shared_ptr<const HttpSettings> record;
};

using default_holder = lifetime::basic_singleton<DefaultSettings, lifetime::const_longevity_traits<10>>;

}  // namespace

HttpSettings::HttpSettings() {
  // Copy assignment, not construction: no recursion into this constructor.
  if (auto record = GetDefault()) *this = *record;
}

std::shared_ptr<const HttpSettings> HttpSettings::GetDefault() { return default_holder::instance().record.load(); }

void HttpSettings::SetDefault(std::shared_ptr<const HttpSettings> settings) {
  default_holder::instance().record.store(std::move(settings));
}

}  // namespace plx::net
