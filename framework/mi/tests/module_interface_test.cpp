#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/lifetime/exit_actions.h"
#include "base/storage/typed_values.h"
#include "framework/mi/module_created_flag.h"
#include "framework/mi/module_interface.h"
#include "framework/mi/module_wrapper.h"
#include "framework/mi/implementations.h"
#include "platform/modules/modules.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace mi = plx::mi;

class ITestModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::test::ITestModule";
  static constexpr unsigned interface_version = 5;
  static void on_missing_instance() { throw plx::exceptions::error(-1, "Test module already unloaded."); }
  virtual int Answer() const = 0;
};

template <unsigned Interface, unsigned Check = 1, unsigned Base = 3>
class test_module : public mi::Module<ITestModule> {
 public:
  unsigned InterfaceVersion() const override { return Interface; }
  unsigned VersionCheckVersion() const override { return Check; }
  unsigned BaseVersion() const override { return Base; }
  const char* ImplementationTypeName() const noexcept override { return "plx::test::impl::TestModule"; }
  int Answer() const override { return 42; }
};

struct module_config {
  static constexpr unsigned longevity = 201050;
};

template <class Impl>
std::shared_ptr<ITestModule> create() {
  return mi::ModuleWrapper<Impl, ITestModule, module_config>::Acquire();
}

template <class Impl>
using access = mi::ModuleInterface<ITestModule, &create<Impl>>;

std::string this_program() {
  std::wstring path(4096, L'\0');
  path.resize(GetModuleFileNameW(GetModuleHandleW(nullptr), path.data(), static_cast<DWORD>(path.size())));
  return plx::platform::to_utf8(path);
}

std::string mismatch_text(const std::string& interface_name, unsigned expected, unsigned implemented) {
  const std::string module = "Module: " + this_program() + "\n";
  return "Wrong interface version implemented.\n" + module + ":\n\tInterface: " + interface_name +
         "\n\tVersion: " + std::to_string(expected) + "\n" + module +
         ":\n\tImplementation: plx::test::impl::TestModule\n\tVersion: " + std::to_string(implemented);
}

using ModuleInterface = plx::testing::machine_test;

TEST_F(ModuleInterface, AcquireCreatesOnFirstUseAndHandsOutOneModule) {
  using good = access<test_module<5>>;
  const auto before = mi::InstanceCounters();
  // This test program has no version resource: its flag goes under the empty product id.
  const std::string flag = mi::ModuleCreatedFlagName(ITestModule::type_name);
  EXPECT_EQ(flag, "_class plx::test::ITestModule_created");
  EXPECT_FALSE(plx::storage::read_process_value<bool>(flag.c_str()).has_value());
  EXPECT_FALSE(good().IsCreated());
  EXPECT_EQ(mi::InstanceCounters(), before);  // IsCreated made nothing
  auto first = good().Acquire();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Answer(), 42);
  EXPECT_EQ(good().Acquire(), first);
  EXPECT_EQ(plx::storage::read_process_value<bool>(flag.c_str()), std::optional<bool>(true));
  EXPECT_TRUE(good().IsCreated());
  EXPECT_TRUE(good().IsAvailable());
  EXPECT_FALSE(good().Unload());
  // One module: it counts as a module and as an exported object.
  EXPECT_EQ(mi::InstanceCounters() - before, (std::uint64_t{1} << 32) | 1);
}

TEST_F(ModuleInterface, BrokenContractIsReportedOnEveryAcquire) {
  struct row {
    std::function<std::shared_ptr<ITestModule>()> acquire;
    std::string text;
  };
  const row rows[] = {
      {[] { return access<test_module<4>>().Acquire(); }, mismatch_text("plx::test::ITestModule", 5, 4)},
      {[] { return access<test_module<5, 2>>().Acquire(); },
       mismatch_text("plx::IVersionCheck<plx::mi::IModule>", 1, 2)},
      {[] { return access<test_module<5, 1, 2>>().Acquire(); }, mismatch_text("plx::ModuleInterfaceBase", 3, 2)},
  };
  for (const auto& r : rows) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        r.acquire();
        ADD_FAILURE() << "accepted: " << r.text;
      } catch (const plx::WrongIfcVersion& e) {
        EXPECT_EQ(e.what(), r.text);
      }
    }
  }
}

std::shared_ptr<ITestModule> create_throwing() { throw plx::exceptions::error(5, "module refused"); }
std::shared_ptr<ITestModule> create_delay_failed() { throw plx::exceptions::delay_load_failed(126, "no dll"); }

TEST_F(ModuleInterface, CreationFailureIsRethrownToEveryCaller) {
  using refused = mi::ModuleInterface<ITestModule, &create_throwing>;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      refused().Acquire();
      FAIL() << "no failure";
    } catch (const plx::exceptions::error& e) {
      EXPECT_STREQ(e.what(), "module refused");
      EXPECT_EQ(e.code(), 5);
    }
  }
  EXPECT_FALSE(refused().IsCreated());
  EXPECT_THROW(refused().IsAvailable(), plx::exceptions::error);

  using delayed = mi::ModuleInterface<ITestModule, &create_delay_failed>;
  EXPECT_FALSE(delayed().IsAvailable());
}

TEST_F(ModuleInterface, AfterTheExitActionsTheModuleReportsItIsGone) {
  using good = access<test_module<5>>;
  const auto before = mi::InstanceCounters();
  ASSERT_NE(good().Acquire(), nullptr);
  // Modules go before their holders: the holder finds its weak reference expired.
  plx::lifetime::impl::at_exit_actions::run_actions_down_to(mi::module_holder_longevity + 1);
  EXPECT_EQ(mi::InstanceCounters(), before);
  try {
    good().Acquire();
    FAIL() << "destroyed module handed out";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Test module already unloaded.");
  }
  EXPECT_FALSE(good().IsAvailable());
}

TEST_F(ModuleInterface, LoadImmediatelyCreatesTheModule) {
  using good = access<test_module<5>>;
  EXPECT_FALSE(good().IsCreated());
  mi::LoadImmediately<good> load;
  EXPECT_TRUE(good().IsCreated());
}

}  // namespace
