// The instance store of a module's object-instance framework: four maps from type to instance (mocks,
// ordinary instances, late-unload instances, instances kept until UnloadAll), searched in the order mocks,
// ordinary, kept, late. The first request of a type creates its instance through its factory; the unload
// event releases every kind but the kept one, UnloadAll all of them, each map in dependency order.
//
// A release collects the order under the lock and destroys each instance with no lock held, one at a time,
// so a destructor may look up the instances not yet released; while a release runs, a request that would
// create an instance is refused ("Instances cannot be created while instances are released").
//
// Thread safety: any thread; a reader/writer lock guards the maps, creators and destructors run outside it.
#pragma once

#include <array>
#include <map>
#include <shared_mutex>

#include "tasks/quorvix/factories.h"
#include "tasks/quorvix/notifications.h"

namespace plx::quorvix::detail {

class Core final : public ICore {
 public:
  // Throws std::invalid_argument for a null argument and std::runtime_error when another core listens to
  // the unload event.
  Core(std::shared_ptr<Factories> factories, std::shared_ptr<Notifications> notifications);
  ~Core() override;
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  bool HasInstance(type_id type) override;
  std::shared_ptr<void> GetInstance(type_id type) override;
  void SetMock(type_id type, std::shared_ptr<void> object) override;
  void SetMock(type_id type, void* object) override;
  void ClearMocks() override;
  void UnloadAll() override;
  void CreateInstanceNow(type_id type) override;

  // Releases the instances of every kind, the kept ones only when `full`; throws fatal when one survives.
  void ReleaseInstances(bool full);

 private:
  enum kind : std::size_t { mocks = 0, ordinary = 1, late = 2, kept = 3 };
  using instance_map = std::map<type_id, Prime<void>>;

  std::shared_ptr<void> FindLocked(type_id type) const;
  void ReleaseOrdered(kind k);
  void ReleaseUnordered(kind k);
  void ReleaseOne(kind k, type_id type);

  std::shared_ptr<Factories> factories_;
  std::shared_ptr<Notifications> notifications_;
  mutable std::shared_mutex lock_;
  std::array<instance_map, 4> store_;
  unsigned releasing_ = 0;  // releases under way; no instance is created meanwhile
};

}  // namespace plx::quorvix::detail
