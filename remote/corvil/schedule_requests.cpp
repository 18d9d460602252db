// The schedule requests' bodies (see schedule_requests.h).
#include "remote/corvil/schedule_requests.h"

#include "base/log/front_end.h"

namespace plx::corvilsync {

namespace {

constexpr const char* k_source = "5C4ED03B";

bool flag_of(const Json::Value& input, const char* member) {
  if (!input.isObject()) return false;
  const Json::Value& value = input[member];
  if (value.isBool()) return value.asBool();
  if (!value.isNull()) {
    log::Error(log::LogSite("corvsync", k_source, __LINE__), "RequestUpdate - wrong format of `{}`", member);
  }
  return false;
}

}  // namespace

Json::Value UpdateStatusAnswer(bool updated_since_init, ICorvilSyncerSettings& settings) {
  Json::Value answer(Json::objectValue);
  answer["updatedSinceInit"] = updated_since_init;
  const std::int64_t last = settings.GetInt64(L"LastUpdate", 0);
  if (last > 0) answer["lastUpdate"] = static_cast<Json::Int64>(last);
  return answer;
}

UpdateRequest ReadUpdateRequest(const Json::Value& input) {
  return UpdateRequest{flag_of(input, "fromMervik"), flag_of(input, "asyncOnly")};
}

}  // namespace plx::corvilsync
