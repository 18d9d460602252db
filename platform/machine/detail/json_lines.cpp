// JSON-line logs of the machine root (see json_lines.h).
#include "platform/machine/detail/json_lines.h"

#include <fstream>
#include <sstream>
#include <string>

#include <json/reader.h>
#include <json/writer.h>

namespace plx::platform::detail {

std::vector<Json::Value> read_json_lines(const std::filesystem::path& file) {
  std::vector<Json::Value> out;
  std::ifstream in(file, std::ios::binary);
  Json::CharReaderBuilder builder;
  for (std::string line; std::getline(in, line);) {
    Json::Value v;
    std::string errors;
    std::istringstream stream(line);
    // Each line is parsed by itself, so a damaged one costs only its own record. Valid JSON that
    // is no object is left out too.
    if (Json::parseFromStream(builder, stream, &v, &errors) && v.isObject()) out.push_back(std::move(v));
  }
  return out;
}

void append_json_line(const std::filesystem::path& file, const Json::Value& line) {
  Json::StreamWriterBuilder builder;
  // Without indentation the writer puts the whole object on one line. Spread over several, it
  // would be lost to read_json_lines, which parses line by line.
  builder["indentation"] = "";
  std::ofstream(file, std::ios::app | std::ios::binary) << Json::writeString(builder, line) << "\n";
}

}  // namespace plx::platform::detail
