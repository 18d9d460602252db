// Test helper: collects the diagnostic reports raised while it lives (a first-chance vectored handler), as
// "<kind> <message>", from any thread.
//
// Thread safety: reports may arrive on any thread; texts() copies under the lock.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/diagnostics/reports.h"
#include "platform/processes/structured_exceptions.h"

namespace plx::testing {

class report_observer {
 public:
  report_observer() {
    active() = this;
    handler_ = AddVectoredExceptionHandler(1, &observe);
  }
  ~report_observer() {
    RemoveVectoredExceptionHandler(handler_);
    active() = nullptr;
  }
  report_observer(const report_observer&) = delete;
  report_observer& operator=(const report_observer&) = delete;

  std::vector<std::string> texts() {
    const std::lock_guard<std::mutex> guard(lock_);
    return texts_;
  }
  std::size_t count(const std::string& text) {
    const std::lock_guard<std::mutex> guard(lock_);
    return static_cast<std::size_t>(std::count(texts_.begin(), texts_.end(), text));
  }

 private:
  static report_observer*& active() {
    static report_observer* current = nullptr;
    return current;
  }
  static LONG NTAPI observe(EXCEPTION_POINTERS* pointers) {
    namespace dump = plx::exceptions::dump;
    const EXCEPTION_RECORD& r = *pointers->ExceptionRecord;
    if ((r.ExceptionCode & dump::report_family_mask) != dump::report_code_family) return EXCEPTION_CONTINUE_SEARCH;
    std::string text = std::to_string(r.ExceptionCode & dump::report_kind_mask);
    if (r.ExceptionCode & dump::report_has_message) {
      text += ' ';
      text.append(reinterpret_cast<const char*>(r.ExceptionInformation[1]), r.ExceptionInformation[0]);
    }
    if (report_observer* self = active()) {
      const std::lock_guard<std::mutex> guard(self->lock_);
      self->texts_.push_back(text);
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }

  PVOID handler_ = nullptr;
  std::mutex lock_;
  std::vector<std::string> texts_;
};

}  // namespace plx::testing
