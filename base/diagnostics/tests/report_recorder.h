// Test tooling: records the diagnostic reports raised while it is alive, through a first vectored handler,
// as the crash guard observes them. The handler lets the report go on to its own resuming filter.
//
// Thread safety: reports may be recorded from any thread; read them after the raising threads are done.
#pragma once

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostics/reports.h"
#include "platform/processes/structured_exceptions.h"
#include "platform/processes/threads/threads.h"

namespace plx::testing {

struct recorded_report {
  DWORD code = 0;
  DWORD flags = 0;
  std::vector<ULONG_PTR> parameters;
  std::optional<std::string> message;  // read from parameters 0 and 1 when bit 8 is set
  std::optional<EXCEPTION_RECORD> record;  // the record and context of parameter 2 when bit 10 is set
  std::optional<CONTEXT> context;
  DWORD thread_id = 0;
};

class report_recorder {
 public:
  report_recorder() {
    instance() = this;
    handle_ = AddVectoredExceptionHandler(1, &handler);
  }
  ~report_recorder() {
    RemoveVectoredExceptionHandler(handle_);
    instance() = nullptr;
  }
  report_recorder(const report_recorder&) = delete;
  report_recorder& operator=(const report_recorder&) = delete;

  std::vector<recorded_report> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  static report_recorder*& instance() {
    static report_recorder* current = nullptr;
    return current;
  }

  static LONG NTAPI handler(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    report_recorder* self = instance();
    if (self == nullptr ||
        (record.ExceptionCode & exceptions::dump::report_family_mask) != exceptions::dump::report_code_family) {
      return EXCEPTION_CONTINUE_SEARCH;
    }
    recorded_report report;
    report.code = record.ExceptionCode;
    report.flags = record.ExceptionFlags;
    report.parameters.assign(record.ExceptionInformation, record.ExceptionInformation + record.NumberParameters);
    if ((report.code & exceptions::dump::report_has_message) != 0 && record.NumberParameters >= 2) {
      report.message.emplace(reinterpret_cast<const char*>(record.ExceptionInformation[1]),
                             record.ExceptionInformation[0]);
    }
    if ((report.code & exceptions::dump::report_has_exception_pointers) != 0 && record.NumberParameters >= 3) {
      const auto* carried = reinterpret_cast<const EXCEPTION_POINTERS*>(record.ExceptionInformation[2]);
      if (carried->ExceptionRecord != nullptr) report.record = *carried->ExceptionRecord;
      if (carried->ContextRecord != nullptr) report.context = *carried->ContextRecord;
    }
    report.thread_id = GetCurrentThreadId();
    std::lock_guard lock(self->mutex_);
    self->reports_.push_back(std::move(report));
    return EXCEPTION_CONTINUE_SEARCH;
  }

  mutable std::mutex mutex_;
  std::vector<recorded_report> reports_;
  PVOID handle_ = nullptr;
};

}  // namespace plx::testing
