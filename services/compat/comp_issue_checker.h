// One compatibility check: a checker owns the record of the issue it raises (id and code fixed when it is
// built) and a flag telling whether its last Check found the issue. Finish runs once after every check of
// the run, with the run's whole list, for checkers whose texts depend on the others' findings.
//
// Threading: a checker belongs to its checker's worker thread while a run goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "services/compat/comp_checker.h"

class LocalStorage;

class CompIssueChecker {
 public:
  CompIssueChecker(std::int32_t id, const wchar_t* code) {
    issue_.id = id;
    issue_.code = code;
  }
  virtual ~CompIssueChecker() = default;

  // Decides anew and fills the record when there is an issue; `has_issue` (may be null) gets the flag.
  // Returns 0 or the Windows error that stopped the check (the run ignores it; the checker logs it).
  virtual int Check(LocalStorage& storage, bool* has_issue) = 0;
  virtual void Finish(LocalStorage& /*storage*/, const std::vector<std::shared_ptr<CompIssueChecker>>& /*run*/) {}

  bool has_issue() const { return has_issue_; }
  const CompIssue& issue() const { return issue_; }

 protected:
  // Sets the flag and hands it to the caller.
  int Report(bool has_issue, bool* out) {
    has_issue_ = has_issue;
    if (out) *out = has_issue;
    return 0;
  }

  bool has_issue_ = false;
  CompIssue issue_;
};

using CompCheckerList = std::vector<std::shared_ptr<CompIssueChecker>>;
