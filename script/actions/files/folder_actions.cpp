#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/paths/fs_redirection.h"
#include "base/files/paths/path_names.h"
#include "base/files/paths/volume_paths.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "script/actions/files/file_actions.h"
#include "script/conditions/xml_text.h"
#include "system/processes/security/file_security.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "84F2B6D9", line); }
constexpr std::uint32_t kCreatingDirectory = 25525;
constexpr std::uint32_t kDeletingFile = 25505;
constexpr DWORD kReparsePointEncountered = 4395;  // ERROR_REPARSE_POINT_ENCOUNTERED

using file_steps::Expand;

bool IsPlainFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The names in a folder ("." and ".." left out); false with the last error when it cannot be listed.
bool ListFolder(const std::wstring& folder, std::vector<WIN32_FIND_DATAW>& entries) {
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") entries.push_back(data);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

}  // namespace

void ActionCreateDirectory::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  if (!action_xml::ChildText(element, "path", mPath)) {
    log::Error(Site(__LINE__), "'create-directory' element does not include valid 'path' element!");
  }
  action_xml::ChildText(element, "security-descriptor", mSecurityDescriptor);
  std::wstring reset;
  if (action_xml::ChildText(element, "reset-children", reset)) mResetChildren = action_xml::IsTrue(reset);
}

void ActionCreateDirectory::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "path", mPath);
  action_xml::AppendChild(element, "security-descriptor", mSecurityDescriptor);
  action_xml::AppendChild(element, "reset-children", mResetChildren ? L"true" : L"false");
  SaveCommon(element);
}

std::int32_t ActionCreateDirectory::Execute(ActionContext& context) {
  if (mStartType == StartType::PostUpdate) {
    AddToPostUpdateList(context);
    return 0;
  }
  const std::wstring path = Expand(context, mPath);
  const files::fs_redirection_auto no_redirection;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (mSecurityDescriptor.empty()) return 0;
    // The descriptor is the product's: never hand it to what a link at the path points to.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      log::Error(Site(__LINE__), L"Unable to secure the directory '{}' because it is a link!", path);
      return kReparsePointEncountered;
    }
    if (!systools::SetFileSecurityFromSddl(path, mSecurityDescriptor, false)) {
      const DWORD code = GetLastError();
      log::Error(Site(__LINE__), L"Unable to secure the directory '{}' with error 0x{:08X}!", path, code);
      return static_cast<std::int32_t>(code);
    }
    return 0;
  }
  bool created = false;
  if (!mSecurityDescriptor.empty()) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(mSecurityDescriptor.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
      return static_cast<std::int32_t>(GetLastError());
    }
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    created = files::create_directories(path, &security);
    const DWORD code = GetLastError();
    LocalFree(descriptor);
    SetLastError(code);
  } else {
    created = files::create_directories(path, nullptr);
  }
  if (!created) {
    const DWORD code = GetLastError();
    log::Error(Site(__LINE__), L"Unable to create a directory '{}' with error 0x{:08X}!", path, code);
    return static_cast<std::int32_t>(code);
  }
  log::Info(Site(__LINE__), L"Directory '{}' was successfully created.", path);
  return 0;
}

std::wstring ActionCreateDirectory::GetDescription(ActionContext& context) {
  return FormatDescription(kCreatingDirectory, context.mLanguage, Expand(context, mPath));
}

bool ActionCreateDirectory::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionCreateDirectory*>(other.get());
  return that && platform::iequals(that->mPath, mPath);
}

void ActionDeletePath::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "path", mPath);
  std::wstring cleanup;
  if (action_xml::ChildText(element, "cleanup-directories", cleanup)) mCleanupDirectories = action_xml::IsTrue(cleanup);
}

void ActionDeletePath::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "path", mPath);
  if (mCleanupDirectories) action_xml::AppendChild(element, "cleanup-directories", *mCleanupDirectories ? L"true" : L"false");
  SaveCommon(element);
}

void ActionDeletePath::SetUserSid(const systools::Sid& sid) { mUser = systools::Sid::FromString(sid.ToString()); }

