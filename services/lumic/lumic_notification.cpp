/*
 * Reads the JSON notification into a plain struct and derives from it the record and the bus path
 * that are republished. A caller reads first, then checks the product name with ProductCodeOf, and
 * only then calls MakeLumicData and RepublishedPath. Names are converted from UTF-8 to wide text
 * for the record, while the path stays in UTF-8.
 */
#include "services/lumic/lumic_notification.h"

#include <fmt/format.h>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_values.h"
#include "framework/strings/conversions.h"

namespace plx::lumic {

namespace {

using serialization::impl::FromJsonMember;

std::wstring Wide(const std::string& text) { return strings::FromUtf8(text.data(), text.size()); }

}  // namespace

LumicGlobalNotification ReadLumicGlobalNotification(const Json::Value& json) {
  LumicGlobalNotification n;
  FromJsonMember(n.product_name, json, std::string(), "product_name");
  FromJsonMember(n.operation, json, std::string(), "operation");
  FromJsonMember(n.state, json, std::string(), "state");
  FromJsonMember(n.id, json, std::string(), "id");
  FromJsonMember(n.sub_id, json, std::string(), "sub_id");
  // The comparison is exact. For any other text, such as "Progress", both optional parts stay
  // empty and their members are not even looked at, so a wrong kind there raises nothing.
  if (n.state == "progress") {
    if (const Json::Value* progress = detail::ObjectMember(json, "progress")) {
      LumicProgress& p = n.progress.emplace();
      FromJsonMember(p.overall_value, *progress, 0u, "overall_value");
      FromJsonMember(p.product_value, *progress, 0u, "product_value");
      FromJsonMember(p.desc, *progress, std::string(), "desc");
    }
  } else if (n.state == "finished") {
    if (const Json::Value* finished = detail::ObjectMember(json, "finished")) {
      LumicGlobalNotification::Finished& f = n.finished.emplace();
      FromJsonMember(f.result, *finished, 0u, "result");
      // Read as a number, while the record holds a bool; MakeLumicData turns any nonzero value
      // into true.
      FromJsonMember(f.restart_required, *finished, 0u, "restart_required");
      FromJsonMember(f.silent, *finished, false, "silent");
      if (const Json::Value* changed = detail::ObjectMember(*finished, "changed_components")) {
        FromJsonMember(f.added, *changed, std::vector<std::string>(), "added");
        FromJsonMember(f.removed, *changed, std::vector<std::string>(), "removed");
      }
    }
  }
  return n;
}

// Only the first hyphen splits: "ab-cd-ef" gives "cd-ef", while "ab" and "ab-" give nothing. The
// part before the hyphen is not checked.
std::optional<std::wstring> ProductCodeOf(const std::wstring& product_name) {
  const std::size_t hyphen = product_name.find(L'-');
  if (hyphen == std::wstring::npos || hyphen + 1 == product_name.size()) return std::nullopt;
  return product_name.substr(hyphen + 1);
}

LumicData MakeLumicData(const LumicGlobalNotification& n) {
  LumicData data;
  data.product_id = Wide(n.product_name);
  // The product comes first in this pair and the brand second.
  const auto [product, brand] = branding::ParseProductId(data.product_id);
  data.brand = brand;
  data.product = product;
  data.operation = LumicOperationFromString(n.operation);
  data.state = LumicStateFromString(n.state);
  data.id = n.id;
  data.sub_id = n.sub_id;
  // Copied without a look at the state, because the reader fills it only for the text "progress".
  data.progress = n.progress;
  if (data.state == LumicState::Finished && n.finished) {
    LumicFinished& f = data.finished.emplace();
    f.result = n.finished->result;
    f.restart_required = n.finished->restart_required != 0;
    f.silent_restart = n.finished->silent;
    for (const std::string& name : n.finished->added) f.changed_components.added.push_back(Wide(name));
    for (const std::string& name : n.finished->removed) f.changed_components.removed.push_back(Wide(name));
  }
  return data;
}

std::string RepublishedPath(const std::string& product_code, const LumicGlobalNotification& n) {
  // State and operation go in as the texts received, not by way of the enumerations: code "xy"
  // with "finished" and "install" gives "plx.lumic.xy.finished.install.v1".
  return fmt::format("plx.lumic.{}.{}.{}.v1", product_code, n.state, n.operation);
}

}  // namespace plx::lumic
