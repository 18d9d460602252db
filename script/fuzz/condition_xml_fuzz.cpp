// Fuzz target: condition XML loaded through the engine's factory as the scripts' containers are, saved,
// loaded again and evaluated. Loading never fails for a well-formed document: faulty elements are dropped.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <pugixml.hpp>

#include "engine/state/conditions/conditions_factory_ex.h"
#include "script/conditions/logical_conditions.h"
#include "script/context/contexts.h"
#include "script/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::repository::fuzzing::AttachFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx::repository;
  pugi::xml_document document;
  if (!document.load_buffer(data, size)) return 0;
  static ActionContext* context = [] {
    auto* made = new ActionContext;
    made->mConditionsFactory = std::make_shared<plx::mervik::ConditionsFactoryEx>();
    return made;
  }();
  ConditionAnd list;
  list.Load(document.document_element(), *context);
  list.Evaluate(*context);
  pugi::xml_document saved;
  pugi::xml_node container = saved.append_child("condition");
  list.Save(container.append_child(pugi::node_element));
  ConditionAnd again;
  again.Load(container, *context);
  // The saved form is one and-list holding what was loaded.
  if (again.children.size() != 1) std::abort();
  again.Evaluate(*context);
  return 0;
}
