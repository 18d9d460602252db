#include "script/actions/links/link_actions.h"

#include <regex>

#include "base/files/directories/directories.h"
#include "base/files/directories/directory_enum.h"
#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/fs_redirection.h"
#include "base/files/paths/path_names.h"
#include "base/files/paths/reparse_points.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "script/conditions/xml_text.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "6A93E1C0", line); }
constexpr std::uint32_t kCreatingHardlink = 25529;

using file_steps::Expand;

[[noreturn]] void RaiseLastError(const std::wstring& text) {
  throw exceptions::error(static_cast<int>(GetLastError()), strings::to_narrow_utf8(text).c_str());
}

// A fresh temporary name in the link's folder, created with the folder; the placeholder file that reserved
// the name is removed so that the link can take it.
std::wstring TemporaryName(const std::wstring& folder) {
  files::create_directories(folder, nullptr);
  std::wstring tmp = files::get_unique_file_name(folder, L"plx", L"tmp");
  DeleteFileW(tmp.c_str());
  return tmp;
}

}  // namespace

std::wstring MaskExpression(const std::wstring& mask) {
  static const std::wstring special = L"\\^$.|?+()[]{}";
  std::wstring out;
  for (const wchar_t c : mask) {
    if (c == L'*') {
      out += L".*";
    } else {
      if (special.find(c) != std::wstring::npos) out += L'\\';
      out += c;
    }
  }
  return out;
}

void ActionLinkGeneric::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  mPaths.Load(element, GetName());
}

void ActionLinkGeneric::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  mPaths.Save(element);
  SaveCommon(element);
}

bool ActionLinkGeneric::AtReboot(const std::wstring& pending, const std::wstring& link) const {
  if (mStartType == StartType::PostUpdate) return true;
  return mStartType == StartType::Auto && ((!pending.empty() && file_steps::IsFile(pending)) || file_steps::IsFile(link));
}

std::vector<std::pair<std::wstring, std::wstring>> ActionLinkGeneric::Pairs(ActionContext& context,
                                                                            const std::wstring& src,
                                                                            const std::wstring& dest) {
  if (src.find(L'*') == std::wstring::npos) return {{src, dest}};
  const std::wstring folder = files::get_parent_directory(src);
  const std::wstring mask = files::get_file_name(src);
  if (folder.find(L'*') != std::wstring::npos) {
    throw exceptions::error(ERROR_INVALID_PARAMETER, "Wildcards can be processed only in file component.");
  }
  const std::wregex expression(MaskExpression(mask), std::regex::ECMAScript);
  std::vector<std::wstring> entries;
  files::enum_directory(folder, entries, L"*", false, false);
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  for (const std::wstring& entry : entries) {
    std::wstring future = file_steps::Pending(context, entry, true);
    if (future.empty()) future = entry;
    const DWORD attributes = GetFileAttributesW(future.c_str());
    const bool taken = platform::iequals(future, entry) || attributes == INVALID_FILE_ATTRIBUTES ||
                       (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!taken) continue;
    const std::wstring name = files::get_file_name(future);
    if (std::regex_match(name, expression)) pairs.emplace_back(future, dest + L"\\" + name);
  }
  return pairs;
}

std::int32_t ActionLinkGeneric::Execute(ActionContext& context) {
  const std::wstring kind = Kind();
  log::Info(Site(__LINE__), L"Executing '{}', from '{}' to '{}'", kind, mPaths.src, mPaths.dest);
  std::int32_t result = 0;
  try {
    const std::wstring src = Expand(context, mPaths.src);
    const std::wstring dest = Expand(context, mPaths.dest);
    for (const auto& [target, link] : Pairs(context, src, dest)) {
      try {
        LinkOne(context, target, link);
      } catch (const exceptions::error& e) {
        log::Error(Site(__LINE__), e, L"{} ('{}' -> '{}')", kind, target, link);
        if (result == 0) result = e.code() != 0 ? e.code() : static_cast<std::int32_t>(ERROR_GEN_FAILURE);
      } catch (const std::exception& e) {
        if (kind != L"CreateSymlink") throw;
        log::Error(Site(__LINE__), e, L"{} ('{}' -> '{}')", kind, target, link);
        if (result == 0) result = static_cast<std::int32_t>(ERROR_GEN_FAILURE);
      }
    }
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), e, L"Exception in '{}', from '{}' to '{}'", kind, mPaths.src, mPaths.dest);
  }
  return result;
}

