// The outcome buttons' restart choice and page answer.
#include "ui/setup/pages/outro/outcome_choice.h"

#include "engine/gui/setup_gui_messages.h"

// Ids are compared whole and case-sensitively. An id without a match gives nullopt instead of a
// default choice, so PxBehav_Outro::OnCommand can hand it on.
std::optional<OutcomeChoice> OutcomeChoiceOf(const std::wstring& id) {
  if (id == L"restart_now") return OutcomeChoice{true, plx::mervik::kGuiNext};
  if (id == L"restart_later" || id == L"done") return OutcomeChoice{false, plx::mervik::kGuiNext};
  if (id == L"cancel" || id == L"close") return OutcomeChoice{false, plx::mervik::kGuiCancel};
  return std::nullopt;
}
