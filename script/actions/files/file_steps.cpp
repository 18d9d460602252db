#include "script/actions/files/file_steps.h"

#include "base/crypto/sha256.h"
#include "base/files/operations/file_operations.h"
#include "base/helpers/file_content.h"
#include "base/log/front_end.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::repository::file_steps {

namespace {
log::LogSite Site(int line) { return log::LogSite("repactions", "0F6B3E95", line); }
}  // namespace

std::wstring Expand(ActionContext& context, const std::wstring& text) { return context.mSymbols.ExpandPath(text); }

std::wstring Pending(ActionContext& context, const std::wstring& path, bool by_source) {
  std::wstring found;
  if (context.mTransaction.FindInTransaction(path, by_source, found)) return found;
  if (context.mTransaction.FindInHelpers(path, by_source, found)) return found;
  return {};
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ClearReadOnly(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(path.c_str(), files::normalize_attributes(attributes));
}

bool MoveFile(ActionContext& context, const std::wstring& from, const wchar_t* to, DWORD flags) {
  if (!MoveFileExW(from.c_str(), to, flags)) return false;
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) context.mRebootNeeded = true;
  return true;
}

void TwoPaths::Load(pugi::xml_node element, const wchar_t* name) {
  if (!action_xml::ChildText(element, "src", src)) {
    log::Error(Site(__LINE__), L"'{}' element does not include valid 'src' element!", std::wstring(name));
  }
  if (!action_xml::ChildText(element, "dest", dest)) {
    log::Error(Site(__LINE__), L"'{}' element does not include valid 'dest' element!", std::wstring(name));
  }
}

void TwoPaths::Save(pugi::xml_node element) const {
  action_xml::AppendChild(element, "src", src);
  action_xml::AppendChild(element, "dest", dest);
}

bool TwoPaths::Equals(const TwoPaths& other) const {
  return platform::iequals(src, other.src) && platform::iequals(dest, other.dest);
}

std::vector<std::uint8_t> Digest(const std::wstring& path) {
  const std::vector<std::uint8_t> content = files::get_file_content(path);
  std::vector<std::uint8_t> digest(32);
  root::sha256_compute(content.data(), content.size(), digest.data());
  return digest;
}

}  // namespace plx::repository::file_steps
