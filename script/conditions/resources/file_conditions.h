// The condition kinds about files: whether a file, folder or remote object exists, and the version of a
// file's version resource. Paths pass through the context's symbols first.
//
// Threading: one thread (see condition.h).
#pragma once

#include <cstdint>
#include <string>

#include "script/conditions/condition.h"

namespace plx::repository {

// A path starting with "http" is a remote object asked for with a HEAD request; any other path is local,
// folders included, seen without WOW64 file-system redirection.
class ConditionFileExists : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"file-exists";
  const wchar_t* GetName() override { return kName; }
  // Raises "'{}' element does not include valid 'path' attribute!".
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;

  std::wstring path;
};

// Children path (required), major, minor, build and revision (-1 when absent).
class ConditionFileVersion : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"is-file-version";
  const wchar_t* GetName() override { return kName; }
  // Raises "ConditionFileVersion: 'path' subelement is not defined!".
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;
  // High half major.minor, low half build.revision; missing parts 0 below and 0xFFFF above.
  virtual void GetVersionRange(std::uint64_t& lower, std::uint64_t& upper);

  std::wstring path;
  std::int32_t major = -1, minor = -1, build = -1, revision = -1;
};

class ConditionFileVersionMin : public ConditionFileVersion {
 public:
  static constexpr const wchar_t* kName = L"is-file-version-min";
  const wchar_t* GetName() override { return kName; }
  void GetVersionRange(std::uint64_t& lower, std::uint64_t& upper) override;
};

class ConditionFileVersionMax : public ConditionFileVersion {
 public:
  static constexpr const wchar_t* kName = L"is-file-version-max";
  const wchar_t* GetName() override { return kName; }
  void GetVersionRange(std::uint64_t& lower, std::uint64_t& upper) override;
};

PLX_CONDITION_NEGATION(ConditionFileDoesNotExist, ConditionFileExists, L"file-does-not-exist");

}  // namespace plx::repository
