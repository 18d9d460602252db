// The compatibility checker as the setup run and the GUI see it: started for one check type, it collects the
// issues of that type's checks on a worker thread of its own; the caller waits for it and reads the issues.
// docs/formats/compatibility-issues.md lists the issues.
//
// Threading: the owner starts, waits and terminates on one thread; the issues may be read from any thread,
// also while a run goes on (a copy of what the run has collected so far).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One issue a check found.
struct CompIssue {
  std::int32_t id = 0;
  std::wstring code;     // "CI_" and a short name
  std::wstring title;    // the first line shown; may hold HTML
  std::wstring details;  // shown only when not empty
  std::wstring hint;     // what the user should do
  std::wstring params;   // query parameters of the remote information page
  // 0 none, 1 notice, 2 to be fixed before the installation goes on, 3 blocking.
  std::int32_t severity = 0;
};

class CompChecker {
 public:
  // Check types: 1 "Intro", 2 "Install", 3 "PreIntro".
  static constexpr std::int32_t kIntro = 1, kInstall = 2, kPreIntro = 3;
  static constexpr std::int32_t kBlocking = 3;

  virtual ~CompChecker() = default;
  // Records the type and starts the checks on a new worker thread; 0, or 155 when it cannot be created.
  virtual int Start(std::int32_t check_type) = 0;
  // Waits at most 3000 ms for the worker thread.
  virtual void Wait() = 0;
  // Waits without limit for the run in progress to end, without stopping it: for a reader that acts on the
  // whole list (each check bounds its own waits).
  virtual void WaitUntilEnded() = 0;
  virtual void Terminate() = 0;
  virtual std::vector<CompIssue> GetIssues() const = 0;
  // The type of the last Start, 0 before the first.
  virtual std::int32_t GetCheckType() const = 0;
  // The highest severity of the issues, 0 when there are none.
  virtual std::int32_t GetMaxSeverity() const = 0;
};
