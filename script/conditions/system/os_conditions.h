// The condition kinds about the Windows the engine runs on and about the engine's own build: platform,
// version, product type, languages, the system volume's file system, build flavour and brand. Each reads
// the system when it is evaluated; a failing system call is logged and makes the condition false.
//
// Threading: one thread (see condition.h).
#pragma once

#include <cstdint>
#include <string>

#include "script/conditions/condition.h"
#include "script/conditions/engine_state_conditions.h"

namespace plx::repository {

class ConditionOsPlatform : public ConditionWithName {
 public:
  static constexpr const wchar_t* kName = L"is-os-platform";
  const wchar_t* GetName() override { return kName; }
  bool Evaluate(ConditionContext& context) override;
};

// The version families: children major, minor, sp-major, sp-minor and build, -1 when absent.
class ConditionOsVersion : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"is-os-version";
  const wchar_t* GetName() override { return kName; }
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;
  // Bounds whose high half is major.minor and whose low half is the build, or sp-major.sp-minor.
  virtual void GetVersionRange(std::uint64_t& lower, std::uint64_t& upper);

  std::int32_t major = -1, minor = -1, spMajor = -1, spMinor = -1, build = -1;
};

class ConditionOsVersionMin : public ConditionOsVersion {
 public:
  static constexpr const wchar_t* kName = L"is-os-version-min";
  const wchar_t* GetName() override { return kName; }
  void GetVersionRange(std::uint64_t& lower, std::uint64_t& upper) override;
};

class ConditionOsVersionMax : public ConditionOsVersion {
 public:
  static constexpr const wchar_t* kName = L"is-os-version-max";
  const wchar_t* GetName() override { return kName; }
  void GetVersionRange(std::uint64_t& lower, std::uint64_t& upper) override;
};

// "workstation" or "server".
class ConditionIsOsFlag : public ConditionWithName {
 public:
  static constexpr const wchar_t* kName = L"is-os-flag";
  const wchar_t* GetName() override { return kName; }
  bool Evaluate(ConditionContext& context) override;
};

// Attribute id, or primary with an optional sublang; 0 means not given. Tests the user interface language.
class ConditionIsOsLanguage : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"is-os-language";
  const wchar_t* GetName() override { return kName; }
  // Raises "'{}' element does not include valid 'primary' attribute!" without id and primary.
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;

  std::uint32_t id = 0, primary = 0, sublang = 0;

 protected:
  bool Matches(std::uint32_t language, const wchar_t* prefix) const;
};

// The same test of the context's language.
class ConditionIsProductLanguage : public ConditionIsOsLanguage {
 public:
  static constexpr const wchar_t* kName = L"is-dorad-language";
  const wchar_t* GetName() override { return kName; }
  bool Evaluate(ConditionContext& context) override;
};

class ConditionOsFileSystem : public ConditionWithName {
 public:
  static constexpr const wchar_t* kName = L"is-os-filesystem";
  const wchar_t* GetName() override { return kName; }
  bool Evaluate(ConditionContext& context) override;
};

// "debug" or "release", or the processor the engine is built for: "x86", "x64", "arm64".
class ConditionIsCompilation : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"is-compilation";
  const wchar_t* GetName() override { return kName; }
  // Raises "'{}' element does not include valid 'type' attribute!".
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;

  std::wstring type;
};

// The running product's brand id ("dorad", ...).
class ConditionIsBrand : public ConditionWithName {
 public:
  static constexpr const wchar_t* kName = L"is-brand";
  const wchar_t* GetName() override { return kName; }
  bool Evaluate(ConditionContext& context) override;
};

PLX_CONDITION_NEGATION(ConditionIsNotOsFlag, ConditionIsOsFlag, L"is-not-os-flag");
PLX_CONDITION_NEGATION(ConditionIsNotOsLanguage, ConditionIsOsLanguage, L"is-not-os-language");
PLX_CONDITION_NEGATION(ConditionIsNotProductLanguage, ConditionIsProductLanguage, L"is-not-dorad-language");
PLX_CONDITION_NEGATION(ConditionIsNotCompilation, ConditionIsCompilation, L"is-not-compilation");
PLX_CONDITION_NEGATION(ConditionIsNotBrand, ConditionIsBrand, L"is-not-brand");

}  // namespace plx::repository
