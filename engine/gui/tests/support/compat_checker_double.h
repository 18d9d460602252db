// A compatibility checker for the GUI flows' tests: each check finds the highest severity its turn in the
// script names (0 past the script), known only once the check has been waited for, as a real run's issues
// are. Starts and waits are recorded in the setup application double's record ("check <type>", "wait"), in
// one order with the pages and operations.
//
// Thread safety: the engine thread that runs the flow; the test scripts before it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/gui/tests/support/setup_app_double.h"
#include "services/compat/comp_checker.h"

namespace plx::gui_testing {

class scripted_compat_checker final : public CompChecker {
 public:
  explicit scripted_compat_checker(std::vector<std::int32_t> severities)
      : severities_(severities.begin(), severities.end()) {}

  int Start(std::int32_t type) override {
    script().record(L"check " + std::to_wstring(type));
    type_ = type;
    waited_ = false;
    running_ = 0;
    if (!severities_.empty()) {
      running_ = severities_.front();
      severities_.pop_front();
    }
    return 0;
  }
  void Wait() override {
    script().record(L"wait");
    waited_ = true;
  }
  void WaitUntilEnded() override { Wait(); }
  void Terminate() override {}
  std::vector<CompIssue> GetIssues() const override {
    if (GetMaxSeverity() == 0) return {};
    CompIssue issue;
    issue.code = L"CI_SCRIPTED";
    issue.severity = running_;
    return {issue};
  }
  std::int32_t GetCheckType() const override { return type_; }
  std::int32_t GetMaxSeverity() const override { return waited_ ? running_ : 0; }

 private:
  std::deque<std::int32_t> severities_;
  std::int32_t type_ = 0;
  std::int32_t running_ = 0;
  bool waited_ = false;
};

}  // namespace plx::gui_testing
