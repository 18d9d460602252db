#include "script/conditions/resources/value_conditions.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "base/helpers/file_content.h"
#include "base/ini/ini_file.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "script/actions/registry/registry_mapping.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repcond", "7E10B4A8", line); }

std::optional<std::wstring> ChildText(const pugi::xml_node& element, const char* name) {
  const pugi::xml_node child = element.child(name);
  if (!child) return std::nullopt;
  return strings::to_wide_utf8(child.text().get());
}

void AppendChild(pugi::xml_node& element, const char* name, const std::wstring& text) {
  element.append_child(name).text().set(strings::to_narrow_utf8(text).c_str());
}

const wchar_t* Exists(bool exists) { return exists ? L"exists" : L"does not exist"; }

// The file's bytes, opened for reading with read and delete sharing.
std::string ReadJsonFile(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), L"get_file_content '{}'",
                            path);
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes = files::get_file_content(file);
  } catch (...) {
    CloseHandle(file);
    throw;
  }
  CloseHandle(file);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

void ConditionRegistryValueExists::Load(pugi::xml_node element, ConditionContext&) {
  const std::optional<std::wstring> root = ChildText(element, "root-key");
  if (!root) {
    throw exceptions::error(exceptions::error_formatted, -1, L"'{}' element does not include valid 'root-key' attribute!",
                            std::wstring(kName));
  }
  rootKey = *root;
  key = ChildText(element, "key").value_or(std::wstring());
  const std::optional<std::wstring> value_name = ChildText(element, "name");
  hasName = value_name.has_value();
  name = value_name.value_or(std::wstring());
  wowTarget = ChildText(element, "wow-target").value_or(L"Native");
}

void ConditionRegistryValueExists::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  AppendChild(element, "root-key", rootKey);
  if (!key.empty()) AppendChild(element, "key", key);
  // An empty name asks for the default value, unlike no name: it is kept.
  if (hasName) AppendChild(element, "name", name);
  if (!wowTarget.empty()) AppendChild(element, "wow-target", wowTarget);
}

bool ConditionRegistryValueExists::Evaluate(ConditionContext& context) {
  try {
    const HKEY root = RootMapping(rootKey);
    const REGSAM view = WowMapping(wowTarget);
    const std::wstring expanded = context.mSymbols.ExpandPath(key);
    const bool exists = registry::value_exists(root, expanded.c_str(), hasName ? name.c_str() : nullptr, view);
    log::Debug(Site(__LINE__), L"ConditionRegistryValueTest: '{}\\{}[{}]({})' = {}", rootKey, expanded,
               hasName ? name : std::wstring(L"-"), view, exists ? L"true" : L"false");
    return exists;
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), L"{}", strings::to_wide_utf8(e.what()));
    return false;
  }
}

void ConditionIniValueExists::Load(pugi::xml_node element, ConditionContext&) {
  file = xml::Required(element, kName, L"file");
  section = xml::Required(element, kName, L"section");
  const std::optional<std::wstring> k = xml::Attribute(element, L"key");
  const std::optional<std::wstring> v = xml::Attribute(element, L"value");
  hasKey = k.has_value();
  hasValue = v.has_value();
  key = k.value_or(std::wstring());
  value = v.value_or(std::wstring());
}

void ConditionIniValueExists::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  xml::AppendAttribute(element, L"file", file);
  xml::AppendAttribute(element, L"section", section);
  if (hasKey) xml::AppendAttribute(element, L"key", key);
  if (hasValue) xml::AppendAttribute(element, L"value", value);
}

