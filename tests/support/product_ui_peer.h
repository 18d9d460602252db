// The installed product's user-interface peer (peers/product_ui_peer.cpp) as a test drives it: installed on
// the test's machine and started with its standard streams on pipes, serving the UI instance's endpoint
// `name` in the test's session with a scripted answer to "app.vaz.GetVAZState", and handling (or, as told,
// refusing) "app.windowManager.ShowMainWindow" and "app.setup.RunPostSurvey" (refused until an answer is
// set), and showing the product's window of class "CefHeaderWindow" on request. Lines are read in order,
// blocking (ctest's timeout ends a test whose line never comes); the "asked", "shown" and "surveyed" lines met
// on the way are kept.
//
// Threading: one test thread uses an object.
#pragma once

#include <string>
#include <vector>

#include "tests/support/piped_peer.h"

namespace plx::testing {

class product_ui_peer final : public piped_peer {
 public:
  // `answer`: the JSON text answered to the state request, or "refuse".
  product_ui_peer(const temp_machine& machine, const std::wstring& name, const std::string& answer);

  // The answer from now on.
  void answer(const std::string& answer);
  // Reads on until `n` state requests came; their input texts (compact JSON).
  const std::vector<std::string>& wait_for_requests(std::size_t n);
  // Whether main-window requests are handled from now on (they are at the start).
  void accept_show(bool accept);
  // Reads on until `n` main-window requests came; their input texts (compact JSON).
  const std::vector<std::string>& wait_for_shown(std::size_t n);
  // The post-survey answer from now on: JSON text, or "refuse".
  void survey_answer(const std::string& answer);
  // Whether post-survey requests wait (after their "surveyed" line) until the hold is lifted.
  void hold_surveys(bool hold);
  // Reads on until `n` post-survey requests came; their input texts (compact JSON).
  const std::vector<std::string>& wait_for_surveys(std::size_t n);
  // Shows the product's window (class "CefHeaderWindow") and answers its handle as the peer names it.
  std::string show_window();

 private:
  bool keep(const line& fields) override;
  const std::vector<std::string>& wait_for(const std::vector<std::string>& kept, std::size_t n, const char* what);

  std::vector<std::string> asked_;
  std::vector<std::string> shown_;
  std::vector<std::string> surveyed_;
};

}  // namespace plx::testing
