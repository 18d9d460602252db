// The uninstall survey's receiver on the strict local update server: the POSTs of the survey path answered
// with a chosen status, each body kept as it came, for the test to decode (docs/formats/uninstall-survey.md).
//
// Thread safety: as the update server's: any thread while it runs.
#pragma once

#include <string>
#include <vector>

#include "tests/support/network/update_server.h"

namespace plx::testing::net {

inline constexpr char k_survey_path[] = "/v4/receive/json/15";

// Declares `times` POSTs (-1: any number) of `path` with "Content-Type: application/json", each answered
// `status` with an empty body.
void expect_survey_posts(update_server& server, int times, int status = 200, const std::string& path = k_survey_path);

// The bodies of the POSTs of `path`, in arrival order.
std::vector<std::string> survey_bodies(const update_server& server, const std::string& path = k_survey_path);

}  // namespace plx::testing::net
