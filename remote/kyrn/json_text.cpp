#include "remote/kyrn/json_text.h"

#include <memory>
#include <sstream>

namespace plx::lumic {

std::string ToJsonText(const Json::Value& value, bool compact) {
  if (compact) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    // The single-line writer of jsoncpp ends its text in a line feed; the stream writer does not.
    return Json::writeString(builder, value) + "\n";
  }
  Json::StreamWriterBuilder builder;
  builder["commentStyle"] = "None";
  builder["indentation"] = "\t";
  std::ostringstream out;
  const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  writer->write(value, &out);
  return out.str();
}

}  // namespace plx::lumic
