// The product instance of the Kyrn module: which instance data answers for a product (the application
// instance, the generated view of the suite product, or the installer instance), applying a newly received
// signed instance and refreshing the stored one, the policy files the instance names (downloaded, or kept
// in the settings and written by the "update_policy" task when the write failed), the OEM policy turned into
// "oem-policy.def" once, the co-branding resources, and the change events on the bus.
//
// Threading: any thread. State changes and apply/refresh run under the registry's recursive mutex; the
// policy task runs on the task processor; the change handler on the bus's threads.
#pragma once

#include <json/json.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ini/ini_file.h"
#include "remote/kyrn/adapters/event_routing.h"
#include "remote/kyrn/cobranding/cobranding_resources.h"
#include "remote/kyrn/instance/product_instance.h"
#include "remote/kyrn/instance/product_instance_data.h"
#include "remote/kyrn/registry/object_base.h"
#include "tasks/processor/tasks/task.h"

namespace plx::kyrn {

// The OEM file of the install branding data folder, whose "Policy" becomes "oem-policy.def".
inline constexpr const wchar_t* k_oem_file_name = L"oem.json";
inline constexpr const wchar_t* k_oem_policy_created_path = L"pxcfg://settings/Oem/policyCreated";

// The OEM file's "Policy" as INI: each member a section, each string or integer member of a section a key
// (other members skipped). Whether any key resulted.
bool OemPolicyToIni(const Json::Value& policy, ini::ini_file& ini);

class ProductInstanceImpl final : public ObjectBase<IProductInstance> {
 public:
  explicit ProductInstanceImpl(IObjectInstances& instances);
  ~ProductInstanceImpl() override;

  std::shared_ptr<IProductInstanceDataInternal> GetProductInstanceData(branding::Product product, bool installer_only,
                                                                       bool require_application_instance) override;
  std::shared_ptr<IProductInstanceDataInternal> GetProductInstanceData(const std::wstring& product_id,
                                                                       bool installer_only,
                                                                       bool require_application_instance) override;
  std::shared_ptr<IProductInstanceDataInternal> GetThisProductInstanceData(bool installer_only,
                                                                           bool require_application_instance) override;
  void ApplyProductInstance(const std::string& signed_instance) override;
  void SetChangeEventKeys(const std::vector<std::string>& keys) override;
  void RefreshProductInstance() override;
  void Initialize() override;
  void UpdateCobrandingGuiResources() override { cobranding_.UpdateCobrandingGuiResources(); }

 private:
  void ProcessProductInstance(const std::shared_ptr<IProductInstanceDataInternal>& data);
  void BroadcastPiChangedEvent(const Json::Value& json);
  void SchedulePolicyUpdate();
  void CancelPolicyUpdate();
  void ResetPolicyResult();
  void BroadcastPolicyChanged();
  void StorePiVersion(const std::wstring& product_id);
  void RemoveObsoleteModuleFiles(const std::shared_ptr<IProductInstanceDataInternal>& old);
  void GenerateOemPolicy();
  // True while the pending policy should be tried again.
  bool UpdatePolicyTask(const std::vector<std::wstring>& folders);
  bool PolicyResult();

  std::vector<std::string> change_event_keys_;
  adapters::Cookie instance_changed_registration_;
  std::optional<tasklib::task<bool>> policy_update_task_;
  std::atomic<bool> policy_changed_{false};
  CobrandingResources cobranding_;
};

}  // namespace plx::kyrn
