// The walk of a stepped GUI flow: its current state (a page number or one of the flow's own steps), the back
// stack of the states it left with next, the table of each state's next state, and the result of the last
// engine operation. It shows a page and turns the answer into the walk's move; the flows decide the rest.
//
// Threading: the engine thread that runs the flow; it lives for one flow call.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <utility>

namespace plx::mervik {

class GuiWizard;

namespace flows {

// The flows' own steps beside the page numbers.
inline constexpr std::int32_t kStepStart = 0;
inline constexpr std::int32_t kStepEnd = 3;
inline constexpr std::int32_t kStepRun = 6;
inline constexpr std::int32_t kStepOffers = 9;
inline constexpr std::int32_t kStepSurvey = 10;

// The outcomes of the engine's operations and of a flow.
inline constexpr int kResultUnset = 1;
inline constexpr int kResultCancelled = 2;
inline constexpr int kResultDone = 3;
inline constexpr int kResultNotStarted = 4;

class FlowWalk {
 public:
  // What a page's answer did: next (left to the caller), handled (back popped, or the page stays), or
  // cancelled (the result is 2 and the flow ends).
  enum class Move { next, handled, cancelled };

  FlowWalk(GuiWizard& host, std::map<std::int32_t, std::int32_t> next, std::int32_t start)
      : state(start), host_(host), next_(std::move(next)) {}

  // Shows `page` while the GUI runs (otherwise the missing-GUI box, and the answer counts as next). Back
  // pops the stack when it holds a state and stays otherwise; any answer but next, back and cancel stays.
  Move ShowPage(std::int32_t page);
  // The common step of the current state's page: next pushes it and goes on to its next state.
  Move ShowStep();
  // The state that follows `from` in the table; 0 for a state missing from it.
  std::int32_t NextOf(std::int32_t from) const;
  // Moves to `to` after pushing the current state.
  void PushAndGo(std::int32_t to);
  // Pops the back stack into the current state; false, changing nothing, when it is empty.
  bool Pop();

  std::int32_t state;
  int result = kResultUnset;
  std::deque<std::int32_t> back;

 private:
  GuiWizard& host_;
  std::map<std::int32_t, std::int32_t> next_;
};

}  // namespace flows
}  // namespace plx::mervik
