// Fuzz target: every child element of the document created through the engine's action factory, loaded,
// saved, loaded and saved again; nothing runs. A saved form read back must save the same again.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "engine/state/actions_factory_ex.h"
#include "engine/state/conditions_factory_ex.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "script/actions/action.h"
#include "script/context/contexts.h"
#include "script/fuzz/fuzz_machine.h"

namespace {

using namespace plx::repository;

std::string SaveText(IAction& action) {
  pugi::xml_document document;
  action.Save(document.append_child("x"));
  std::ostringstream out;
  document.document_element().print(out, "", pugi::format_raw);
  return out.str();
}

std::shared_ptr<IAction> LoadElement(pugi::xml_node element, ActionContext& context) {
  std::shared_ptr<IAction> action = context.mActionsFactory->Create(plx::strings::to_wide_utf8(element.name()));
  action->Load(element, context);
  return action;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::AttachFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pugi::xml_document document;
  if (!document.load_buffer(data, size)) return 0;
  static ActionContext* context = [] {
    auto* made = new ActionContext;
    made->mConditionsFactory = std::make_shared<plx::mervik::ConditionsFactoryEx>();
    made->mActionsFactory = std::make_shared<plx::mervik::ActionsFactoryEx>();
    return made;
  }();
  for (pugi::xml_node element : document.document_element().children()) {
    if (element.type() != pugi::node_element) continue;
    std::string first;
    try {
      first = SaveText(*LoadElement(element, *context));
    } catch (const plx::exceptions::detail::base&) {
      continue;  // unknown kinds and malformed conditions
    }
    pugi::xml_document again;
    if (!again.load_string(first.c_str())) std::abort();
    const std::string second = SaveText(*LoadElement(again.document_element(), *context));
    pugi::xml_document third;
    if (!third.load_string(second.c_str())) std::abort();
    if (SaveText(*LoadElement(third.document_element(), *context)) != second) std::abort();
  }
  return 0;
}
