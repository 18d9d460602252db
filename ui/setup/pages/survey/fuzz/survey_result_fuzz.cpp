// Fuzz target: an arbitrary answer of the product's user interface to the post-survey request (the input as
// JSON text, parsed with a bounded nesting depth) through the survey's result-action choice. Nothing may fault;
// a parse failure or a refused call gives "uninstall"; only "close-silent" and "uninstall" post a broadcast,
// each its own, and the action is the answer's string member "action" whenever there is one.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <json/json.h>

#include "ui/setup/pages/survey/survey_result.h"

namespace {

void Check(bool answered, const Json::Value& output) {
  const std::string action = plx::survey::SurveyResultAction(answered, output);
  const UINT code = plx::survey::SurveyResultBroadcast(action);
  if (action == "close-silent") {
    if (code != plx::survey::kCloseSilentBroadcast) std::abort();
  } else if (action == "uninstall") {
    if (code != plx::survey::kUninstallBroadcast) std::abort();
  } else if (code != 0) {
    std::abort();
  }
  const Json::Value* member = answered && output.isObject() ? output.find("action", "action" + 6) : nullptr;
  const std::string expected = member && member->isString() ? member->asString() : "uninstall";
  if (action != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* begin = reinterpret_cast<const char*>(data);
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value output;
  std::string errors;
  bool parsed = false;
  try {
    parsed = reader->parse(begin, begin + size, &output, &errors);
  } catch (const Json::Exception&) {
    parsed = false;  // nested past the limit
  }
  if (!parsed) output = Json::Value();
  Check(parsed, output);
  Check(false, output);
  return 0;
}
