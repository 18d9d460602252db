// Test library: an update assistant whose answers come from "uat_answers.txt" in its own folder, one
// "key=value" a line, read at every call; a missing key answers false:
//   update=1            UpdateLatestPartInfo changes the latest record ...
//   update_version=HEX  ... to this version (length 7, time 9, signature bytes 0xAB) ...
//   update_reason=TEXT  ... and writes this reason (at most 100 characters kept)
//   forbidden=1         IsVersionForbidden answers true ...
//   forbidden_reason=T  ... with this reason
//   CheckOne=1, CheckTwo=1   what the two version checks answer
// Each call of UpdateLatestPartInfo and IsVersionForbidden appends a line to "uat_calls.txt" beside it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "packages/engine/pkg_uat.h"
#include "platform/files/files.h"
#include "platform/modules/modules.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace {

using PartView = plx::mervik::PartInfoView;

std::wstring Folder() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&Folder), &self);
  wchar_t path[1024] = {};
  GetModuleFileNameW(self, path, 1024);
  std::wstring text = path;
  return text.substr(0, text.find_last_of(L'\\'));
}

std::map<std::string, std::string> Answers() {
  std::map<std::string, std::string> answers;
  const HANDLE file = CreateFileW((Folder() + L"\\uat_answers.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return answers;
  char buffer[4096] = {};
  DWORD read = 0;
  ReadFile(file, buffer, sizeof buffer - 1, &read, nullptr);
  CloseHandle(file);
  std::string text(buffer, read);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const auto equals = line.find('='); equals != std::string::npos) {
      answers[line.substr(0, equals)] = line.substr(equals + 1);
    }
    at = end + 1;
  }
  return answers;
}

void Record(const std::string& line) {
  const HANDLE file = CreateFileW((Folder() + L"\\uat_calls.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::string Narrow(const char16_t* text) {
  std::size_t length = 0;
  while (text[length]) ++length;
  return plx::platform::to_utf8(plx::platform::from_utf16le(reinterpret_cast<const std::uint8_t*>(text), length * 2));
}

void WriteReason(const std::string& reason, char16_t* buffer, std::uint32_t capacity) {
  const std::size_t count = std::min<std::size_t>(reason.size(), capacity - 1);
  for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<char16_t>(static_cast<unsigned char>(reason[i]));
}

bool UpdateLatestPartInfo(const char16_t* repository, const PartView* installed, PartView* latest, char16_t* reason,
                          std::uint32_t capacity) {
  char line[256];
  std::snprintf(line, sizeof line, "update repo=%s type=%s installed=%x latest=%x", Narrow(repository).c_str(),
                Narrow(latest->type).c_str(), installed->version, latest->version);
  Record(line);
  auto answers = Answers();
  if (answers["update"] != "1") return false;
  latest->version = static_cast<std::uint32_t>(std::stoul(answers["update_version"], nullptr, 16));
  latest->length = 7;
  latest->time = 9;
  std::memset(latest->signature, 0xAB, sizeof latest->signature);
  WriteReason(answers["update_reason"], reason, capacity);
  return true;
}

bool IsVersionForbidden(const char16_t* caller, std::uint32_t version, char16_t* reason, std::uint32_t capacity) {
  char line[256];
  std::snprintf(line, sizeof line, "forbidden caller=%s version=%x", Narrow(caller).c_str(), version);
  Record(line);
  auto answers = Answers();
  if (answers["forbidden"] != "1") return false;
  WriteReason(answers["forbidden_reason"], reason, capacity);
  return true;
}

bool CheckOne() { return Answers()["CheckOne"] == "1"; }
bool CheckTwo() { return Answers()["CheckTwo"] == "1"; }

PLX_EXPORT("UpdateLatestPartInfo", UpdateLatestPartInfo);
PLX_EXPORT("IsVersionForbidden", IsVersionForbidden);
PLX_EXPORT("CheckOne", CheckOne);
PLX_EXPORT("CheckTwo", CheckTwo);

}  // namespace