void ActionDeletePath::Stage(ActionContext& context, const std::wstring& path, bool clear) {
  ExtractType type;
  switch (mStartType) {
    case StartType::Auto: type = Autodetect; break;
    case StartType::Immediately: type = Immediately; break;
    case StartType::PostUpdate: type = OnReboot; break;
    default: return;  // a regular action stages nothing
  }
  std::optional<systools::Sid> user;
  if (mUser) user = systools::Sid::FromString(mUser->ToString());
  context.mTransaction.AddFile(path, L"", type, log::level::info, clear, std::move(user));
}

// Depth first, contents before their folder, without recursion: the tree's depth is the disk's, not ours.
std::int32_t ActionDeletePath::Walk(ActionContext& context, const std::wstring& path) {
  if (!IsPlainFolder(GetFileAttributesW(path.c_str()))) {
    Stage(context, path, true);
    return 0;
  }
  struct Frame {
    std::wstring path;
    std::vector<WIN32_FIND_DATAW> entries;
    std::size_t next = 0;
  };
  std::vector<Frame> stack(1);
  stack.back().path = path;
  if (!ListFolder(path, stack.back().entries)) return static_cast<std::int32_t>(GetLastError());
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.entries.size()) {
      Stage(context, top.path, true);
      stack.pop_back();
      continue;
    }
    const WIN32_FIND_DATAW& entry = top.entries[top.next++];
    std::wstring child = top.path + L"\\" + entry.cFileName;
    if (!IsPlainFolder(entry.dwFileAttributes)) {
      Stage(context, child, true);
      continue;
    }
    Frame frame;
    frame.path = std::move(child);
    if (!ListFolder(frame.path, frame.entries)) return static_cast<std::int32_t>(GetLastError());
    stack.push_back(std::move(frame));
  }
  return 0;
}

void ActionDeletePath::CleanUp(ActionContext& context, const std::wstring& path) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = path.find(L'\\', start)) != std::wstring::npos; start = at + 1) {
    parts.push_back(path.substr(start, at - start));
  }
  parts.push_back(path.substr(start));
  for (std::size_t i = parts.size() - 1; i >= 2; --i) {
    std::wstring prefix = parts[0];
    for (std::size_t k = 1; k < i; ++k) prefix += L"\\" + parts[k];
    const DWORD attributes = GetFileAttributesW(prefix.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    if (!IsPlainFolder(attributes)) return;
    Stage(context, prefix, false);
  }
}

std::int32_t ActionDeletePath::Execute(ActionContext& context) {
  const std::wstring path = Expand(context, mPath);
  const files::fs_redirection_auto no_redirection;
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    const std::int32_t result = Walk(context, path);
    if (mCleanupDirectories.value_or(false)) CleanUp(context, path);
    return result;
  }
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  std::vector<std::wstring> matches;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") matches.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  const std::wstring folder = files::get_parent_directory(path);
  std::int32_t result = 0;
  for (const std::wstring& name : matches) result = Walk(context, folder + L"\\" + name);
  return result;
}

std::wstring ActionDeletePath::GetDescription(ActionContext& context) {
  return FormatDescription(kDeletingFile, context.mLanguage, Expand(context, mPath));
}

bool ActionDeletePath::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionDeletePath*>(other.get());
  return that && platform::iequals(that->mPath, mPath) && that->mCleanupDirectories == mCleanupDirectories;
}

void ActionFlushVolumeBuffers::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "path", mPath);
}

void ActionFlushVolumeBuffers::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "path", mPath);
  SaveCommon(element);
}

std::int32_t ActionFlushVolumeBuffers::Execute(ActionContext& context) {
  const std::wstring path = Expand(context, mPath);
  try {
    const std::wstring volume = files::get_volume_guid_path(path);
    const HANDLE handle = CreateFileW(volume.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), L"Unable to open volume '{}'!",
                              volume);
    }
    const bool flushed = FlushFileBuffers(handle);
    const DWORD code = GetLastError();
    CloseHandle(handle);
    if (!flushed) throw exceptions::error(static_cast<int>(code), "Unable to flush volume buffer!");
  } catch (const exceptions::detail::base& e) {
    log::Info(Site(__LINE__), L"Flushing volume '{}' failed with error 0x{:08X}!", path, static_cast<std::uint32_t>(e.code()));
    return e.code();
  }
  log::Info(Site(__LINE__), L"Volume '{}' flushed successfully.", path);
  return 0;
}

bool ActionFlushVolumeBuffers::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionFlushVolumeBuffers*>(other.get());
  return that && platform::iequals(that->mPath, mPath);
}

}  // namespace plx::repository
