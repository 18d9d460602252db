#include "script/actions/browsers/firefox_files.h"

#include <memory>

#include <json/json.h>

#include "base/ini/ini_file.h"

namespace plx::repository::firefox {

namespace {

constexpr char kId[] = "id";

}  // namespace

std::vector<std::wstring> ProfilePaths(const std::vector<std::uint8_t>& profiles_ini) {
  ini::ini_file ini;
  std::vector<std::wstring> paths;
  if (!ini.load_from_buffer(profiles_ini)) return paths;
  for (std::size_t n = 0;; ++n) {
    const ini::ini_section* profile = ini.find_section_or_null(L"Profile" + std::to_wstring(n));
    if (!profile) break;
    paths.push_back(profile->get_string(L"Path", L""));
  }
  return paths;
}

std::optional<std::string> RewriteExtensionList(std::string_view list, const std::string& id,
                                                const std::string& update_url, const std::string& descriptor,
                                                std::int32_t size) {
  if (list.empty()) return std::nullopt;
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  // The list's nesting is the writer's: bound it so that a hostile file cannot exhaust the stack.
  builder["stackLimit"] = 256;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value document;
  std::string errors;
  try {
    if (!reader->parse(list.data(), list.data() + list.size(), &document, &errors)) return std::nullopt;
  } catch (const Json::Exception&) {
    return std::nullopt;
  }
  if (!document.isObject() || !document.isMember("addons") || !document["addons"].isArray()) return std::nullopt;
  for (Json::Value& addon : document["addons"]) {
    // Read without operator[], which would add an "id" to every entry it looks at.
    const Json::Value* entry_id = addon.isObject() ? addon.find(kId, kId + 2) : nullptr;
    if (!entry_id || !entry_id->isString() || entry_id->asString() != id) continue;
    addon["location"] = "app-profile";
    addon["updateURL"] = update_url;
    addon["descriptor"] = descriptor;
    addon["size"] = std::to_string(size);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "   ";
    return Json::writeString(writer, document) + "\n";
  }
  return std::nullopt;
}

}  // namespace plx::repository::firefox