void ActionCreateHardlink::LinkOne(ActionContext& context, const std::wstring& target, const std::wstring& link) {
  const std::wstring pending = file_steps::Pending(context, target, false);
  const std::wstring& existing = pending.empty() ? target : pending;
  const std::wstring tmp = TemporaryName(files::get_parent_directory(link));
  if (!CreateHardLinkW(tmp.c_str(), existing.c_str(), nullptr)) {
    const DWORD code = GetLastError();
    log::Warning(Site(__LINE__), L"Unable to create a hard link of '{}' in '{}' with error 0x{:08X}!", existing, tmp, code);
    if (!CopyFileW(existing.c_str(), tmp.c_str(), FALSE)) {
      RaiseLastError(fmt::format(L"Unable to create a copy of '{}' in '{}'!", existing, tmp));
    }
  }
  const DWORD flags = AtReboot(pending, link) ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT : 0;
  file_steps::ClearReadOnly(tmp);
  file_steps::ClearReadOnly(link);
  if (!file_steps::MoveFile(context, tmp, link.c_str(), flags)) {
    RaiseLastError(fmt::format(L"Unable to move a file from '{}' to '{}'!", tmp, link));
  }
}

std::wstring ActionCreateHardlink::GetDescription(ActionContext& context) {
  return FormatDescription(kCreatingHardlink, context.mLanguage, Expand(context, mPaths.src),
                           Expand(context, mPaths.dest));
}

bool ActionCreateHardlink::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionCreateHardlink*>(other.get());
  return that && that->mPaths.Equals(mPaths);
}

void ActionCreateSymlink::LinkOne(ActionContext& context, const std::wstring& target, const std::wstring& link) {
  const files::fs_redirection_auto no_redirection;
  log::Info(Site(__LINE__), L"Creating a symbolic link in '{}' to '{}'.", link, target);
  const std::wstring pending = file_steps::Pending(context, target, false);
  const std::wstring& existing = pending.empty() ? target : pending;
  const DWORD attributes = GetFileAttributesW(existing.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    RaiseLastError(fmt::format(L"Unable to retrieve attributes of the file '{}'!", existing));
  }
  const std::wstring folder = files::get_parent_directory(link);
  std::wstring text;
  if (!files::make_relative_path(folder, target, text)) text = target;

  const DWORD link_attributes = GetFileAttributesW(link.c_str());
  if (link_attributes != INVALID_FILE_ATTRIBUTES && !(link_attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      files::is_symlink(link)) {
    const HANDLE handle = CreateFileW(link.c_str(), SYNCHRONIZE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) RaiseLastError(fmt::format(L"Unable to open file '{}'!", link));
    std::wstring stored;
    try {
      stored = files::get_reparse_target(handle);
    } catch (...) {
      CloseHandle(handle);
      throw;
    }
    CloseHandle(handle);
    if (platform::iequals(stored, text)) {
      log::Info(Site(__LINE__), "The symbolic link already exists with correct target. There's nothing to do.");
      return;
    }
  }

  const std::wstring tmp = TemporaryName(folder);
  const DWORD flags = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  if (!CreateSymbolicLinkW(tmp.c_str(), text.c_str(), flags)) {
    const DWORD code = GetLastError();
    log::Warning(Site(__LINE__), L"Unable to create a symbolic link of '{}' in '{}' with error 0x{:08X}!", target, tmp,
                 code);
    if (!CopyFileW(existing.c_str(), tmp.c_str(), FALSE)) {
      const DWORD copy_error = GetLastError();
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(copy_error),
                              L"Unable to create a copy of '{}' in '{}' with error {:#010x}!", existing, tmp, copy_error);
    }
  }
  file_steps::ClearReadOnly(tmp);
  file_steps::ClearReadOnly(link);
  const DWORD now = GetFileAttributesW(link.c_str());
  const bool folder_there = now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY);
  const bool reparse = now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_REPARSE_POINT);
  if (AtReboot(pending, link)) {
    if (folder_there && !files::delete_on_reboot(link, !reparse)) {
      RaiseLastError(fmt::format(L"Unable to delete existing target '{}'!", link));
    }
    if (!file_steps::MoveFile(context, tmp, link.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT)) {
      RaiseLastError(
          fmt::format(L"Unable to schedule moving temporary file to its target location ('{}' -> '{}')!", tmp, link));
    }
    if (folder_there) context.mRebootNeeded = true;
    return;
  }
  if (folder_there && !files::remove_directory(!reparse, link, false, 1)) {
    RaiseLastError(fmt::format(L"Unable to delete existing target '{}'!", link));
  }
  if (!file_steps::MoveFile(context, tmp, link.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    RaiseLastError(fmt::format(L"Unable to move temporary file to its target location ('{}' -> '{}')!", tmp, link));
  }
}

bool ActionCreateSymlink::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionCreateSymlink*>(other.get());
  return that && that->mPaths.Equals(mPaths);
}

}  // namespace plx::repository
