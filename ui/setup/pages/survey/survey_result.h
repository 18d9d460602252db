// What the installed product's user interface answers to the post-survey request, and what the survey page
// does about it: the answer's string member "action" names the result ("uninstall" when the call failed or
// the answer has none), and only "close-silent" and "uninstall" lead to a broadcast that ends the page.
//
// Threading: pure functions, any thread.
#pragma once

#include <string>

#include <json/json.h>

#include "platform/base/types.h"

namespace plx::survey {

inline constexpr char kDefaultResultAction[] = "uninstall";
// The setup window's broadcasts (WM_APP+1004) of the survey: its end by cancel and by skip, and the request of
// the post-survey task that the GUI thread stop the 3-second timer.
inline constexpr UINT kCloseSilentBroadcast = 13013;
inline constexpr UINT kStopTimerBroadcast = 13014;
inline constexpr UINT kUninstallBroadcast = 13015;

// The result action of a finished request: `answered` is the request's result, `output` its answer.
std::string SurveyResultAction(bool answered, const Json::Value& output);
// The broadcast the action posts; 0 for any action the page does not act on.
UINT SurveyResultBroadcast(const std::string& action);

}  // namespace plx::survey
