// Fixture of the telemetry client's tests: the record sender's fixture (a fresh machine, the collector
// reached as "collector.dorad.test", config.def) without registering the record formats, which the test's
// standalone sender does, on a machine whose clock runs `scale()` times faster than real time.
//
// Thread safety: construct and destroy on the test's main thread.
#pragma once

#include <string>

#include "telemetry/client/module/tolbin_client_module.h"
#include "telemetry/records/tests/support/sender_fixture.h"

namespace plx::tolbin_client::testing {

class client_test : public sender_test {
 protected:
  virtual double scale() const { return 1; }
  bool registers_formats() const override { return false; }
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = sender_test::profile();
    p.time_scale = scale();
    return p;
  }

  static std::shared_ptr<ITolbinClientModule> module() { return ModuleInterface().Acquire(); }

  // How many lines of the client log at `level` have exactly this text.
  static int client_lines(int level, const std::string& text) {
    int n = 0;
    for (const auto& call : plx::log::testing::calls_snapshot()) {
      if (call.level == level && call.site.rfind("tolbin|", 0) == 0 && call.text == text) ++n;
    }
    return n;
  }
};

// The text of what `action` raised, empty when it raised nothing.
template <class F>
std::string raised(F action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace plx::tolbin_client::testing
