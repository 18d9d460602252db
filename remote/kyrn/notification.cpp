/*
 * Converts a notification event into a typed record. FromJson reads the common members first, then
 * uses the state text to choose whether the progress or the result part is parsed;
 * ParseNotificationState maps the same text to the enum.
 */
#include "remote/kyrn/notification.h"

#include "framework/serialization/json/json_values.h"

namespace plx::lumic {

namespace {

using serialization::impl::FromJsonMember;
using serialization::impl::JsonMember;

NotificationProgress ProgressFrom(const Json::Value& json) {
  NotificationProgress progress;
  FromJsonMember(progress.overall_value, json, 0, "overall_value");
  FromJsonMember(progress.product_value, json, 0, "product_value");
  FromJsonMember(progress.description, json, std::string(), "desc");
  return progress;
}

NotificationResult ResultFrom(const Json::Value& json) {
  NotificationResult result;
  FromJsonMember(result.result, json, 0, "result");
  FromJsonMember(result.restart_required, json, 0, "restart_required");
  FromJsonMember(result.silent, json, false, "silent");
  // The component lists sit one level deeper, in their own object, and each defaults to an empty
  // list.
  const Json::Value& changed = JsonMember(json, "changed_components");
  FromJsonMember(result.changed_components.added, changed, std::vector<std::string>(), "added");
  FromJsonMember(result.changed_components.removed, changed, std::vector<std::string>(), "removed");
  return result;
}

}  // namespace

Notification FromJson(const Json::Value& json) {
  Notification record;
  FromJsonMember(record.product_name, json, std::string(), "product_name");
  FromJsonMember(record.operation, json, std::string(), "operation");
  FromJsonMember(record.state, json, std::string(), "state");
  FromJsonMember(record.id, json, std::string(), "id");
  FromJsonMember(record.sub_id, json, std::string(), "sub_id");
  // The details are read only for the matching state, so a "progress" member in a "finished" event
  // is ignored. If the matching member is null, the optional stays empty.
  if (record.state == "progress") {
    const Json::Value& progress = JsonMember(json, "progress");
    if (!progress.isNull()) record.progress = ProgressFrom(progress);
  } else if (record.state == "finished") {
    const Json::Value& finished = JsonMember(json, "finished");
    if (!finished.isNull()) record.result = ResultFrom(finished);
  }
  return record;
}

NotificationState ParseNotificationState(const std::string& state) {
  // The position is the enum value, so the order must follow NotificationState: "finished" at
  // index 3 gives Finished.
  static const char* const names[] = {"", "starting", "progress", "finished"};
  for (std::int32_t i = 0; i < 4; ++i) {
    if (state == names[i]) return static_cast<NotificationState>(i);
  }
  return NotificationState::Unknown;
}

}  // namespace plx::lumic
