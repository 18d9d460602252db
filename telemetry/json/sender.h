// The sender of the JSON telemetry reporter: each document is posted by a thread of its own, up to five
// attempts with pauses of 500 ms times the attempt number after each failure; a 2xx or 4xx answer ends the
// attempts. Nothing is stored for later.
//
// Threading: Send from any thread. The closing flag is read under its mutex after a failed attempt; the
// thread list is changed and joined under the second mutex. Destruction sets the flag and joins every
// thread: a thread waiting between attempts finishes its wait and makes one more attempt.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "tasks/runnable/thread.h"
#include "telemetry/json/json_event_id.h"

namespace plx::tolbin {

// The document without comments, indented by `indentation` per level ("": one line).
std::string WriteJson(const Json::Value& document, const char* indentation);

class sender {
 public:
  sender() = default;
  virtual ~sender();
  sender(const sender&) = delete;
  sender& operator=(const sender&) = delete;

  // Starts the thread that posts `document` to `url`; returns at once. std::system_error when no thread
  // can be started.
  virtual void Send(const JsonEventId& event, const std::string& url, const Json::Value& document);
  virtual void Send(const JsonEventId& event, std::string&& url, Json::Value&& document);

 private:
  void Post(const JsonEventId& event, const std::string& url, const Json::Value& document);
  bool Closing();

  std::mutex closing_lock_;
  bool closing_ = false;
  std::mutex threads_lock_;
  std::vector<std::shared_ptr<tasklib::thread>> threads_;
};

}  // namespace plx::tolbin
