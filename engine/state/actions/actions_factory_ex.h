// The engine's action factory: the base registrations, with the actions that need the install process
// replaced by subclasses that reach it through the MervikState they are given as context.
//
// Threading: built once by MervikState, read-only afterwards; actions run on the engine's thread.
#pragma once

#include "script/actions/actions_factory.h"
#include "script/actions/extract_actions.h"
#include "script/actions/install_products_action.h"
#include "script/actions/services/driver_actions.h"
#include "script/actions/services/driver_package_actions.h"
#include "script/actions/services/service_actions.h"

namespace plx::mervik {

class ActionsFactoryEx : public repository::ActionsFactory {
 public:
  ActionsFactoryEx();

  // The file out of the group's installed package into the state's transaction: the action callback's
  // AcsExtractFile with the three texts as loaded.
  class ActionExtractFileEx : public repository::ActionExtractFile {
   public:
    std::int32_t Execute(repository::ActionContext& context) override;
  };

  // Once per list, the action callback's AcsCommitFiles with the parts the operation updates.
  class ActionCommitEx : public repository::ActionCommit {
   public:
    std::int32_t Execute(repository::ActionContext& context) override;
  };

  // The action callback's AcsInstallProducts with the default progress amount.
  class ActionInstallProductsEx : public repository::ActionInstallProducts {
   public:
    std::int32_t Execute(repository::ActionContext& context) override;
  };

  // Asks the self-protection driver to set up its secure objects, then tries once more, without waiting,
  // to own the engine's secure mutex as well. Always 0.
  class ActionInitSecureObjectsEx : public repository::ActionGeneric {
   public:
    const wchar_t* GetName() override { return L"init-secure-objects"; }
    void Load(pugi::xml_node element, repository::ActionContext& context) override { LoadCommon(element, context); }
    void Save(pugi::xml_node element) override;
    std::int32_t Execute(repository::ActionContext& context) override;
    bool IsEqual(std::shared_ptr<repository::IAction> other, repository::ActionContext& context) override;
  };

  // The base installation with the repair entry of RunOnce kept as it was; the network configuration's
  // "try again later" results put the action on the post-update list and ask for a reboot.
  class ActionInstallDriverInfEx : public repository::ActionInstallDriverInf {
   public:
    std::int32_t Execute(repository::ActionContext& context) override;
  };

  // Records the installer that follows this one through the action callback; children not given keep
  // the recorded values.
  class ActionSetNewInstaller : public repository::ActionGeneric {
   public:
    const wchar_t* GetName() override { return L"set-new-installer"; }
    void Load(pugi::xml_node element, repository::ActionContext& context) override;
    void Save(pugi::xml_node element) override;
    std::int32_t Execute(repository::ActionContext& context) override;
    // Any two are equal.
    bool IsEqual(std::shared_ptr<repository::IAction> other, repository::ActionContext& context) override;

    std::wstring mLauncher, mParams, mDirectory;
    bool mLauncherGiven = false, mParamsGiven = false, mDirectoryGiven = false;
  };

  // Removes a product that an older setup registered with Security Center: its WMI instance (by the
  // "guid" child, which must be a braced GUID), then its provider key, with the restore privilege.
  class ActionDeleteObsoleteInWsc : public repository::ActionGeneric {
   public:
    void Load(pugi::xml_node element, repository::ActionContext& context) override;
    void Save(pugi::xml_node element) override;
    std::int32_t Execute(repository::ActionContext& context) override;
    // Of the same kind, with the same guid (exact text).
    bool IsEqual(std::shared_ptr<repository::IAction> other, repository::ActionContext& context) override;

    std::wstring mGuid;

   protected:
    virtual const wchar_t* WmiClass() const = 0;
    // Below HKLM, ending in a backslash.
    virtual const wchar_t* ProviderFolder() const = 0;
  };
  class ActionDeleteObsoleteAvInWsc : public ActionDeleteObsoleteInWsc {
   public:
    const wchar_t* GetName() override { return L"delete-obsolete-av-in-wsc"; }

   protected:
    const wchar_t* WmiClass() const override { return L"VavovoravProduct"; }
    const wchar_t* ProviderFolder() const override { return L"SOFTWARE\\Microsoft\\Security Center\\Provider\\Av\\"; }
  };
  class ActionDeleteObsoleteFwInWsc : public ActionDeleteObsoleteInWsc {
   public:
    const wchar_t* GetName() override { return L"delete-obsolete-fw-in-wsc"; }

   protected:
    const wchar_t* WmiClass() const override { return L"FirewallProduct"; }
    const wchar_t* ProviderFolder() const override { return L"SOFTWARE\\Microsoft\\Security Center\\Provider\\Fw\\"; }
  };

  // The uninstall kinds: the base removal; during an uninstall a service that still runs (or starts)
  // needs a reboot to go.
  class ActionUninstallDriverInfEx : public repository::ActionUninstallDriverInf {
   public:
    std::int32_t Execute(repository::ActionContext& context) override;
  };
  class ActionUninstallDriverEx : public repository::ActionUninstallDriver {
   public:
    std::int32_t Execute(repository::ActionContext& context) override;
  };
  class ActionUninstallServiceEx : public repository::ActionUninstallService {
   public:
    std::int32_t Execute(repository::ActionContext& context) override;
  };
};

class MervikState;
class IActionCallback;

// The engine state an engine action runs in; exceptions::fatal for any other context. Callback also
// raises exceptions::error when the state has no action callback.
MervikState& EngineState(repository::ActionContext& context);
IActionCallback& Callback(repository::ActionContext& context);

}  // namespace plx::mervik
