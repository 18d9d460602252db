// Temporary: replaced by the parallel branches.
// The configuration step and the compatibility checker of the run, until their own branches land.
#include <memory>

#include "engine/process/mervik_process.h"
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

void MervikProcess::LoadConfig(std::int32_t) {}

}  // namespace plx::mervik
