// The stepped flows' page step and back stack.
#include "engine/gui/flows/flow_walk.h"

#include "engine/gui/gui_wizard.h"
#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/setup_gui_messages.h"

namespace plx::mervik::flows {

FlowWalk::Move FlowWalk::ShowPage(std::int32_t page) {
  const std::int32_t answer = host_.IsGuiRunning(true) ? SetupGuiShowPage(page) : kGuiNoAnswer;
  switch (answer) {
    case kGuiNoAnswer:
    case kGuiNext:
      return Move::next;
    case kGuiBack:
      Pop();
      return Move::handled;
    case kGuiCancel:
      result = kResultCancelled;
      return Move::cancelled;
    default:
      return Move::handled;
  }
}

FlowWalk::Move FlowWalk::ShowStep() {
  const Move move = ShowPage(state);
  if (move == Move::next) PushAndGo(NextOf(state));
  return move;
}

std::int32_t FlowWalk::NextOf(std::int32_t from) const {
  const auto found = next_.find(from);
  return found == next_.end() ? kStepStart : found->second;
}

void FlowWalk::PushAndGo(std::int32_t to) {
  back.push_back(state);
  state = to;
}

bool FlowWalk::Pop() {
  if (back.empty()) return false;
  state = back.back();
  back.pop_back();
  return true;
}

}  // namespace plx::mervik::flows
