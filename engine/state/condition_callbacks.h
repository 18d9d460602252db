// The two interfaces through which the engine's own conditions and actions reach the install process. The
// order of the operations is part of the interface.
//
// Threading: called on the thread that runs the engine's operation.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace plx::mervik {

class IConditionCallback {
 public:
  virtual ~IConditionCallback() = default;
  // The installed product's edition code.
  virtual std::int32_t GetCurrentEdition() = 0;
  // A slot that no condition calls.
  virtual bool Reserved() { return false; }
  virtual bool IsAutoDeploymentBlacklisted(const std::wstring& group) = 0;
};

class IActionCallback {
 public:
  virtual ~IActionCallback() = default;
  virtual std::int32_t AcsExtractFile(const std::wstring& group, const std::wstring& source,
                                      const std::wstring& destination) = 0;
  virtual std::int32_t AcsCommitFiles(const std::set<std::wstring>& parts) = 0;
  virtual std::int32_t AcsInstallProducts(std::uint32_t progress) = 0;
  // Each null argument keeps the stored text.
  virtual std::int32_t AcsSetNewInstaller(const wchar_t* launcher, const wchar_t* parameters,
                                          const wchar_t* directory) = 0;
};

}  // namespace plx::mervik
