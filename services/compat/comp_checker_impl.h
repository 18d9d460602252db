// The setup run's compatibility checker over its setup data store: the one the engine initialisation
// creates and the store owns. It keeps three lists of checkers (Intro, Install, PreIntro) and runs the list
// of the started type on a task-library thread "CompCheckerThread": every Check first, then every Finish,
// collecting the issues of the checkers that found one, ordered by severity.
//
// One run at a time: a Start while a run goes on, Terminate and the destructor ask the run to stop before
// its next checker and wait for its thread. The issue list changes only under the checker's lock, so that a
// reader gets a consistent copy even while a run outlives Wait's 3 seconds.
//
// Threading: Start, Wait, Terminate and the destructor on the owner's thread; the readers from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "services/compat/comp_checker.h"
#include "services/compat/comp_issue_checker.h"

class LocalStorage;

namespace plx::tasklib {
class thread;
}  // namespace plx::tasklib

class CompCheckerImpl final : public CompChecker {
 public:
  // `z4_migration`: the command line asks for the migration ("Z4migration"); the PreIntro list then stays
  // empty, as it does unless the store's edition is 21 or 22.
  CompCheckerImpl(LocalStorage* storage, bool z4_migration);
  // Lists of the test's own; the store is still the one the checkers read.
  CompCheckerImpl(LocalStorage* storage, CompCheckerList intro, CompCheckerList install, CompCheckerList pre_intro);
  ~CompCheckerImpl() override;

  int Start(std::int32_t check_type) override;
  void Wait() override;
  void Terminate() override;
  std::vector<CompIssue> GetIssues() const override;
  std::int32_t GetCheckType() const override;
  std::int32_t GetMaxSeverity() const override;
  void WaitUntilEnded() override;

  // Whether the run in progress has been asked to stop (for tests).
  bool StopRequested() const { return stop_; }

  LocalStorage* storage() const { return storage_; }
  bool z4_migration() const { return z4_migration_; }
  const CompCheckerList& list(std::int32_t check_type) const;

 private:
  void Run(std::int32_t check_type);
  // Stops the run in progress, if any, and waits for its thread.
  void StopRun();

  LocalStorage* storage_;
  bool z4_migration_ = false;
  CompCheckerList intro_, install_, pre_intro_;

  mutable std::mutex lock_;  // guards issues_ and check_type_
  std::vector<CompIssue> issues_;
  std::int32_t check_type_ = 0;

  std::atomic<bool> stop_{false};
  std::shared_ptr<plx::tasklib::thread> worker_;  // the owner's thread only
};
