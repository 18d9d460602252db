// The installer notification record: the parsed form of the "lumic.global.notification" event that the
// installed-products service broadcasts while it installs, changes or removes a product, with its progress
// (state "progress") or its result (state "finished").
//
// Threading: plain values and pure functions.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plx::lumic {

enum class NotificationState : std::int32_t { Unknown = 0, Starting = 1, Progress = 2, Finished = 3 };

struct NotificationProgress {
  std::int32_t overall_value = 0;
  std::int32_t product_value = 0;
  std::string description;
};

struct ChangedComponents {
  std::vector<std::string> added;
  std::vector<std::string> removed;
};

struct NotificationResult {
  std::int32_t result = 0;
  std::int32_t restart_required = 0;
  bool silent = false;
  ChangedComponents changed_components;
};

struct Notification {
  std::string product_name;
  std::string operation;
  std::string state;
  std::string id;
  std::string sub_id;
  std::optional<NotificationProgress> progress;  // only in state "progress"
  std::optional<NotificationResult> result;      // only in state "finished"
};

// Missing or null members give their defaults; a member of the wrong JSON type raises the conversion error.
Notification FromJson(const Json::Value& json);
// Case-sensitive: "", "starting", "progress", "finished" give 0 to 3, any other text 0.
NotificationState ParseNotificationState(const std::string& state);

}  // namespace plx::lumic
