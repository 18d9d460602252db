// The setup run's compatibility checker over its setup data store: the one the engine initialisation
// creates and the store owns. So far it runs no checks (it finds no issues); the checks come with the
// checker's implementation.
//
// Threading: as CompChecker (services/comp_checker.h).
#pragma once

#include <cstdint>
#include <vector>

#include "services/comp_checker.h"

class LocalStorage;

class CompCheckerImpl final : public CompChecker {
 public:
  // `z4_migration`: the command line asks for the migration ("Z4migration").
  CompCheckerImpl(LocalStorage* storage, bool z4_migration) : storage_(storage), z4_migration_(z4_migration) {}

  int Start(std::int32_t check_type) override {
    check_type_ = check_type;
    return 0;
  }
  void Wait() override {}
  void Terminate() override {}
  std::vector<CompIssue> GetIssues() const override { return {}; }
  std::int32_t GetCheckType() const override { return check_type_; }
  std::int32_t GetMaxSeverity() const override { return 0; }

  LocalStorage* storage() const { return storage_; }
  bool z4_migration() const { return z4_migration_; }

 private:
  LocalStorage* storage_;
  bool z4_migration_;
  std::int32_t check_type_ = 0;
};
