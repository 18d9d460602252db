#include <utility>
#include <vector>

#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/files/files.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/base/wide.h"
#include "script/actions/properties/property_actions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "system/processes/security/file_security.h"
#include "system/processes/security/privileges.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "9B47F2E6", line); }

using Mapping = std::vector<std::pair<DWORD, std::wstring>>;

const Mapping& LabelTable() {
  static const Mapping table = {
      {0x0000, L"Untrusted"}, {0x1000, L"Low"}, {0x2000, L"Medium"}, {0x3000, L"High"}, {0x4000, L"System"}};
  return table;
}

const Mapping& PolicyTable() {
  static const Mapping table = {{0, L"ReadWriteExecute"}, {1, L"ReadExecute"}, {2, L"WriteExecute"},
                                {3, L"Execute"},          {4, L"ReadWrite"},   {5, L"Read"},
                                {6, L"Write"},            {7, L"NoAccess"}};
  return table;
}

DWORD Lookup(const Mapping& table, const wchar_t* table_name, const std::wstring& name) {
  for (const auto& [value, text] : table) {
    if (text == name) return value;
  }
  throw exceptions::error(exceptions::error_formatted, -1, L"{}: unknown string '{}'!", std::wstring(table_name),
                          name);
}

void LoadBool(const pugi::xml_node& element, const char* name, bool& out) {
  std::wstring text;
  if (action_xml::ChildText(element, name, text)) out = action_xml::IsTrue(text);
}

const wchar_t* BoolText(bool value) { return value ? L"true" : L"false"; }

// The folders whose rights belong to the system, asked of the machine each time (not cached: the known
// folders are the machine's, not the process's).
std::vector<std::wstring> SystemFolders() {
  std::vector<std::wstring> out;
  for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_ProgramData,
                                  &FOLDERID_Windows, &FOLDERID_System, &FOLDERID_UserProfiles}) {
    try {
      out.push_back(files::remove_trailing_separator(files::get_known_folder_path(*id)));
    } catch (const exceptions::detail::base& e) {
      log::Warning(Site(__LINE__), "{}", e.what());
    }
  }
  return out;
}

// 0, or the last error of the application, logged either way.
std::int32_t Apply(const std::wstring& sddl, const std::wstring& path, bool reset_children) {
  if (systools::SetFileSecurityFromSddl(path, sddl, reset_children)) {
    log::Info(Site(__LINE__), L"The security descriptor '{}' on file object '{}' was successfully applied.", sddl,
              path);
    return 0;
  }
  const DWORD code = GetLastError();
  log::Error(Site(__LINE__), L"Unable to set file access '{}' on file object '{}' with error 0x{:08X}!", sddl, path,
             code);
  return static_cast<std::int32_t>(code);
}

}  // namespace

DWORD MandatoryLabelMapping(const std::wstring& name) { return Lookup(LabelTable(), L"MandatoryLabelMapping", name); }
DWORD AccessPolicyMapping(const std::wstring& name) { return Lookup(PolicyTable(), L"AccessPolicyMapping", name); }

bool StopsParentWalk(const std::wstring& folder) {
  const std::wstring name = files::get_file_name(folder);
  if (name.empty() || (name.size() >= 2 && name[1] == L':')) return true;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  const std::wstring bare = files::remove_trailing_separator(folder);
  for (const std::wstring& known : SystemFolders()) {
    if (platform::iequals(bare, known)) return true;
  }
  return false;
}

void ActionSetMandatoryLabel::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "path", mPath);
  action_xml::ChildText(element, "mandatory-level", mMandatoryLevel);
  action_xml::ChildText(element, "access-policy", mAccessPolicy);
  LoadBool(element, "inherit", mInherit);
}

void ActionSetMandatoryLabel::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "path", mPath);
  action_xml::AppendChild(element, "mandatory-level", mMandatoryLevel);
  action_xml::AppendChild(element, "access-policy", mAccessPolicy);
  action_xml::AppendChild(element, "inherit", BoolText(mInherit));
  SaveCommon(element);
}

std::int32_t ActionSetMandatoryLabel::Execute(ActionContext& context) {
  const std::wstring path = context.mSymbols.ExpandPath(mPath);
  const DWORD policy = AccessPolicyMapping(mAccessPolicy);
  const DWORD label = MandatoryLabelMapping(mMandatoryLevel);
  if (systools::SetMandatoryLabel(path, label, policy, mInherit)) {
    log::Info(Site(__LINE__), L"Mandatory level to a file object '{}' applied successfully.", path);
    return 0;
  }
  const DWORD code = GetLastError();
  log::Error(Site(__LINE__), L"Unable to set mandatory access level on file object '{}' with error 0x{:08X}!", path,
             code);
  return static_cast<std::int32_t>(code);
}

bool ActionSetMandatoryLabel::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionSetMandatoryLabel*>(other.get());
  return that && platform::iequals(that->mPath, mPath);
}

void ActionSetFileAccess::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "path", mPath);
  action_xml::ChildText(element, "security-descriptor", mSecurityDescriptor);
  LoadBool(element, "reset-children", mResetChildren);
  LoadBool(element, "set-parents", mSetParents);
}

void ActionSetFileAccess::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "path", mPath);
  action_xml::AppendChild(element, "security-descriptor", mSecurityDescriptor);
  action_xml::AppendChild(element, "reset-children", BoolText(mResetChildren));
  action_xml::AppendChild(element, "set-parents", BoolText(mSetParents));
  SaveCommon(element);
}

std::int32_t ActionSetFileAccess::Execute(ActionContext& context) {
  const std::wstring path = context.mSymbols.ExpandPath(mPath);
  bool restore_before = false, ownership_before = false;
  systools::EnablePrivilege(L"SeRestorePrivilege", true, &restore_before);
  systools::EnablePrivilege(L"SeTakeOwnershipPrivilege", true, &ownership_before);
  std::int32_t result = Apply(mSecurityDescriptor, path, mResetChildren);
  if (mSetParents) {
    for (std::wstring folder = files::get_parent_directory(path); !StopsParentWalk(folder);
         folder = files::get_parent_directory(folder)) {
      result = Apply(mSecurityDescriptor, folder, false);
    }
  }
  systools::EnablePrivilege(L"SeTakeOwnershipPrivilege", ownership_before);
  systools::EnablePrivilege(L"SeRestorePrivilege", restore_before);
  return result;
}

bool ActionSetFileAccess::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionSetFileAccess*>(other.get());
  return that && platform::iequals(that->mPath, mPath);
}

}  // namespace plx::repository
