// Performs an update of part "setup" whose one install action is deferred, so that the run merges it into
// C:\P\setup\CompleteUpdate.xml; exits 0 when the update succeeded.
#include <memory>
#include <set>
#include <string>

#include <pugixml.hpp>

#include "engine/process/mervik_process.h"
#include "script/actions/action.h"
#include "script/actions/actions_factory.h"

int wmain(int, wchar_t**) {
  plx::mervik::MervikProcess process;
  process.state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
  process.SetGroupDefinitions(std::make_unique<plx::mervik::GroupDefinitions>());
  pugi::xml_document document;
  document.load_string(
      "<create-directory order='1'><path>C:\\new</path><action-start-type>PostUpdate</action-start-type>"
      "</create-directory>");
  auto action = plx::repository::CreateAction(process.state(), L"create-directory");
  action->Load(document.document_element(), process.state());
  plx::repository::Generic(*action).mPart = L"setup";
  plx::mervik::ActionCollection uninstall;
  plx::mervik::ActionCollection install;
  plx::mervik::AddAction(install, action);
  return process.PerformUpdate({L"setup"}, uninstall, install) == 0 ? 0 : 1;
}
