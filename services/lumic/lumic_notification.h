// The JSON that the installed-products service sends with "lumic.global.notification", as read here: every
// member optional (missing or null: empty, 0 or false), "progress" read only for the state text "progress",
// "finished" only for "finished"; and the record and event path that a notification becomes once accepted.
//
// Threading: pure functions.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/lumic/lumic_data.h"

namespace plx::lumic {

// The "finished" member; outside the notification so that it is complete, with its default member
// initialisers, before std::optional is instantiated over it (clang judges it not constructible otherwise).
struct LumicNotificationFinished {
  std::uint32_t result = 0;
  std::uint32_t restart_required = 0;
  bool silent = false;
  std::vector<std::string> added;
  std::vector<std::string> removed;
};

struct LumicGlobalNotification {
  std::string product_name;  // "<brand id>-<product code>", UTF-8
  std::string operation;
  std::string state;
  std::string id;
  std::string sub_id;
  std::optional<LumicProgress> progress;
  using Finished = LumicNotificationFinished;
  std::optional<Finished> finished;
};

// A member of the wrong kind throws plx::exceptions::error ("...Error parsing '<name>' member: ...").
LumicGlobalNotification ReadLumicGlobalNotification(const Json::Value& json);

// The product code of "<brand id>-<code>"; nothing when there is no '-' or nothing after it.
std::optional<std::wstring> ProductCodeOf(const std::wstring& product_name);

// The record of an accepted notification (its product name holds a '-' and a code after it).
LumicData MakeLumicData(const LumicGlobalNotification& notification);

// "plx.lumic.<code>.<state>.<operation>.v1" with the texts as received.
std::string RepublishedPath(const std::string& product_code, const LumicGlobalNotification& notification);

}  // namespace plx::lumic
