#include "net/http/messages/http_headers.h"

#include <locale>

#include "framework/strings/compare.h"
#include "framework/strings/conversions.h"

namespace plx::net {

bool HttpHeaders::NameLess::operator()(const std::string& a, const std::string& b) const {
  return strings::CompareNoCase(std::locale::classic(), a.data(), a.size(), b.data(), b.size()) < 0;
}

std::string HttpHeaders::CleanValue(const std::string& value) {
  std::size_t first = 0;
  std::size_t last = value.size();
  while (first < last && (value[first] == ' ' || value[first] == '\t')) ++first;
  while (last > first && (value[last - 1] == ' ' || value[last - 1] == '\t')) --last;
  std::string cleaned;
  cleaned.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if ((c < 32 && c != '\t') || c == 127) continue;
    cleaned.push_back(value[i]);
  }
  return cleaned;
}

void HttpHeaders::Add(const std::string& name, const std::string& value) {
  std::string cleaned = CleanValue(value);
  const auto found = entries_.find(name);
  if (found == entries_.end()) {
    entries_.emplace(name, std::move(cleaned));
    return;
  }
  if (cleaned.empty()) return;
  if (!found->second.empty()) found->second.push_back(',');
  found->second += cleaned;
}

void HttpHeaders::Add(const std::wstring& name, const std::wstring& value) {
  Add(strings::to_narrow_utf8(name), strings::to_narrow_utf8(value));
}

void HttpHeaders::Set(const std::string& name, const std::string& value) {
  std::string cleaned = CleanValue(value);
  const auto found = entries_.find(name);
  if (found == entries_.end()) {
    entries_.emplace(name, std::move(cleaned));
  } else {
    found->second = std::move(cleaned);
  }
}

std::pair<std::string, std::string> HttpHeaders::Find(const std::string& name) const {
  const auto found = entries_.find(name);
  if (found == entries_.end()) return {};
  return *found;
}

std::pair<std::wstring, std::wstring> HttpHeaders::Find(const std::wstring& name) const {
  const auto found = Find(strings::to_narrow_utf8(name));
  return {strings::to_wide_utf8(found.first), strings::to_wide_utf8(found.second)};
}

std::vector<std::string> HttpHeaders::ToLines() const {
  std::vector<std::string> lines;
  lines.reserve(entries_.size());
  for (const auto& [name, value] : entries_) lines.push_back(name + ": " + value);
  return lines;
}

std::vector<std::string> HttpHeaders::LinesNotIn(const HttpHeaders& other) const {
  std::vector<std::string> lines;
  for (const auto& [name, value] : entries_) {
    if (other.entries_.count(name) == 0) lines.push_back(name + ": " + value);
  }
  return lines;
}

std::pair<std::string, std::string> HttpHeaders::ParseLine(const std::string& line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return {line, {}};
  return {line.substr(0, colon), CleanValue(line.substr(colon + 1))};
}

}  // namespace plx::net
