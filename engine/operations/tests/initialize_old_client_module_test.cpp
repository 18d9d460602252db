// A telemetry client module of an older interface version in place of the built-in one: the engine's
// initialisation cannot set up the run's analytics, says why, and the preparation ends the run with 8.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/log/tests/recording_logger.h"
#include "engine/operations/tests/operations_fixture.h"
#include "framework/mi/implementations.h"
#include "framework/mi/module_wrapper.h"
#include "telemetry/client/module/tolbin_client_module.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::tolbin_client {
namespace {

// Reports interface version 5; nothing of it is ever used, as its version is checked first.
class OldClientModule final : public mi::Module<ITolbinClientModule> {
 public:
  static constexpr unsigned longevity = 201020;
  unsigned InterfaceVersion() const override { return 5; }
  const char* ImplementationTypeName() const noexcept override { return "OldClientModule"; }
  std::shared_ptr<ITolbinClient> InitializeGlobalStandAlone(const std::wstring&) override { return nullptr; }
  std::shared_ptr<ITolbinClient> InitializeAsEventRoutingSender() override { return nullptr; }
  void Destroy(threading::duration) override {}
  std::shared_ptr<ITolbinClient> GetClient() override { return nullptr; }
  std::shared_ptr<ITolbinClient> CreateClient(const std::wstring&) override { return nullptr; }
  std::shared_ptr<ITolbinEvent> CreateEvent() override { return nullptr; }
  void SetLogFile(const std::wstring&) override {}
  std::uint64_t GetSamplingKey() override { return 0; }
  void SetSamplingKey(std::uint64_t) override {}
  bool IsPersistent(const EventType&) override { return false; }
  void SetPersistent(const EventType&, bool) override {}
};

}  // namespace

// This program's module in place of the built-in one.
std::shared_ptr<ITolbinClientModule> detail::CreateTolbinClientModule() {
  return mi::ModuleWrapper<OldClientModule, ITolbinClientModule, OldClientModule>::Acquire();
}

}  // namespace plx::tolbin_client

namespace plx::mervik::testing {
namespace {

class OldClientModule : public OperationsTest {};

bool Logged(int level, const std::string& part) {
  for (const auto& call : log::testing::calls_snapshot()) {
    if (call.level == level && call.text.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST_F(OldClientModule, TheInitialisationFailsWithTheVersionErrorAndTheRunEndsWithEight) {
  // An installation: nothing before the initialisation ends the preparation.
  Start(1, 2);
  EXPECT_FALSE(process().Initialize(nullptr));
  EXPECT_FALSE(storage().GetEventManager());
  EXPECT_TRUE(Logged(log::level::fatal, "plx::tolbin_client::ITolbinClientModule")) << "the version error is told";

  EXPECT_EQ(process().PrepareOperation(), std::optional<std::uint32_t>(8u));
  EXPECT_EQ(process().gui(), nullptr) << "no GUI after a failed initialisation";
}

}  // namespace
}  // namespace plx::mervik::testing
