// Fuzz target: an action list loaded through the engine's action factory, saved, and loaded again. Faulty
// elements are dropped when first loaded; what was loaded saves into elements that load again, one action
// each.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <pugixml.hpp>

#include "engine/state/mervik_state.h"
#include "script/actions/actions_factory.h"
#include "script/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::repository::fuzzing::AttachFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx::repository;
  pugi::xml_document document;
  if (!document.load_buffer(data, size)) return 0;
  static plx::mervik::MervikState* state = new plx::mervik::MervikState;
  std::vector<std::shared_ptr<IAction>> actions;
  ParseActionList(document.document_element(), actions, *state);
  for (const auto& action : actions) {
    action->ToXmlString();
    action->IsEqual(action, *state);
  }
  pugi::xml_document saved;
  SaveActionList(actions, saved.append_child("action-list"));
  std::vector<std::shared_ptr<IAction>> again;
  ParseActionList(saved.document_element(), again, *state);
  if (again.size() != actions.size()) std::abort();
  return 0;
}
