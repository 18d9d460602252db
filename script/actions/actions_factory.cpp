

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "script/actions/actions_factory.h"
#include "script/actions/browsers/browser_actions.h"
#include "script/actions/extract_actions.h"
#include "script/actions/files/file_actions.h"
#include "script/actions/firewall/firewall_actions.h"
#include "script/actions/install_products_action.h"
#include "script/actions/links/link_actions.h"
#include "script/actions/network/network_actions.h"
#include "script/actions/processes/process_actions.h"
#include "script/actions/programs/program_actions.h"
#include "script/actions/properties/property_actions.h"
#include "script/actions/registry/registry_actions.h"
#include "script/actions/services/driver_actions.h"
#include "script/actions/services/driver_filter_actions.h"
#include "script/actions/services/driver_package_actions.h"
#include "script/actions/services/service_actions.h"
#include "script/actions/shell/shell_actions.h"
#include "script/actions/users/for_each_user.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include <algorithm>

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "A4E1907C", line); }

[[noreturn]] void NoParser(std::wstring_view name) {
  throw exceptions::error(exceptions::error_formatted, -1, L"ActionsFactory: no parser was found for '{}' action!",
                          std::wstring(name));
}

}  // namespace

ActionsFactory::ActionsFactory() {
  // Catalogue order; the kinds of later script issues register here when they come.
  Register<ActionExtractFile>();
  Register<ActionCopyFile>();
  Register<ActionMoveFile>();
  Register<ActionCreateHardlink>();
  Register<ActionCreateSymlink>();
  Register<ActionCreateDirectory>();
  Register<ActionSetRegistry>();
  Register<ActionDeleteRegistryValue>();
  Register<ActionDeleteRegistryKey>();
  Register<ActionCommit>();
  Register<ActionDeletePath>();
  Register<ActionFlushVolumeBuffers>();
  Register<ActionInstallService>();
  Register<ActionUninstallService>();
  Register<ActionStartService>();
  Register<ActionStopService>();
  Register<ActionInstallDriver>();
  Register<ActionInstallDriver_Extract>();
  Register<ActionInstallDriver_Register>();
  Register<ActionUninstallDriver>();
  Register<ActionStartDriver>();
  Register<ActionStopDriver>();
  // Programs, processes, events and devices.
  Register<ActionRunProgram>();
  Register<ActionRunPowershellScript>();
  Register<ActionSelfRegister>();
  Register<ActionSelfUnregister>();
  Register<ActionCallDllFunction>();
  Register<ActionCloseProcess>();
  Register<ActionSetEvent>();
  Register<ActionDeviceIoControl>();
  // Driver packages and filters, and the partner products.
  Register<ActionInstallDriverInf>();
  Register<ActionUninstallDriverInf>();
  Register<ActionRegisterDriverFilter>();
  Register<ActionUnregisterDriverFilter>();
  Register<ActionInstallProducts>();
  // Properties, rights, per-user, shortcuts, scheduled tasks, HTTP, certificates, named actions, firewall
  // rules and browser extensions.
  Register<ActionSetProperty>();
  Register<ActionDeleteProperty>();
  Register<ActionSetMandatoryLabel>();
  Register<ActionSetFileAccess>();
  Register<ActionForEachUser>();
  Register<ActionCreateShortcut>();
  Register<ActionDeleteScheduledTask>();
  Register<ActionHttp>();
  Register<ActionInstallCertificate>();
  Register<ActionCallNamedAction>();
  Register<ActionAddWinFwRule>();
  Register<ActionDeleteWinFwRule>();
  Register<ActionInstallChromeExtension>();
  Register<ActionInstallFirefoxExtension>();
  Register<ActionUninstallFirefoxExtension>();
}

std::shared_ptr<IAction> ActionsFactory::Create(std::wstring_view name) const {
  const auto found = creators_.find(name);
  if (found == creators_.end()) NoParser(name);
  return found->second();
}

std::shared_ptr<IAction> CreateAction(ActionContext& context, const wchar_t* name) {
  if (!context.mActionsFactory) NoParser(name);
  return context.mActionsFactory->Create(name);
}

void ParseActionList(pugi::xml_node list, std::vector<std::shared_ptr<IAction>>& actions, ActionContext& context) {
  for (pugi::xml_node child : list.children()) {
    if (child.type() != pugi::node_element) continue;
    try {
      std::shared_ptr<IAction> action = CreateAction(context, xml::Name(child).c_str());
      action->Load(child, context);
      actions.push_back(std::move(action));
    } catch (const exceptions::detail::base& e) {
      log::Warning(Site(__LINE__), "{}", e.what());
    }
  }
}

void SaveActionList(const std::vector<std::shared_ptr<IAction>>& actions, pugi::xml_node list) {
  for (const std::shared_ptr<IAction>& action : actions) action->Save(list.append_child(pugi::node_element));
}

void OrderActions(std::vector<std::shared_ptr<IAction>>& actions) {
  std::stable_sort(actions.begin(), actions.end(),
                   [](const auto& a, const auto& b) { return Generic(*a).mOrder < Generic(*b).mOrder; });
}

ActionGeneric& Generic(IAction& action) {
  auto* generic = dynamic_cast<ActionGeneric*>(&action);
  if (!generic) throw exceptions::fatal(-1, "An action without the common children!");
  return *generic;
}

}  // namespace plx::repository
