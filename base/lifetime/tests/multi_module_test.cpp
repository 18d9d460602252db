// The host program with the host's connectors and two libraries, each with its own copy of the lifetime
// framework: one storage block for all three, each singleton created once, and exit actions in longevity
// order across the modules at the host's exit, at a library's unload hook and at its detach.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/modules/modules.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/modules/tests/modules/installed_module.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace {

using lines = std::vector<std::string>;

class MultiModule : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/lifetime_host.exe"), "lifetime_host");
    plx::testing::install_file(machine(), PLX_TEST_LIFETIME_MODULE_A, "Program Files\\Test\\trace_a.dll");
    plx::testing::install_file(machine(), PLX_TEST_LIFETIME_MODULE_B, "Program Files\\Test\\trace_b.dll");
  }

  // The host's trace, its storage lines checked to name one block and then shortened to "<module>:storage".
  lines run_host(const std::wstring& mode) {
    const plx::testing::program_output run = plx::testing::run_program(
        L"\"C:\\Program Files\\Test\\lifetime_host.exe\" " + mode +
        L" \"C:\\Program Files\\Test\\trace_a.dll\" \"C:\\Program Files\\Test\\trace_b.dll\"");
    EXPECT_TRUE(run.started) << GetLastError();
    EXPECT_EQ(run.exit_code, 0u) << run.text;
    const std::string& text = run.text;

    lines trace;
    std::set<std::string> blocks;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find(":storage:");
      if (at != std::string::npos) {
        blocks.insert(line.substr(at + 9));
        line.resize(at + 8);
      }
      trace.push_back(line);
    }
    EXPECT_EQ(blocks.size(), 1u) << text;
    return trace;
  }
};

const lines start = {
    "host:storage",        "host:create:201006", "host:create:200500", "host:create:50",
    "a:storage",           "a:create:201009",    "a:create:201006",    "a:create:200999",
    "a:create:150",        "b:storage",          "b:create:201007",    "b:create:200999",
    "b:create:100500",     "b:create:20",        "a:storage",          "b:storage",
};

lines concat(lines a, const lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The lines of one module, in their order.
lines of(const lines& trace, const std::string& module) {
  lines out;
  for (const auto& l : trace) {
    if (l.rfind(module + ":", 0) == 0) out.push_back(l);
  }
  return out;
}

TEST_F(MultiModule, HostExitRunsEveryModulesGroupsByLongevityThenTheDetachesTheRest) {
  const lines trace = run_host(L"exit");
  // The host's callbacks: highest first; among equal ones the later registration first.
  const lines host_exit = concat(start, {
                                            "host:exit",
                                            "a:destroy:201009",
                                            "b:destroy:201007",
                                            "a:destroy:201006",
                                            "host:destroy:201006",
                                            "b:destroy:200999",
                                            "a:destroy:200999",
                                            "host:destroy:200500",
                                            "host:destroy:50",
                                        });
  ASSERT_GE(trace.size(), host_exit.size());
  EXPECT_EQ(lines(trace.begin(), trace.begin() + static_cast<long>(host_exit.size())), host_exit);
  // The libraries' detaches, in whichever order the loader takes them, run what is below 200000, and only
  // then are the libraries' statics destroyed (also the one made after the host's first exit registration).
  const lines rest(trace.begin() + static_cast<long>(host_exit.size()), trace.end());
  EXPECT_EQ(of(rest, "a"), (lines{"a:destroy:150", "a:static:2", "a:static:1"}));
  EXPECT_EQ(of(rest, "b"), (lines{"b:destroy:100500", "b:destroy:20", "b:static:2", "b:static:1"}));
  EXPECT_EQ(rest.size(), 7u);
  const auto first_static =
      std::find_if(rest.begin(), rest.end(), [](const std::string& l) { return l.find(":static:") != l.npos; });
  EXPECT_TRUE(std::all_of(first_static, rest.end(), [](const std::string& l) { return l.find(":static:") != l.npos; }))
      << "a library's static went before another library's exit actions";
}

TEST_F(MultiModule, HostSingletonsMadeAfterTheLibrariesKeepTheSameExitOrder) {
  const lines trace = run_host(L"late");
  const lines created = {
      "a:storage",       "a:create:201009", "a:create:201006",   "a:create:200999",    "a:create:150",
      "b:storage",       "b:create:201007", "b:create:200999",   "b:create:100500",    "b:create:20",
      "a:storage",       "b:storage",       "host:storage",      "host:create:201006", "host:create:200500",
      "host:create:50",  "host:exit",
  };
  // The host announced 201006 after a did: the host's group of 201006 now goes first.
  const lines host_exit = concat(created, {
                                              "a:destroy:201009",
                                              "b:destroy:201007",
                                              "host:destroy:201006",
                                              "a:destroy:201006",
                                              "b:destroy:200999",
                                              "a:destroy:200999",
                                              "host:destroy:200500",
                                              "host:destroy:50",
                                          });
  ASSERT_GE(trace.size(), host_exit.size());
  EXPECT_EQ(lines(trace.begin(), trace.begin() + static_cast<long>(host_exit.size())), host_exit);
  const lines rest(trace.begin() + static_cast<long>(host_exit.size()), trace.end());
  EXPECT_EQ(of(rest, "a"), (lines{"a:destroy:150", "a:static:2", "a:static:1"}));
  EXPECT_EQ(of(rest, "b"), (lines{"b:destroy:100500", "b:destroy:20", "b:static:2", "b:static:1"}));
  EXPECT_EQ(rest.size(), 7u);
}

TEST_F(MultiModule, UnloadingLibrariesRunsTheirActionsAndTheHostForgetsTheirCallbacks) {
  const lines trace = run_host(L"unload");
  EXPECT_EQ(trace, concat(start, {
                                     "host:free b",
                                     "b:destroy:201007",
                                     "b:destroy:200999",
                                     "b:destroy:100500",
                                     "b:destroy:20",
                                     "b:static:2",
                                     "b:static:1",
                                     "host:unload a",
                                     "a:destroy:201009",
                                     "a:destroy:201006",
                                     "a:destroy:200999",
                                     "host:free a",
                                     "a:destroy:150",
                                     "a:static:2",
                                     "a:static:1",
                                     "host:exit",
                                     "host:destroy:201006",
                                     "host:destroy:200500",
                                     "host:destroy:50",
                                 }));
}

}  // namespace

namespace {

class EngineExports : public plx::testing::machine_test {};

TEST_F(EngineExports, TheEngineCarriesTheUnloadHook) {
  plx::testing::install_file(machine(), PLX_TEST_ENGINE_MODULE, "Program Files\\Test\\Mervik.dll");
  HMODULE engine = LoadLibraryW(L"C:\\Program Files\\Test\\Mervik.dll");
  ASSERT_NE(engine, nullptr) << GetLastError();
  FARPROC hook = GetProcAddress(engine, "on_dorad_dll_unload");
  ASSERT_NE(hook, nullptr);
  reinterpret_cast<void (*)()>(reinterpret_cast<void (*)()>(hook))();  // nothing registered: runs nothing
  EXPECT_TRUE(FreeLibrary(engine));
}

}  // namespace
