#include "remote/kyrn/json_text.h"

#include <memory>
#include <sstream>

#include "framework/exceptions/exceptions.h"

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

Json::Value ParseJsonText(std::string_view text, bool secret) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
    const std::string shown = secret ? "of " + std::to_string(text.size()) + " bytes" : std::string(text);
    throw plx::exceptions::error(plx::exceptions::error_formatted, "Failed to parse data {}, errors {}", shown,
                                 errors);
  }
  return value;
}

}  // namespace plx::lumic
