// The product UI peer as the tests drive it (see product_ui_peer.h).
#include "tests/support/product_ui_peer.h"

#include <gtest/gtest.h>

#include "platform/base/wide.h"

namespace plx::testing {

product_ui_peer::product_ui_peer(const temp_machine& machine, const std::wstring& name, const std::string& answer)
    : piped_peer(machine, "product_ui_peer", quoted(platform::to_utf8(name)) + L" " + quoted(answer)) {}

void product_ui_peer::answer(const std::string& answer) {
  send("answer " + answer);
  next("answer");
}

const std::vector<std::string>& product_ui_peer::wait_for_requests(std::size_t n) {
  return wait_for(asked_, n, "state requests");
}

void product_ui_peer::accept_show(bool accept) {
  send(std::string("show ") + (accept ? "accept" : "refuse"));
  next("show");
}

const std::vector<std::string>& product_ui_peer::wait_for_shown(std::size_t n) {
  return wait_for(shown_, n, "main-window requests");
}

void product_ui_peer::survey_answer(const std::string& answer) {
  send("survey " + answer);
  next("survey");
}

void product_ui_peer::hold_surveys(bool hold) {
  send(std::string("survey_hold ") + (hold ? "on" : "off"));
  next("survey_hold");
}

const std::vector<std::string>& product_ui_peer::wait_for_surveys(std::size_t n) {
  return wait_for(surveyed_, n, "post-survey requests");
}

std::string product_ui_peer::show_window() {
  send("window");
  const line fields = next("window");
  return fields.size() > 1 ? fields[1] : std::string();
}

const std::vector<std::string>& product_ui_peer::wait_for(const std::vector<std::string>& kept, std::size_t n,
                                                          const char* what) {
  while (kept.size() < n) {
    const line fields = read();
    if (fields.empty()) {
      ADD_FAILURE() << "the product UI peer ended before " << n << " " << what;
      break;
    }
    if (!keep(fields)) ADD_FAILURE() << "the product UI peer wrote \"" << fields[0] << "\" while " << what << " were awaited";
  }
  return kept;
}

bool product_ui_peer::keep(const line& fields) {
  std::vector<std::string>* into = fields[0] == "asked"      ? &asked_
                                   : fields[0] == "shown"    ? &shown_
                                   : fields[0] == "surveyed" ? &surveyed_
                                                             : nullptr;
  if (!into) return false;
  into->push_back(fields.size() > 1 ? fields[1] : "");
  return true;
}

}  // namespace plx::testing
