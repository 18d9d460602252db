#include "script/conditions/resources/file_conditions.h"

#include "base/files/operations/file_info.h"
#include "base/files/paths/fs_redirection.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "net/transport/curl.h"
#include "net/transport/win_http.h"
#include "platform/windows.h"
#include "script/conditions/version_range.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repcond", "7E10B4A7", line); }

bool RemoteObjectExists(const std::wstring& url) {
  std::shared_ptr<downloader::HttpBase> transport = downloader::Curl::Create();
  if (!transport) transport = downloader::WinHttp::Create();
  if (!transport) return false;
  return transport->head(url, {}, {}).ok;
}

}  // namespace

void ConditionFileExists::Load(pugi::xml_node element, ConditionContext&) {
  path = xml::Required(element, GetName(), L"path");
}

void ConditionFileExists::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  xml::AppendAttribute(element, L"path", path);
}

bool ConditionFileExists::Evaluate(ConditionContext& context) {
  const std::wstring expanded = context.mSymbols.ExpandPath(path);
  if (expanded.rfind(L"http", 0) == 0) {
    const bool exists = RemoteObjectExists(expanded);
    log::Debug(Site(__LINE__), L"ConditionFileExists: remote object '{}' {}", expanded,
               exists ? L"exists" : L"does not exist");
    return exists;
  }
  bool exists = false;
  {
    files::fs_redirection_auto native;
    const HANDLE file = CreateFileW(expanded.c_str(), SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    exists = file != INVALID_HANDLE_VALUE;
    if (exists) CloseHandle(file);
  }
  log::Debug(Site(__LINE__), L"ConditionFileExists: '{}' {}", expanded, exists ? L"exists" : L"does not exist");
  return exists;
}

void ConditionFileVersion::Load(pugi::xml_node element, ConditionContext&) {
  const pugi::xml_node child = element.child("path");
  if (!child) throw exceptions::error(-1, "ConditionFileVersion: 'path' subelement is not defined!");
  path = strings::to_wide_utf8(child.text().get());
  major = version::ReadChild(element, "major");
  minor = version::ReadChild(element, "minor");
  build = version::ReadChild(element, "build");
  revision = version::ReadChild(element, "revision");
}

void ConditionFileVersion::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  element.append_child("path").text().set(strings::to_narrow_utf8(path).c_str());
  version::SaveChild(element, "major", major);
  version::SaveChild(element, "minor", minor);
  version::SaveChild(element, "build", build);
  version::SaveChild(element, "revision", revision);
}

void ConditionFileVersion::GetVersionRange(std::uint64_t& lower, std::uint64_t& upper) {
  lower = (version::Half(major, minor, 0) << 32) | version::Half(build, revision, 0);
  upper = (version::Half(major, minor, 0xFFFF) << 32) | version::Half(build, revision, 0xFFFF);
}

void ConditionFileVersionMin::GetVersionRange(std::uint64_t& lower, std::uint64_t& upper) {
  ConditionFileVersion::GetVersionRange(lower, upper);
  upper = ~std::uint64_t{0};
}

void ConditionFileVersionMax::GetVersionRange(std::uint64_t& lower, std::uint64_t& upper) {
  ConditionFileVersion::GetVersionRange(lower, upper);
  lower = 0;
}

bool ConditionFileVersion::Evaluate(ConditionContext& context) {
  std::uint64_t lower = 0, upper = 0;
  GetVersionRange(lower, upper);
  const std::wstring expanded = context.mSymbols.ExpandPath(path);
  std::uint64_t actual = 0;
  try {
    const files::file_version v = files::get_version(expanded);
    for (const std::uint16_t part : v.parts) actual = (actual << 16) | part;
    if (actual == 0) throw exceptions::error(static_cast<int>(GetLastError()), "the file version is 0.0.0.0");
  } catch (const exceptions::detail::base&) {
    log::Error(Site(__LINE__), L"plx::files::get_version('{}') has failed!", expanded);
    return false;
  }
  log::Debug(Site(__LINE__), L"ConditionFileVersion: {:x} <= {:x} <= {:x}", lower, actual, upper);
  return lower <= actual && actual <= upper;
}

}  // namespace plx::repository
