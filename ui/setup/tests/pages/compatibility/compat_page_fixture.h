// The compatibility page under test: res:compatibility in the running setup window over a scripted checker (a
// double of the checker interface) whose first issues the test sets and whose every later run finds the next
// list of its script, the page's folder field and lists read on the GUI thread.
//
// Thread safety: the test's thread is the engine thread; the checker is called on the GUI thread and read by
// the test under its lock.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_messages.h"
#include "services/compat/comp_checker.h"
#include "ui/setup/pages/compatibility/px_behav_compatibility.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"
#include "ui/window/element_lookup.h"

namespace plx::setup_testing {

inline CompIssue compat_issue(std::int32_t kind, std::int32_t level, const std::wstring& title,
                              const std::wstring& details = L"", const std::wstring& hint = L"",
                              const std::wstring& params = L"") {
  CompIssue issue;
  issue.id = kind;
  issue.severity = level;
  issue.title = title;
  issue.details = details;
  issue.hint = hint;
  issue.params = params;
  return issue;
}

// The checker's calls are recorded as "start <type>", "wait" and "issues".
class scripted_checker : public CompChecker {
 public:
  // What the checker holds before any run, and what each run finds in turn (the last list stays).
  void script(std::vector<CompIssue> found, std::deque<std::vector<CompIssue>> runs = {}) {
    std::lock_guard guard(lock_);
    issues_ = std::move(found);
    runs_ = std::move(runs);
  }
  void set_type(std::int32_t type) {
    std::lock_guard guard(lock_);
    type_ = type;
  }
  std::vector<std::string> calls() const {
    std::lock_guard guard(lock_);
    return calls_;
  }
  void forget_calls() {
    std::lock_guard guard(lock_);
    calls_.clear();
  }
  int starts() const {
    int n = 0;
    for (const std::string& call : calls()) n += call.rfind("start", 0) == 0;
    return n;
  }

  int Start(std::int32_t check_type) override {
    std::lock_guard guard(lock_);
    type_ = check_type;
    calls_.push_back("start " + std::to_string(check_type));
    if (!runs_.empty()) {
      issues_ = runs_.front();
      if (runs_.size() > 1) runs_.pop_front();
    }
    return 0;
  }
  void Wait() override {
    std::lock_guard guard(lock_);
    calls_.push_back("wait");
  }
  void WaitUntilEnded() override {}
  void Terminate() override {}
  std::vector<CompIssue> GetIssues() const override {
    std::lock_guard guard(lock_);
    calls_.push_back("issues");
    return issues_;
  }
  std::int32_t GetCheckType() const override {
    std::lock_guard guard(lock_);
    return type_;
  }
  std::int32_t GetMaxSeverity() const override {
    std::lock_guard guard(lock_);
    std::int32_t most = 0;
    for (const CompIssue& issue : issues_) most = std::max(most, issue.severity);
    return most;
  }

 private:
  mutable std::mutex lock_;
  std::vector<CompIssue> issues_;
  std::deque<std::vector<CompIssue>> runs_;
  std::int32_t type_ = CompChecker::kInstall;
  mutable std::vector<std::string> calls_;
};

class compat_page_test : public frame_page_test {
 protected:
  static constexpr const wchar_t* k_folder = L"C:\\Program Files\\Dorad Product";  // not there: accepted

  void SetUp() override {
    frame_page_test::SetUp();
    if (HasFatalFailure()) return;
    storage.edition = 1;
    storage.install_type = 1;
    storage.program_folder = k_folder;
    storage.last_check_type = CompChecker::kInstall;
    storage.compatibility_checker = checker;
  }
  void TearDown() override {
    frame_page_test::TearDown();
    storage.compatibility_checker.reset();
  }

  // The page's behaviour while it is bound (null otherwise), found on the GUI thread.
  PxBehav_Compatibility* page() {
    PxBehav_Compatibility* found = nullptr;
    gui([&] {
      found = dynamic_cast<PxBehav_Compatibility*>(app()->FindBehaviour("PxBehav_Compatibility"));
      if (found && !found->IsAttached()) found = nullptr;
    });
    return found;
  }
  bool shown(const wchar_t* id) { return text(id) != L"<no element>" && !has(id, "hidden"); }
  void set_value(const wchar_t* id, const std::wstring& value) {
    gui([&] {
      const HL_VALUE v{HL_T_STRING, 0, 0, value.c_str()};
      if (HELEMENT e = window()->GetElementById(id)) HTMLayoutControlSetValue(e, &v);
    });
  }
  // The rows of "issue_list" after its template: each row's children's texts, "-" for a hidden child.
  std::vector<std::vector<std::wstring>> list_rows() {
    std::vector<std::vector<std::wstring>> rows;
    gui([&] {
      HELEMENT list = window()->GetElementById(L"issue_list");
      UINT count = 0;
      if (!list) return;
      HTMLayoutGetChildrenCount(list, &count);
      for (UINT n = 1; n < count; ++n) {
        HELEMENT row = nullptr;
        HTMLayoutGetNthChild(list, n, &row);
        std::vector<std::wstring> cells;
        UINT cell_count = 0;
        HTMLayoutGetChildrenCount(row, &cell_count);
        for (UINT c = 0; c < cell_count; ++c) {
          HELEMENT cell = nullptr;
          HTMLayoutGetNthChild(row, c, &cell);
          const wchar_t* hidden = nullptr;
          const bool is_hidden = HTMLayoutGetAttributeByName(cell, "hidden", &hidden) == HL_OK && hidden;
          cells.push_back(is_hidden ? L"-" : plx::ui::window::InnerText(cell));
        }
        const wchar_t* marker = nullptr;
        if (HTMLayoutGetAttributeByName(row, "template", &marker) == HL_OK && marker) cells.push_back(L"template");
        if (HTMLayoutGetAttributeByName(row, "hidden", &marker) == HL_OK && marker) cells.push_back(L"hidden");
        rows.push_back(cells);
      }
    });
    return rows;
  }

  std::shared_ptr<scripted_checker> checker = std::make_shared<scripted_checker>();
};

}  // namespace plx::setup_testing
