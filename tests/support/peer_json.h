// The JSON of the test peers that stand for services on the bus: a value written on one line, a text read as a
// value, and a value in the bus's "json" holder.
//
// Threading: pure functions.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "framework/serialization/json/json_data.h"
#include "routing/interfaces.h"

namespace plx::testing {

inline std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

inline bool parse(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), out, &errors);
}

inline event_routing::data_ptr json_holder(const Json::Value& value) {
  event_routing::data_ptr holder;
  if (Json::Value* slot = serialization::CreateJsonData(holder)) *slot = value;
  return holder;
}

}  // namespace plx::testing
