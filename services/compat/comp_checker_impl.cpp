/*
 * Runs the checker list of one check type on a worker thread and publishes the issues found. The
 * owner's thread steers a run through worker_ and stop_, and StopRun is the common way to end one
 * for Start, Terminate and the destructor. Run calls every Check, then every Finish, adds issues
 * one by one under lock_ and sorts them at the end. Readers take the same lock and get copies, so
 * they may see a list that is still growing.
 */
#include "services/compat/comp_checker_impl.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/environment/environment.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "services/compat/system_checks.h"
#include "services/compat/z4_checks.h"
#include "tasks/runnable/thread.h"
#include "tasks/threading/durations.h"

namespace {

const plx::log::LogSite kSite("cmpch", "6A1C0F32", __LINE__);
constexpr plx::threading::duration kWaitLimit = 3000 * 1000;  // microseconds
constexpr int kThreadNotCreated = 155;

const char* TypeName(std::int32_t type) {
  switch (type) {
    case CompChecker::kIntro:
      return "Intro";
    case CompChecker::kInstall:
      return "Install";
    case CompChecker::kPreIntro:
      return "PreIntro";
    default:
      return "";
  }
}

std::int32_t MaxSeverity(const std::vector<CompIssue>& issues) {
  std::int32_t highest = 0;
  for (const CompIssue& issue : issues) highest = std::max(highest, issue.severity);
  return highest;
}

}  // namespace

CompCheckerImpl::CompCheckerImpl(LocalStorage* storage, bool z4_migration)
    : storage_(storage), z4_migration_(z4_migration) {
  intro_ = plx::compat::MakeIntroCheckers();
  install_ = plx::compat::MakeInstallCheckers();
  // The edition is read once, here: changing it in the store later does not alter the lists. A
  // null store leaves the PreIntro list empty.
  if (!z4_migration && storage && (storage->edition == 21 || storage->edition == 22)) {
    pre_intro_ = plx::compat::MakeConflictCheckers(*storage);
  }
}

CompCheckerImpl::CompCheckerImpl(LocalStorage* storage, CompCheckerList intro, CompCheckerList install,
                                 CompCheckerList pre_intro)
    : storage_(storage), intro_(std::move(intro)), install_(std::move(install)), pre_intro_(std::move(pre_intro)) {}

// The run reads this object and the store: it never outlives them.
CompCheckerImpl::~CompCheckerImpl() { StopRun(); }

const CompCheckerList& CompCheckerImpl::list(std::int32_t check_type) const {
  // The function returns a reference, so an unknown type needs an empty list that outlives the
  // call. A run of type 7 walks this list and ends with severity 0.
  static const CompCheckerList kNone;
  switch (check_type) {
    case kIntro:
      return intro_;
    case kInstall:
      return install_;
    case kPreIntro:
      return pre_intro_;
    default:
      return kNone;
  }
}

void CompCheckerImpl::StopRun() {
  if (!worker_) return;
  // Run looks at the flag only between checkers, so the wait below lasts as long as the Check or
  // Finish under way.
  stop_ = true;
  worker_->wait(plx::threading::infinite);
  worker_.reset();
  // Cleared only once the thread has ended: earlier, the old run could miss the request; left set,
  // the next run would return before its first checker.
  stop_ = false;
}

int CompCheckerImpl::Start(std::int32_t check_type) {
  if (storage_) storage_->last_check_type = check_type;
  // Must come before lock_ is taken: the ending run may need that lock to publish an issue, and
  // waiting for it with the lock held would deadlock.
  StopRun();
  {
    std::lock_guard guard(lock_);
    check_type_ = check_type;
  }
  auto worker = plx::tasklib::thread::create("CompCheckerThread", [this, check_type] {
    plx::environment::set_thread_description(GetCurrentThread(), L"CompCheckerThread");
    Run(check_type);
  });
  try {
    worker->start();
  } catch (const plx::tasklib::thread_start_failed&) {
    return kThreadNotCreated;
  }
  // Kept only after a successful start, so that the waiting methods never wait for a thread that
  // did not begin.
  worker_ = std::move(worker);
  return 0;
}

void CompCheckerImpl::Wait() {
  if (worker_) worker_->wait(kWaitLimit);
}

void CompCheckerImpl::Terminate() { StopRun(); }

void CompCheckerImpl::WaitUntilEnded() {
  if (worker_) worker_->wait(plx::threading::infinite);
}

std::vector<CompIssue> CompCheckerImpl::GetIssues() const {
  std::lock_guard guard(lock_);
  return issues_;
}

std::int32_t CompCheckerImpl::GetCheckType() const {
  std::lock_guard guard(lock_);
  return check_type_;
}

std::int32_t CompCheckerImpl::GetMaxSeverity() const {
  std::lock_guard guard(lock_);
  return MaxSeverity(issues_);
}

void CompCheckerImpl::Run(std::int32_t check_type) {
  {
    std::lock_guard guard(lock_);
    // Until the new thread gets here, readers still receive the previous run's issues.
    issues_.clear();
  }
  const CompCheckerList& checkers = list(check_type);
  const char* name = TypeName(check_type);
  plx::log::Info(kSite, "Compatibility check type '{}' starting", name);
  try {
    for (const auto& checker : checkers) {
      // A stop in this loop leaves the list empty; one in the next loop leaves the issues gathered
      // so far, unsorted.
      if (stop_) return;
      checker->Check(*storage_, nullptr);
    }
    for (const auto& checker : checkers) {
      if (stop_) return;
      checker->Finish(*storage_, checkers);
      if (!checker->has_issue()) continue;
      // Locked for the push alone, not around Finish, so that a slow Finish does not hold up the
      // readers.
      std::lock_guard guard(lock_);
      issues_.push_back(checker->issue());
    }
  } catch (const std::exception& error) {  // the framework's exceptions derive from it too
    plx::log::Error(kSite, "Compatibility check type '{}' stopped: {}", name, error.what());
    return;
  }
  std::vector<CompIssue> sorted;
  {
    std::lock_guard guard(lock_);
    // Ascending, with equal severities in list order: issues of severity 3, 2, 2 become 2, 2, 3.
    // The params line below relies on the most severe issue being last.
    std::stable_sort(issues_.begin(), issues_.end(),
                     [](const CompIssue& a, const CompIssue& b) { return a.severity < b.severity; });
    sorted = issues_;
  }
  if (!sorted.empty() && !sorted.back().params.empty()) {
    plx::log::Notice(kSite, "Z4 Check: params='{}'", sorted.back().params);
  }
  plx::log::Info(kSite, "Compatibility check type '{}' ended, maximum severity is {}", name, MaxSeverity(sorted));
}
