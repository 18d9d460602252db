// The factories of a module's object-instance framework: the registered ones (by interface type, refused when
// they would make the dependency lists cyclic) and the built-in one of ISettings.
//
// Thread safety: any thread; a reader/writer lock guards both maps and the registration callback, which is
// called after the lock is left.
#pragma once

#include <map>
#include <shared_mutex>

#include "tasks/quorvix/interfaces.h"
#include "tasks/quorvix/primes.h"

namespace plx::quorvix::detail {

class Factories final : public IFactories {
 public:
  Factories();

  void RegisterFactory(type_id type, creator create, std::uint32_t flags, dependency_list dependencies) override;
  void ResetRegistrationCallback() override;

  // Called (outside the lock) for each registration with create_on_registration.
  void SetRegistrationCallback(std::function<void(type_id)> callback);
  // A copy of the factory of `type`, built-in ones first; throws std::runtime_error "No factory registered
  // for this type!" when there is none.
  PrimeFactory<void> Find(type_id type) const;
  // Empties the registered factories; the built-in ones stay.
  void ClearRegistered();

 private:
  bool WouldCycle(type_id type, const dependency_list& dependencies) const;

  mutable std::shared_mutex lock_;
  std::function<void(type_id)> registration_callback_;
  std::map<type_id, PrimeFactory<void>> registered_;
  std::map<type_id, PrimeFactory<void>> built_in_;
};

}  // namespace plx::quorvix::detail
