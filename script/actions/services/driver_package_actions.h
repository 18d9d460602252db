// The driver package kinds: "install-driver-inf" and "uninstall-driver-inf" install and remove the package
// of a network component, described by INF files, through the product's setup-information tool; the engine
// only picks the tool of the native platform, skips an installation whose driver file is already in place,
// and on removal takes away the devices, the service key and the driver file.
//
// Threading: one thread (see action.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/actions/action.h"

namespace plx::repository {

class ActionDriverInf : public ActionGeneric {
 public:
  // The first non-empty of the expanded service name, catalog name, Plug and Play id and driver file.
  std::wstring GetDescription(ActionContext& context) override;

  // Runs the tool with the operation ("install" or "uninstall"); its exit code, 2 when the platform has no
  // tool, or the error code of a failure to start or wait for it.
  std::int32_t RunInfTool(const wchar_t* operation, ActionContext& context, const std::wstring& pnp_id,
                          const std::wstring& catalog, bool with_inf_files);

  std::wstring mPnpId;
  std::vector<std::wstring> mInfPaths;
  std::wstring mServiceName, mSysPath, mCatalogName;

 protected:
  ~ActionDriverInf() = default;
  virtual std::uint32_t DescriptionId() const = 0;
  // Service name, catalog, Plug and Play id and driver file equal ignoring case.
  bool SameTexts(const ActionDriverInf& other) const;
};

class ActionInstallDriverInf : public ActionDriverInf {
 public:
  const wchar_t* GetName() override { return L"install-driver-inf"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0 at once when the service exists and its file already equals the new one; else the tool's exit code of
  // the installation (after a removal of the old package when asked).
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mDriverPath;
  bool mUninstallOld = true;

 protected:
  std::uint32_t DescriptionId() const override { return 25512; }
};

class ActionUninstallDriverInf : public ActionDriverInf {
 public:
  const wchar_t* GetName() override { return L"uninstall-driver-inf"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // The tool's exit code of the removal (devices, service key and driver file go whatever it returned), or
  // the error of setting the driver file aside.
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

 protected:
  std::uint32_t DescriptionId() const override { return 25513; }
};

// The tool's command line: the tool, "/<operation>", "/netservice:<id>" and "/catalog:<name>" when given,
// then the INF files as arguments; every text quoted as a command line carries it.
std::wstring InfToolCommandLine(const std::wstring& tool, const wchar_t* operation, const std::vector<std::wstring>& infs,
                                const std::wstring& pnp_id, const std::wstring& catalog);

}  // namespace plx::repository
