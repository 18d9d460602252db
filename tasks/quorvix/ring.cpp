#include "tasks/quorvix/ring.h"

#include <stdexcept>

#include "tasks/quorvix/single.h"

namespace plx::quorvix {

Ring& Ring::Instance() {
  static Ring ring;
  return ring;
}

Ring::Ring()
    : factories_(std::make_shared<detail::Factories>()),
      notifications_(std::make_shared<detail::Notifications>()),
      core_(std::make_unique<detail::Core>(factories_, notifications_)) {
  factories_->SetRegistrationCallback([this](type_id type) { core_->CreateInstanceNow(type); });
}

// The core's instances go first: their destructors still unsubscribe from the notifications.
Ring::~Ring() {
  factories_->ResetRegistrationCallback();
  core_.reset();
  notifications_.reset();
  factories_.reset();
}

namespace detail {

void check_single_construction(type_id type) {
  ICore* core = Ring::Instance().Core();
  if (!core || !core->HasInstance(type)) return;
  if (GetInstance<ISettings>()->GetFlags() & settings_allow_repeated_single) return;
  throw std::runtime_error("The singleton is meant to get constructed only once");
}

}  // namespace detail
}  // namespace plx::quorvix
