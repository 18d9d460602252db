// The statistics keys of registry value names.
#include "telemetry/installer/statistics_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace plx::stats {
namespace {

TEST(StatisticsKeys, MappedNamesByTheirKeyOthersInLowerCase) {
  struct key_case {
    const char* name;
    const char* key;
  };
  const std::vector<key_case> cases = {
      {"DisplayName", "display_name"},
      {"DISPLAYNAME", "displayname"},  // the map's keys are exact
      {"displayname", "displayname"},
      {"FailureActions", "failure_actions"},
      {"InstallDate", "installdate"},
      {"Start", "start"},
      {"", ""},
      {"Caf\xC3\xA9X", "caf\xC3\xA9x"},
  };
  for (const key_case& c : cases) EXPECT_EQ(StatisticsKeyOf(c.name), c.key) << c.name;
  EXPECT_EQ(RegistryStatisticsKeys().size(), 24u);
}

}  // namespace
}  // namespace plx::stats
