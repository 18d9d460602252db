// The condition kinds about the processor and the system disk: processor features from CPUID leaf 1, and
// whether the system disk is a solid-state drive (IDENTIFY DEVICE through an ATA or IDE pass-through).
//
// Threading: one thread (see condition.h).
#pragma once

#include <cstdint>

#include "script/conditions/condition.h"

namespace plx::root {
class cpu_probe_source;
}

namespace plx::repository {

// Attributes ecx and edx: masks of leaf-1 feature bits that must all be set; 0 (or absent) asks nothing.
class ConditionHasProcessorFeatures : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"has-processor-features";
  const wchar_t* GetName() override { return kName; }
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;

  std::uint32_t ecx = 0, edx = 0;
  // The processor asked; null for the one this process runs on (tests describe others).
  const root::cpu_probe_source* processor = nullptr;
};

class ConditionSystemDiskSsd : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"is-system-ssd-disk";
  const wchar_t* GetName() override { return kName; }
  void Load(pugi::xml_node, ConditionContext&) override {}
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;
};

PLX_CONDITION_NEGATION(ConditionHasNotProcessorFeatures, ConditionHasProcessorFeatures, L"has-not-processor-features");

}  // namespace plx::repository
