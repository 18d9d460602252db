// The outcome buttons of the result pages (the result page and the uninstall progress page's outcome): which
// restart choice and which page answer each button's id stands for.
//
// Threading: any thread (no state).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct OutcomeChoice {
  bool restart_now = false;  // LocalStorage::restart_now
  std::int32_t answer = 0;   // the page's answer
};

// "restart_now": restart, next; "restart_later", "done": no restart, next; "cancel", "close": no restart,
// cancel; nullopt for any other id.
std::optional<OutcomeChoice> OutcomeChoiceOf(const std::wstring& id);
