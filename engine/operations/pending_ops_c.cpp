// Temporary: replaced by the parallel branches.
// The compatibility checker of the run, until its own branch lands.
#include <memory>

#include "offers/local_storage.h"

class CompCheckerImpl {
 public:
  CompCheckerImpl(LocalStorage* storage, bool z4_migration) : storage(storage), z4_migration(z4_migration) {}
  LocalStorage* storage;
  bool z4_migration;
};

namespace plx::mervik {

std::shared_ptr<CompCheckerImpl> CreateCompatibilityChecker(LocalStorage* storage, bool z4_migration) {
  return std::make_shared<CompCheckerImpl>(storage, z4_migration);
}

}  // namespace plx::mervik
