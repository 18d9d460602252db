// The policy files of the product instance: the retry of a policy whose write failed ("update_policy") and
// the OEM policy.
#include <mutex>

#include "base/encoding/base64.h"
#include "base/files/paths/path_names.h"
#include "framework/settings/src/property/settings.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "remote/kyrn/branding/download_service.h"
#include "remote/kyrn/instance/product_instance_impl.h"
#include "remote/kyrn/json_members.h"
#include "remote/kyrn/paths/folder_confinement.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/registry/task_scheduler.h"

namespace plx::kyrn {

namespace {

// The first run and the period hold the same number in different units: 300000000 x 100 ns is 30
// seconds, 300000000 microseconds are 300 seconds. Neither constant can replace the other.
constexpr std::int64_t k_first_policy_run = 300000000;      // 100-ns units: 30 seconds
constexpr threading::duration k_policy_period = 300000000;  // microseconds: 5 minutes
constexpr std::int32_t k_policy_runs = 5;

}  // namespace

bool ProductInstanceImpl::PolicyResult() {
  // With no stored value the result stays true, so a policy counts as written until a failure has
  // been recorded.
  bool result = true;
  Instances().GetSettings().GetPropertyOrDefaultBool(k_policy_result_path, &result);
  return result;
}

// Replaces a pending retry with a new one. The task captures `this`, so the object has to outlive
// it; CancelPolicyUpdate is the call that ends the task and waits for it.
void ProductInstanceImpl::SchedulePolicyUpdate() {
  IObjectInstances& instances = Instances();
  // The folders a pending policy may be written to, fixed now: the task takes no lock of the registry.
  std::vector<std::wstring> folders;
  const std::wstring id = instances.GetBrandingLib().GetProductId();
  // Each folder is resolved on its own, so a failure of one still leaves the other usable. The
  // lambda below copies the list, and the task does not depend on this frame.
  for (const auto folder : {&IPaths::GetInstallBrandingDataFolder, &IPaths::GetProductBrandingDataFolder}) {
    try {
      folders.push_back((instances.GetPaths().*folder)(id));
    } catch (const plx::exceptions::detail::base&) {
      // A folder that cannot be resolved takes no file.
    }
  }
  tasklib::task<bool> task = instances.GetTaskScheduler().Schedule(
      "update_policy", [this, folders] { return UpdatePolicyTask(folders); }, UnixTicksNow() + k_first_policy_run,
      k_policy_period, k_policy_runs, 0);
  const std::lock_guard lock(instances.GetMutex());
  if (policy_update_task_) {
    policy_update_task_->cancel();
    // Waits with the registry's mutex held, so a run that needed this mutex would deadlock here.
    // Keep registry locks out of UpdatePolicyTask.
    policy_update_task_->wait_for(threading::infinite);
  }
  policy_update_task_ = std::move(task);
}

// After the return no run of the task is active. A second call finds no task and does nothing.
void ProductInstanceImpl::CancelPolicyUpdate() {
  const std::lock_guard lock(Instances().GetMutex());
  if (!policy_update_task_) return;
  policy_update_task_->cancel();
  policy_update_task_->wait_for(threading::infinite);
  policy_update_task_.reset();
}

void ProductInstanceImpl::ResetPolicyResult() {
  settings::ISettings& settings = Instances().GetSettings();
  // All three writes are made, in this order, before a code is looked at: a failure of the first
  // does not keep the pending data and location from being cleared.
  const std::int32_t codes[] = {settings.SetPropertyInt32(k_policy_result_path, 1),
                                settings.SetPropertyString(k_policy_data_path, L""),
                                settings.SetPropertyString(k_policy_location_path, L"")};
  for (const std::int32_t code : codes) {
    if (code != 0) Log(log::error, __LINE__, "Failed to reset the policy settings: {}", code);
  }
}

void ProductInstanceImpl::BroadcastPolicyChanged() {
  Log(log::info, __LINE__, "policy changed");
  Instances().GetEventRouting().SendJsonEvent("app.product_instance.policy_changed", Json::Value(), {});
}

// Tries once to write the pending policy. Every return of false follows ResetPolicyResult: the
// policy was written, or dropped for good. The returns of true do not reset anything themselves,
// so after a failed write the data and location are still there for another run.
bool ProductInstanceImpl::UpdatePolicyTask(const std::vector<std::wstring>& folders) {
  IObjectInstances& instances = Instances();
  try {
    Log(log::info, __LINE__, "inside policy scheduler task");
    settings::ISettings& settings = instances.GetSettings();
    const std::wstring data = settings.GetPropertyOrDefaultString(k_policy_data_path, L"");
    if (data.empty()) {
      Log(log::error, __LINE__, "empty policy data");
      return true;
    }
    const std::wstring location = settings.GetPropertyOrDefaultString(k_policy_location_path, L"");
    if (location.empty()) {
      Log(log::error, __LINE__, "invalid policy File Location");
      return true;
    }
    // Whoever can write the settings must not write any file with the engine's rights, nor an unsigned policy.
    std::wstring full;
    // The write below uses `full`, the path this check yields, and not the text from the settings,
    // so the path checked and the path written are the same.
    if (!IsInsideFolders(location, folders, &full)) {
      Log(log::error, __LINE__, "Pending policy location '{}' is outside the branding data folders: dropped", location);
      ResetPolicyResult();
      return false;
    }
    std::vector<std::uint8_t> bytes;
    // Has its own handler because bad data will not improve by waiting: a Base64 or verification
    // failure drops the policy, whereas a failed write further down keeps it.
    try {
      bytes = strings::Base64Decode(data);
      instances.GetBrandingDataVerifier().VerifyData(bytes.data(), bytes.size());
    } catch (const std::exception& e) {
      LogException(log::error, __LINE__, e, "Pending policy data do not verify: dropped");
      ResetPolicyResult();
      return false;
    }
    const DWORD code = instances.GetFilesWrapper()->set_file_content_with_lock(full, bytes.data(), bytes.size(), true);
    if (code != 0) {
      Log(log::error, __LINE__, "Failed to write the pending policy to '{}': {}", full, code);
      return true;
    }
    // Cleared before the event goes out, so that a listener reading the settings in response no
    // longer finds the old pending state.
    ResetPolicyResult();
    BroadcastPolicyChanged();
    return false;
  } catch (const plx::exceptions::error& e) {
    LogException(log::error, __LINE__, e, "policy scheduler task failed");
    return true;
  }
}

// Returns true only if at least one key was set. From {"A": {"x": 5, "y": true, "z": 1.5}, "B": 7}
// it sets x=5 in section A, skips y and z, and takes no key from B.
bool OemPolicyToIni(const Json::Value& policy, ini::ini_file& ini) {
  bool any_key = false;
  if (!policy.isObject()) return false;
  for (const std::string& name : policy.getMemberNames()) {
    ini::ini_section& section = ini.get_section(strings::to_wide_utf8(name));
    const Json::Value& members = policy[name];
    if (!members.isObject()) continue;
    for (const std::string& key : members.getMemberNames()) {
      const Json::Value& value = members[key];
      if (value.isString()) {
        section.set_string(strings::to_wide_utf8(key), strings::to_wide_utf8(value.asString()));
      } else if (value.isIntegral() && !value.isBool()) {
        section.set_string(strings::to_wide_utf8(key),
                           value.isInt64() ? std::to_wstring(value.asInt64()) : std::to_wstring(value.asUInt64()));
      } else {
        continue;
      }
      any_key = true;
    }
  }
  return any_key;
}

// Turns the "Policy" object of the OEM file into an INI file, once per installation as the stored
// flag records. The file is read from the install branding folder and the result goes to the
// product branding folder.
void ProductInstanceImpl::GenerateOemPolicy() {
  IObjectInstances& instances = Instances();
  try {
    const std::wstring id = instances.GetBrandingLib().GetModuleProductId();
    const std::wstring oem = files::CombinePath(instances.GetPaths().GetInstallBrandingDataFolder(id), k_oem_file_name);
    if (!instances.GetFilesWrapper()->file_exists(oem)) return;
    const Json::Value document = instances.GetFileCacheManager().GetJson(oem, FileContentKind::Plain).Get();
    const Json::Value* policy = JsonMember(document, {"Policy"});
    if (!policy || policy->empty()) return;
    bool created = false;
    instances.GetSettings().GetPropertyOrDefaultBool(k_oem_policy_created_path, &created);
    if (created) return;
    ini::ini_file ini;
    const bool any_key = OemPolicyToIni(*policy, ini);
    // Leaves without setting the flag, so an OEM file that gains usable keys later is still
    // converted.
    if (!any_key) return;
    const std::wstring folder = instances.GetPaths().GetProductBrandingDataFolder(id);
    instances.GetFilesWrapper()->create_directories(folder);
    const std::wstring target = files::CombinePath(folder, L"oem-policy.def");
    if (!instances.GetIniFile().Save(ini, target)) {
      // GetLastError has to follow the failed Save directly: another system call in between could
      // replace the code.
      throw exceptions::KyrnError(plx::exceptions::error_formatted, static_cast<int>(GetLastError()),
                                  L"Failed to write '{}'", target);
    }
    // Set only after the file is saved, so a failed save is tried again by the next call. If the
    // flag itself cannot be stored, the next call writes the file once more.
    const std::int32_t code = instances.GetSettings().SetPropertyInt32(k_oem_policy_created_path, 1);
    if (code != 0) Log(log::error, __LINE__, "failed to persist oem policy created flag: {}", code);
  } catch (const plx::exceptions::error& e) {
    LogException(log::error, __LINE__, e, "Failed to generate oem policy");
  }
}

}  // namespace plx::kyrn
