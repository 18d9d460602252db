// Whole-file replacement by rename.
#include "platform/machine/detail/whole_files.h"

#include <exception>
#include <fstream>
#include <string>

#include <json/reader.h>

namespace plx::platform::detail {

bool replace_whole_file(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc | std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush brings a failed write to light before the rename, so a cut-off temporary never
    // takes the old file's place. The block's end then closes the stream, before the file gets its
    // final name.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, file, ec);
  return !ec;
}

std::optional<Json::Value> read_json_record(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  // The reader can throw as well as return false, for instance on input nested too deeply; both
  // count as damaged.
  try {
    if (!in || !Json::parseFromStream(b, in, &v, &errors) || !v.isObject()) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return v;
}

}  // namespace plx::platform::detail
