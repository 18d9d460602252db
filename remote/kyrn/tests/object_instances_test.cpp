// The Kyrn object registry: the objects it takes from other subsystems, the cached product-installed query
// it asks for any kind of installation, the accessors of objects not built yet, and the task scheduler's
// first run, period and run count on a machine whose time runs fast.
#include "remote/kyrn/registry/object_instances.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/windows.h"
#include "remote/kyrn/registry/kyrn_error.h"
#include "remote/kyrn/tests/fixtures/kyrn_fixture.h"
#include "remote/kyrn/tests/fixtures/product_instance_stub.h"

namespace plx::kyrn {
namespace {

namespace pi = framework::product_installed;

// The cached query as the registry asks it, recorded.
struct recorded_query final : pi::installed_with_cache_intf {
  // One recorded question, kept with its flags so that a test can check what the registry adds to
  // the caller's brand and product.
  struct call {
    branding::Brand brand;
    branding::Product product;
    std::uint32_t flags;
  };
  // Points into the factory: the registry owns this query, and the records must stay readable for
  // the test whatever becomes of the query.
  std::vector<call>* calls;
  int* clears;
  recorded_query(std::vector<call>* c, int* n) : calls(c), clears(n) {}
  bool is_external_installed(branding::Brand, pi::external_product) override { return false; }
  bool is_installed(branding::Brand brand, branding::Product product, std::uint32_t flags) override {
    calls->push_back({brand, product, flags});
    // Product 3 alone is installed, whatever the brand, so a test can get both answers.
    return product == branding::Product(3);
  }
  void clear_cache() override { ++*clears; }
};

struct recording_factory final : pi::factory {
  // Mutable because the factory method is const and still has to record its calls.
  mutable std::vector<std::int64_t> validities;
  mutable std::vector<recorded_query::call> calls;
  mutable int clears = 0;
  std::unique_ptr<pi::installed_with_cache_intf> create_installed_with_cache(std::int64_t validity) const override {
    validities.push_back(validity);
    return std::make_unique<recorded_query>(&calls, &clears);
  }
};

class ObjectInstances_ : public plx::testing::scaled_machine_test {
 protected:
  double scale() const override { return 100; }
};

TEST_F(ObjectInstances_, TheProductInstalledQueryIsCachedForAMinuteAndAskedForAnyInstallation) {
  testing::local_settings settings;
  // Declared before the registry, which keeps a query that writes into the factory until it is
  // destroyed.
  recording_factory factory;
  ObjectInstances instances({&settings.get(), nullptr, &factory});
  // Exactly one query has been created, before anything was asked; its validity of 60000 ms is the
  // minute.
  EXPECT_EQ(factory.validities, (std::vector<std::int64_t>{60000}));
  EXPECT_TRUE(instances.GetProductInstalled().IsInstalled(branding::Brand(1), branding::Product(3)));
  EXPECT_FALSE(instances.GetProductInstalled().IsInstalled(branding::Brand(2), branding::Product(4)));
  ASSERT_EQ(factory.calls.size(), 2u);
  EXPECT_EQ(factory.calls[0].brand, branding::Brand(1));
  EXPECT_EQ(factory.calls[1].product, branding::Product(4));
  // The caller passes no flags; the registry adds 255 to each question.
  for (const auto& c : factory.calls) EXPECT_EQ(c.flags, 255u);
  instances.GetProductInstalled().ClearCache();
  EXPECT_EQ(factory.clears, 1);
}

TEST_F(ObjectInstances_, SharedObjectsComeFromTheirSubsystemsAndTheMutexIsRecursive) {
  testing::local_settings settings;
  ObjectInstances instances({&settings.get()});
  EXPECT_EQ(&instances.GetSettings(), &settings.get());
  ASSERT_TRUE(instances.GetFilesWrapper());
  EXPECT_TRUE(instances.GetFilesWrapper()->directory_exists(L"C:\\KyrnData"));
  const char secret[] = "kyrn";
  // sizeof counts the terminating zero, so five bytes are sealed; the comparison below uses the
  // same length on both sides.
  const auto sealed = instances.GetLocalEncryption().Encrypt(secret, sizeof(secret));
  const auto opened = instances.GetLocalEncryption().Decrypt(sealed.data, sealed.size);
  EXPECT_EQ(std::string(static_cast<const char*>(opened.data), opened.size), std::string(secret, sizeof(secret)));
  // Both results are buffers that the caller has to release with LocalFree.
  LocalFree(sealed.data);
  LocalFree(opened.data);
  const std::lock_guard<std::recursive_mutex> outer(instances.GetMutex());
  // The same thread locks a second time, which only a recursive mutex grants. The extra lock needs
  // its own unlock, since the guard gives back just the first.
  EXPECT_TRUE(instances.GetMutex().try_lock());
  instances.GetMutex().unlock();
}

TEST_F(ObjectInstances_, TheRegistryHasItsOwnSuiteSupportAndProductInstanceUnlessTheConfigGivesStandIns) {
  testing::local_settings settings;
  ObjectInstances own({&settings.get()});
  // The casts succeed only if the registry built its own implementations, as the config names
  // none.
  EXPECT_NE(dynamic_cast<SuiteSupportImpl*>(&own.GetSuiteSupport()), nullptr);
  EXPECT_NE(dynamic_cast<ProductInstanceImpl*>(&own.GetProductInstance()), nullptr);
  testing::product_instance_stub instance;
  ObjectInstancesConfig config{&settings.get()};
  config.product_instance = &instance;
  ObjectInstances given(config);
  // The address is compared: the registry hands out the given object itself, which therefore has
  // to outlive it.
  EXPECT_EQ(&given.GetProductInstance(), &instance);
}

TEST_F(ObjectInstances_, ScheduledTasksRunAtOnceForAPastStartAsOftenAsTheirCountSays) {
  testing::local_settings settings;
  ObjectInstances instances({&settings.get()});
  const std::int64_t past = 0;  // 1970: long past
  struct row {
    threading::duration period;
    std::int32_t count;
    int expected_runs;
  };
  // A count of -1 means no limit, yet the largest period still yields a single run because the
  // next one never comes. With the body returning true to go on, counts of 3 and 1 give just that
  // many runs.
  const row rows[] = {
      {std::numeric_limits<threading::duration>::max(), -1, 1},  // the largest period: one run
      {1000, 3, 3},
      {1000, 1, 1},
  };
  for (const row& r : rows) {
    std::atomic<int> runs{0};
    const auto task = instances.GetTaskScheduler().Schedule(
        "kyrn test", [&] { return ++runs > 0; }, past, r.period, r.count, 0);
    // The body refers to the local counter, so the task has to end before the loop leaves this
    // scope.
    EXPECT_TRUE(task.wait_for(threading::infinite));
    EXPECT_EQ(runs.load(), r.expected_runs) << r.count;
  }
  // Without a limit the body decides when it ends.
  std::atomic<int> runs{0};
  // Returning false ends the task: the fifth run compares 5 < 5 and stops. get() below then
  // delivers the value of that last run.
  const auto unlimited = instances.GetTaskScheduler().Schedule(
      "kyrn test", [&] { return ++runs < 5; }, past, 1000, -1, 0);
  EXPECT_TRUE(unlimited.wait_for(threading::infinite));
  EXPECT_EQ(runs.load(), 5);
  EXPECT_FALSE(unlimited.get());
  // A count of 0 is refused with an exception instead of being taken as "no run" or "no limit".
  EXPECT_THROW(instances.GetTaskScheduler().Schedule("kyrn test", [] { return true; }, past, 1000, 0, 0),
               exceptions::KyrnError);
}

TEST_F(ObjectInstances_, AFirstRunInTheFutureWaitsForItsTime) {
  testing::local_settings settings;
  ObjectInstances instances({&settings.get()});
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // A FILETIME counts 100 ns ticks from 1601; the subtracted constant is the distance to 1970,
  // which gives the Unix ticks that Schedule expects.
  const std::int64_t now_unix =
      static_cast<std::int64_t>((std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime) - 116444736000000000LL;
  std::atomic<int> runs{0};
  // A day of machine time ahead: far beyond the checks below.
  const auto task = instances.GetTaskScheduler().Schedule(
      "kyrn later", [&] { return ++runs > 0; }, now_unix + 864000000000LL, 1000, 1, 0);
  Sleep(2000);  // two machine seconds
  EXPECT_EQ(runs.load(), 0);
  // A wait of zero only asks for the state: the task is still pending.
  EXPECT_FALSE(task.wait_for(0));
  task.cancel();
  // Cancelling completes a task that has not started, so even an endless wait returns, and the
  // body is not run.
  EXPECT_TRUE(task.wait_for(threading::infinite));
  EXPECT_EQ(runs.load(), 0);
}

}  // namespace
}  // namespace plx::kyrn
