// Fixture of the telemetry client's tests: the record sender's fixture (a fresh machine, the collector
// reached as "collector.dorad.test", config.def) without registering the record formats, which the test's
// standalone sender does, on a machine whose clock runs `scale()` times faster than real time; and its
// variant whose collector is down until the machine restarts.
//
// Thread safety: construct and destroy on the test's main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/machine/machine.h"
#include "telemetry/client/module/tolbin_client_module.h"
#include "telemetry/records/tests/support/sender_fixture.h"
#include "tests/support/machine_fixture.h"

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

// A client test whose first collector is down: config.def names "down.dorad.test", whose address the machine
// sends to a loopback port that refuses every connection, until restart() restarts the machine and names the
// test's collector again.
class collector_down_test : public client_test {
 protected:
  double scale() const override { return 1000; }
  std::string config() const override { return "[Analytics.Tolbin]\r\nHostName=down.dorad.test\r\n"; }
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = client_test::profile();
    p.document["network"]["endpoints"]["192.0.2.78"] = "127.0.0.1:" + std::to_string(tn::update_server::refusing_port());
    return p;
  }
  void SetUp() override {
    client_test::SetUp();
    const std::string hosts =
        std::string(k_collector_address) + " collector.dorad.test\r\n192.0.2.78 down.dorad.test\r\n";
    plx::files::set_file_content(L"C:\\Windows\\System32\\drivers\\etc\\hosts", hosts.data(), hosts.size(),
                                 plx::files::content_create_always);
  }
  // `machine restart`, then config.def as `config_def` (naming the collector).
  void restart(const std::string& config_def = k_collector_config) {
    SetClientSettingsForTesting(nullptr);
    settings.reset();
    ASSERT_EQ(plx::testing::run_machine_tool("restart"), 0);
    plx::platform::attach_machine(machine().root());
    use_config(config_def);
  }
  // How often each event of type <first>.n came to the collector, by n.
  std::map<std::int32_t, int> arrivals(std::int32_t first) const {
    std::map<std::int32_t, int> numbers;
    for (const auto& envelope : collector.v3_envelopes()) {
      for (const auto& record : envelope.record()) {
        for (const auto& event : record.event()) {
          if (event.type_size() == 2 && event.type(0) == first) ++numbers[event.type(1)];
        }
      }
    }
    return numbers;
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
