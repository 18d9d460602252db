// The sending schedule at time scale 1000: the first run 60 machine seconds after construction whatever the
// period, the period from SendingPeriodSeconds (never below 60 s, 3600 s when absent) and its change through
// the settings module, and the stop flag.
#include "telemetry/client/module/sender/sending_schedule.h"

#include <gtest/gtest.h>

#include <thread>

#include "telemetry/client/module/tests/support/client_fixture.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
using plx::threading::duration;

constexpr duration k_second = 1000 * 1000;

class SendingSchedule : public telemetry_settings_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.time_scale = 1000;
    return p;
  }
};

TEST_F(SendingSchedule, TheFirstRunComesAMinuteAfterConstruction) {
  for (const char* setting : {"", "SendingPeriodSeconds=10\r\n", "SendingPeriodSeconds=7200\r\n"}) {
    SCOPED_TRACE(setting);
    use_config(std::string("[Analytics.Tolbin]\r\n") + setting);
    const std::int64_t before = plx::threading::unbiased_now();
    CommonRecordSendingSchedulingParams params;
    const duration wait = params.GetWaitTime();
    const duration passed = plx::threading::ticks_to_duration(plx::threading::unbiased_now() - before);
    // A minute from construction, less what passed on the machine's clock since.
    EXPECT_LE(wait, 60 * k_second);
    EXPECT_GE(wait, 60 * k_second - passed - 1);
  }
}

TEST_F(SendingSchedule, ThePeriodFollowsTheSetting) {
  const struct {
    const char* setting;
    duration period;
  } cases[] = {
      {"", 3600 * k_second},
      {"SendingPeriodSeconds=10\r\n", 60 * k_second},
      {"SendingPeriodSeconds=60\r\n", 60 * k_second},
      {"SendingPeriodSeconds=7200\r\n", 7200 * k_second},
      {"SendingPeriodSeconds=-5\r\n", 60 * k_second},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    use_config(std::string("[Analytics.Tolbin]\r\n") + c.setting);
    CommonRecordSendingSchedulingParams params;
    EXPECT_EQ(params.GetPeriod(), c.period);
    const std::int64_t before = plx::threading::unbiased_now();
    ASSERT_TRUE(params.OnRunStarting());
    // After a run started, the next is a period after that start.
    const duration wait = params.GetWaitTime();
    const duration passed = plx::threading::ticks_to_duration(plx::threading::unbiased_now() - before);
    EXPECT_LE(wait, c.period);
    EXPECT_GE(wait, c.period - passed - 1);
  }
}

TEST_F(SendingSchedule, AChangeThroughTheSettingsModuleIsUsedFromTheNextWait) {
  use_config("[Analytics.Tolbin]\r\nSendingPeriodSeconds=7200\r\n");
  CommonRecordSendingSchedulingParams params;
  ASSERT_TRUE(params.OnRunStarting());
  EXPECT_GT(params.GetWaitTime(), 3600 * k_second);
  ASSERT_EQ(settings->SetPropertyInt32(
                plx::settings::PropertyPath(L"pxdef://config/Analytics.Tolbin/SendingPeriodSeconds"), 600),
            0);
  // The reload runs on the settings module's notification task.
  while (params.GetPeriod() != 600 * k_second) std::this_thread::yield();
  EXPECT_LE(params.GetWaitTime(), 600 * k_second);
}

TEST_F(SendingSchedule, AfterTheStopFlagNoWaitAndNoRun) {
  use_config("");
  CommonRecordSendingSchedulingParams params;
  params.Stop();
  EXPECT_EQ(params.GetWaitTime(), 0);
  EXPECT_FALSE(params.OnRunStarting());
  EXPECT_FALSE(params.advance(true));
  EXPECT_EQ(params.time_until_due(), 0);
}

}  // namespace
