// A compatibility checker double: each check type answers its scripted issues, and the types started and
// the waits are recorded in order. A run ends only when it is waited for without limit: until then (also after
// Wait) no issue is there, as for a run that outlives Wait's 3 seconds.
//
// Threading: the test's thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "services/compat/comp_checker.h"

namespace plx::mervik::testing {

// Answers each check type with its scripted issues and records the types started and waited for.
class ScriptedChecker : public CompChecker {
 public:
  std::map<std::int32_t, std::vector<CompIssue>> issues;
  std::vector<std::string> calls;

  int Start(std::int32_t type) override {
    calls.push_back("Start " + std::to_string(type));
    type_ = type;
    ended_ = false;
    return 0;
  }
  void Wait() override { calls.push_back("Wait"); }
  void WaitUntilEnded() override {
    calls.push_back("WaitUntilEnded");
    ended_ = true;
  }
  void Terminate() override {}
  std::vector<CompIssue> GetIssues() const override {
    const auto found = issues.find(type_);
    return !ended_ || found == issues.end() ? std::vector<CompIssue>{} : found->second;
  }
  std::int32_t GetCheckType() const override { return type_; }
  std::int32_t GetMaxSeverity() const override { return 0; }

 private:
  std::int32_t type_ = 0;
  bool ended_ = false;
};

inline CompIssue Issue(const wchar_t* title, std::int32_t severity) {
  CompIssue issue;
  issue.title = title;
  issue.severity = severity;
  return issue;
}

}  // namespace plx::mervik::testing
