// The sender of partner conversion events: one POST per event to a base URL with the event's parameters
// as its query (keys and values percent-encoded, RFC 3986 unreserved characters kept), no body, retried with
// growing pauses, and the task container that owns every task of a tracking module.
//
// Threading: SendEvent runs on the calling thread (a task-library thread or the caller's own) and blocks it;
// the pauses between attempts observe the calling task's cancellation, the wait for an answer does not.
// Several sends may run at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/log/front_end.h"
#include "tasks/processor/tasks/task_container.h"

namespace plx::tracking::detail {

struct EventParams {
  std::vector<std::pair<std::string, std::string>> query;  // UTF-8, in order
  std::vector<std::pair<std::string, std::string>> body;   // shown in the log line only
};

class TrackingBase {
 public:
  virtual ~TrackingBase();
  TrackingBase(const TrackingBase&) = delete;
  TrackingBase& operator=(const TrackingBase&) = delete;

  virtual void StartSurvivedReportAsync() = 0;

  // The request's URL: the base, one "/" unless it ends with one, "?" and the encoded pairs.
  static std::string MakeEventUrl(const std::wstring& base_url, const EventParams& params);

 protected:
  TrackingBase();
  // Sends with at most `max_attempts` attempts, pausing 4^(attempt-1) minutes after a failed one; the status
  // of the last attempt that got an answer (0: none did). A non-zero `answer_limit` is the request's own
  // time-out, which the transport counts from the send, so a late answer fails its attempt. An attempt under
  // way is not cancelled: it gets its answer or the transport's time-out. Throws when the URL cannot be used
  // (before any attempt) and canceled_exception when the calling task is cancelled before an attempt or
  // during a pause.
  int SendEvent(const log::LogSite& site, const std::wstring& base_url, const EventParams& params, int max_attempts,
                std::chrono::milliseconds answer_limit = std::chrono::milliseconds(0));
  // Cancels every task of the module and waits until all have ended (the destructor of the module).
  void CloseTasks();

  std::shared_ptr<tasklib::task_container> tasks_;
};

}  // namespace plx::tracking::detail