bool ConditionIniValueExists::Evaluate(ConditionContext& context) {
  const std::wstring path = context.mSymbols.ExpandPath(file);
  ini::ini_file ini;
  if (!ini.load(path)) {
    log::Debug(Site(__LINE__), L"ConditionIniValueExists: '{}' {}", path, Exists(false));
    return false;
  }
  const ini::ini_section* found = ini.find_section_or_null(section);
  if (!hasKey || !found) {
    log::Debug(Site(__LINE__), L"ConditionIniValueExists: '{}'[{}] {}", path, section, Exists(found != nullptr));
    return found != nullptr;
  }
  const auto entry = found->keys().find(key);
  if (entry == found->keys().end() || !hasValue) {
    const bool exists = entry != found->keys().end();
    log::Debug(Site(__LINE__), L"ConditionIniValueExists: '{}'[{}]{} {}", path, section, key, Exists(exists));
    return exists;
  }
  const bool equal = found->get_string(key, std::wstring()) == value;
  log::Debug(Site(__LINE__), L"ConditionIniValueExists: '{}'[{}]{} = '{}' {}", path, section, key, value,
             Exists(equal));
  return equal;
}

void ConditionJsonHasValue::Load(pugi::xml_node element, ConditionContext&) {
  const std::optional<std::wstring> c = xml::Attribute(element, L"content");
  const std::optional<std::wstring> f = xml::Attribute(element, L"file");
  if (!c && !f) {
    throw exceptions::error(exceptions::error_formatted, -1,
                            L"'{}' element does not include valid 'content' or 'file' attribute!", std::wstring(kName));
  }
  hasContent = c.has_value();
  hasFile = !hasContent;
  content = c.value_or(std::wstring());
  file = hasFile ? *f : std::wstring();
  path = xml::Required(element, kName, L"path");
  const std::optional<std::wstring> v = xml::Attribute(element, L"value");
  hasValue = v.has_value();
  value = v.value_or(std::wstring());
}

void ConditionJsonHasValue::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  if (hasContent) xml::AppendAttribute(element, L"content", content);
  if (hasFile) xml::AppendAttribute(element, L"file", file);
  xml::AppendAttribute(element, L"path", path);
  if (hasValue) xml::AppendAttribute(element, L"value", value);
}

bool ConditionJsonHasValue::Evaluate(ConditionContext& context) {
  const std::wstring element_name = kName;
  try {
    std::wstring source;
    std::string text;
    if (hasContent) {
      const std::wstring expanded = context.mSymbols.ExpandPath(content);
      source = L"content '" + expanded + L"'";
      text = strings::to_narrow_utf8(expanded);
    } else if (hasFile) {
      const std::wstring expanded = context.mSymbols.ExpandPath(file);
      source = L"file '" + expanded + L"'";
      text = ReadJsonFile(expanded);
    } else {
      throw exceptions::error(2, "neither path nor content is not valid");
    }
    Json::CharReaderBuilder builder;
    builder["allowComments"] = false;
    Json::Value root;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
      throw exceptions::error(exceptions::error_formatted, 2, L"unable to parse content '{}'",
                              strings::to_wide_utf8(text));
    }
    const std::wstring expected = hasValue ? context.mSymbols.ExpandPath(value) : std::wstring();
    const Json::Value* selected = &root;
    bool found = true;
    std::size_t from = 0;
    const std::string members = strings::to_narrow_utf8(path);
    while (found && from <= members.size()) {
      const std::size_t slash = std::min(members.find('/', from), members.size());
      const std::string piece = members.substr(from, slash - from);
      from = slash + 1;
      if (piece.empty()) continue;
      found = selected->isObject() && selected->isMember(piece);
      if (found) selected = &(*selected)[piece];
    }
    if (found && hasValue) {
      found = !selected->isArray() && !selected->isObject() &&
              selected->asString() == strings::to_narrow_utf8(expected);
    }
    log::Debug(Site(__LINE__), L"{}: {} {} path '{}'{}", element_name, source, found ? L"has" : L" doesn't have", path,
               hasValue ? L" with value '" + expected + L"'" : std::wstring());
    return found;
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), L"{}: {}", element_name, strings::to_wide_utf8(e.what()));
    return false;
  }
}

}  // namespace plx::repository
