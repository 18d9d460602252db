// Temporary: replaced by the parallel branches.
// The compatibility checker the initialisation creates, until its implementation lands: it runs no checks.
#include <memory>
#include <vector>

#include "offers/local_storage.h"
#include "services/comp_checker.h"

class CompCheckerImpl final : public CompChecker {
 public:
  CompCheckerImpl(LocalStorage* storage, bool z4_migration) : storage(storage), z4_migration(z4_migration) {}
  int Start(std::int32_t check_type) override {
    check_type_ = check_type;
    return 0;
  }
  void Wait() override {}
  void Terminate() override {}
  std::vector<CompIssue> GetIssues() const override { return {}; }
  std::int32_t GetCheckType() const override { return check_type_; }
  std::int32_t GetMaxSeverity() const override { return 0; }

  LocalStorage* storage;
  bool z4_migration;

 private:
  std::int32_t check_type_ = 0;
};

namespace plx::mervik {

std::shared_ptr<CompChecker> CreateCompatibilityChecker(LocalStorage* storage, bool z4_migration) {
  return std::make_shared<CompCheckerImpl>(storage, z4_migration);
}

}  // namespace plx::mervik
