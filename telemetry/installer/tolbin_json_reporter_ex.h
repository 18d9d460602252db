// The installer's JSON telemetry reporter of one setup run: the telemetry product code of the running
// product and the run's local storage. Until the telemetry subsystem posts them, the events it is given
// are logged and kept, in order, for whoever inspects the run.
//
// Threading: built on the run's main thread; its fields never change; SendEvent and sent_events lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include <json/json.h>

class LocalStorage;

namespace plx::tolbin {

class tolbin_json_reporter_ex {
 public:
  tolbin_json_reporter_ex(std::uint32_t product_code, LocalStorage* storage)
      : product_code_(product_code), storage_(storage) {}
  tolbin_json_reporter_ex(const tolbin_json_reporter_ex&) = delete;
  tolbin_json_reporter_ex& operator=(const tolbin_json_reporter_ex&) = delete;

  std::uint32_t product_code() const { return product_code_; }
  // Not owned; may be null.
  LocalStorage* storage() const { return storage_; }

  // One event type.subtype with its JSON payload.
  struct SentEvent {
    std::int32_t type = 0;
    std::int32_t subtype = 0;
    Json::Value payload;
  };
  // Logs "Set event sending '{type}.{subtype}'." and keeps the event.
  void SendEvent(std::int32_t type, std::int32_t subtype, const Json::Value& payload);
  std::vector<SentEvent> sent_events() const;

 private:
  std::uint32_t product_code_;
  LocalStorage* storage_;
  mutable std::mutex lock_;
  std::vector<SentEvent> sent_;
};

}  // namespace plx::tolbin
