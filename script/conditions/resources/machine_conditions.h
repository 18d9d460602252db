// The condition kinds about what runs on the machine: devices of the device table, services of the service
// database, running processes, and the antivirus that Windows Security Center reports as active. A failing
// query makes the condition false.
//
// Threading: one thread (see condition.h). The Security Center test initialises COM on that thread for the
// duration of the evaluation.
#pragma once

#include <string>

#include "script/conditions/condition.h"
#include "script/conditions/engine_state_conditions.h"

namespace plx::repository {

// Attributes service-name, friendly-name and description; each given one must equal the device's exactly.
class ConditionDeviceExists : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"is-device-installed";
  const wchar_t* GetName() override { return kName; }
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;

  std::wstring serviceName, friendlyName, description;
};

class ConditionServiceExists : public ConditionWithName {
 public:
  static constexpr const wchar_t* kName = L"is-service-installed";
  const wchar_t* GetName() override { return kName; }
  bool Evaluate(ConditionContext& context) override;
};

class ConditionIsServiceRunning : public ConditionWithName {
 public:
  static constexpr const wchar_t* kName = L"is-service-running";
  const wchar_t* GetName() override { return kName; }
  bool Evaluate(ConditionContext& context) override;
};

// The name (not expanded) is an image file name, compared without regard to case.
class ConditionIsProcessRunning : public ConditionWithName {
 public:
  static constexpr const wchar_t* kName = L"is-process-running";
  const wchar_t* GetName() override { return kName; }
  bool Evaluate(ConditionContext& context) override;
};

// Attributes name and guid. A name compares with the active product's display name; a guid alone with its
// instance GUID; neither asks whether the active product is not Windows Defender.
class ConditionIsVavovoravActiveInWsc : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"is-antivirus-active-in-wsc";
  const wchar_t* GetName() override { return kName; }
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;

  std::wstring name, guid;
  bool hasGuid = false;
};

PLX_CONDITION_NEGATION(ConditionDeviceDoesNotExist, ConditionDeviceExists, L"is-not-device-installed");
PLX_CONDITION_NEGATION(ConditionServiceDoesNotExist, ConditionServiceExists, L"is-not-service-installed");
PLX_CONDITION_NEGATION(ConditionIsNotServiceRunning, ConditionIsServiceRunning, L"is-not-service-running");
PLX_CONDITION_NEGATION(ConditionIsNotProcessRunning, ConditionIsProcessRunning, L"is-not-process-running");
PLX_CONDITION_NEGATION(ConditionIsNotVavovoravActiveInWsc, ConditionIsVavovoravActiveInWsc,
                       L"is-not-antivirus-active-in-wsc");

}  // namespace plx::repository
