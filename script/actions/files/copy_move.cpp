#include "base/files/directories/directories.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/fs_redirection.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "script/actions/files/file_actions.h"
#include "script/conditions/xml_text.h"

namespace plx::repository {

namespace {
log::LogSite Site(int line) { return log::LogSite("repactions", "C5A0174E", line); }
constexpr std::uint32_t kCopyingFile = 25528;
}  // namespace

using file_steps::Expand;

void ActionCopyFile::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  mPaths.Load(element, GetName());
}

void ActionCopyFile::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  mPaths.Save(element);
  SaveCommon(element);
}

std::int32_t ActionCopyFile::Execute(ActionContext& context) {
  const files::fs_redirection_auto no_redirection;
  const std::wstring src = Expand(context, mPaths.src);
  const std::wstring dest = Expand(context, mPaths.dest);
  const std::wstring pending = file_steps::Pending(context, src, false);
  std::wstring tmp;
  try {
    tmp = files::get_unique_file_name(files::get_parent_directory(dest), L"plx", L"tmp");
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), std::string_view(e.what()));
    return e.code();
  }
  if (tmp.empty()) {
    log::Error(Site(__LINE__), L"Unable to create a temporary name for file '{}' with error 0x{:08X}!", dest, 2u);
    return ERROR_FILE_NOT_FOUND;
  }
  const bool staged = !pending.empty() && file_steps::IsFile(pending);
  const std::wstring& source = staged ? pending : src;
  if (!CopyFileW(source.c_str(), tmp.c_str(), FALSE)) {
    const DWORD code = GetLastError();
    log::Error(Site(__LINE__), L"Unable to copy file '{}' to '{}' with error 0x{:08X}!", source, tmp, code);
    DeleteFileW(tmp.c_str());
    return static_cast<std::int32_t>(code);
  }
  DWORD flags = MOVEFILE_REPLACE_EXISTING;
  if ((mStartType == StartType::Auto && staged) || mStartType == StartType::PostUpdate) {
    flags |= MOVEFILE_DELAY_UNTIL_REBOOT;
  }
  file_steps::ClearReadOnly(dest);
  file_steps::ClearReadOnly(tmp);
  if (!file_steps::MoveFile(context, tmp, dest.c_str(), flags) &&
      !file_steps::MoveFile(context, tmp, dest.c_str(), flags | MOVEFILE_DELAY_UNTIL_REBOOT)) {
    const DWORD code = GetLastError();
    log::Error(Site(__LINE__), L"Unable to move a file from '{}' to '{}' with error 0x{:08X}!", tmp, dest, code);
    return static_cast<std::int32_t>(code);
  }
  log::Info(Site(__LINE__), L"{}: file '{}' was successfully copied to '{}'.", std::wstring(GetName()), src, dest);
  return 0;
}

std::wstring ActionCopyFile::GetDescription(ActionContext& context) {
  return FormatDescription(kCopyingFile, context.mLanguage, Expand(context, mPaths.src), Expand(context, mPaths.dest));
}

bool ActionCopyFile::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionCopyFile*>(other.get());
  return that && that->mPaths.Equals(mPaths);
}

void ActionMoveFile::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  mPaths.Load(element, GetName());
}

void ActionMoveFile::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  mPaths.Save(element);
  SaveCommon(element);
}

std::int32_t ActionMoveFile::Execute(ActionContext& context) {
  const std::wstring src = Expand(context, mPaths.src);
  const std::wstring dest = Expand(context, mPaths.dest);
  const std::wstring pending = file_steps::Pending(context, src, false);
  bool staged = false;
  if (!pending.empty()) {
    const files::fs_redirection_auto no_redirection;
    staged = files::file_object_exists(pending);
  }
  std::wstring from = src;
  DWORD flags = MOVEFILE_REPLACE_EXISTING;
  if (staged && mStartType == StartType::Immediately) {
    from = pending;
  } else if ((staged && mStartType != StartType::Immediately) || (!staged && mStartType == StartType::PostUpdate)) {
    flags |= MOVEFILE_DELAY_UNTIL_REBOOT;
  }
  bool done = false;
  {
    const files::fs_redirection_auto no_redirection;
    file_steps::ClearReadOnly(from);
    if (!dest.empty()) file_steps::ClearReadOnly(dest);
    if (!dest.empty()) {
      done = file_steps::MoveFile(context, from, dest.c_str(), flags);
    } else if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
      done = file_steps::MoveFile(context, from, nullptr, flags);
    } else if (file_steps::IsFolder(from)) {
      done = RemoveDirectoryW(from.c_str());
    } else {
      done = DeleteFileW(from.c_str());
    }
  }
  if (done) {
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
      log::Info(Site(__LINE__), L"{}: file '{}' was successfully moved after reboot to '{}'.", std::wstring(GetName()),
                from, dest);
    } else {
      log::Info(Site(__LINE__), L"{}: file '{}' was successfully immediately moved to '{}'.", std::wstring(GetName()),
                from, dest);
    }
    return 0;
  }
  const DWORD code = GetLastError();
  log::Warning(Site(__LINE__), L"Unable to move file '{}' to '{}' with error 0x{:08X}!", from, dest, code);
  if (mStartType != StartType::Immediately) AddToPostUpdateList(context);
  return static_cast<std::int32_t>(code);
}

bool ActionMoveFile::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionMoveFile*>(other.get());
  return that && that->mPaths.Equals(mPaths);
}

}  // namespace plx::repository
