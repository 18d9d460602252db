// The uninstall survey's records (docs/formats/uninstall-survey.md): the four JSON parts describing the
// device, the installation, the platform and the product, filled when the survey page attaches; the record of
// one answer; and its upload, a POST of the compact JSON to the survey address whose outcome is only logged.
//
// Threading: the parts and records are built on the GUI thread; UploadSurveyRecord runs on a task's worker
// thread over its own copies.
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

class LocalStorage;

namespace plx::survey {

struct SurveyParts {
  Json::Value identity{Json::objectValue};
  Json::Value installation{Json::objectValue};
  Json::Value platform{Json::objectValue};
  Json::Value product{Json::objectValue};
  Json::Value origin_product{Json::objectValue};
};

// The parts for the run's setup data (null: what the machine alone tells).
SurveyParts FillSurveyParts(const LocalStorage* storage);

// A new random GUID text: lower case, 8-4-4-4-12, no braces.
std::string NewGuidText();

// The record of one answer: `feedback` is the survey's own part (session, step, sections, ...); the event
// part is made here with a new request id and the time now.
Json::Value MakeSurveyRecord(const Json::Value& feedback, const SurveyParts& parts);

// Posts `record` to `url` and logs the outcome in the category "survey"; nothing is retried.
void UploadSurveyRecord(const std::wstring& url, const Json::Value& record);

}  // namespace plx::survey
