// The post-survey answer's action and its broadcast.
#include "ui/setup/pages/survey/survey_result.h"

namespace plx::survey {

std::string SurveyResultAction(bool answered, const Json::Value& output) {
  if (!answered || !output.isObject()) return kDefaultResultAction;
  const Json::Value* action = output.find("action", "action" + 6);
  return action && action->isString() ? action->asString() : std::string(kDefaultResultAction);
}

UINT SurveyResultBroadcast(const std::string& action) {
  if (action == "close-silent") return kCloseSilentBroadcast;
  if (action == "uninstall") return kUninstallBroadcast;
  return 0;
}

}  // namespace plx::survey
