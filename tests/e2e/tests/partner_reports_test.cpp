// The partner's conversion reports on the road: the release's config.def names the update server's "/partner"
// as the partner's endpoint, which the server collects; a silent installation started for a partner's
// campaign reports its install there, its uninstallation reports the uninstall before the run ends, and a
// campaign of another network reports nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/road_fixture.h"

namespace plx::e2e {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> PartnerRequests(const std::vector<std::string>& requests) {
  std::vector<std::string> partner;
  for (const std::string& r : requests) {
    if (r.find(" /partner") != std::string::npos) partner.push_back(r);
  }
  return partner;
}

class PartnerReports : public Road {
 protected:
  DWORD InstallFor(const std::wstring& psh) { return Run(std::wstring(kSilentSfx) + L" /psh:" + psh, false); }
  // The body the server printed for the last request whose line is `request` ("(none)" when none came).
  std::string BodyOf(const std::string& request) {
    const std::vector<std::string> lines = server()->lines();
    std::string body = "(none)";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] != request) continue;
      for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("  ", 0) == 0; ++j) {
        if (lines[j].rfind("  body: ", 0) == 0) body = lines[j].substr(8);
      }
    }
    return body;
  }
};

TEST_F(PartnerReports, TheInstallationOfAnIrsCampaignIsReportedOnceWithoutABody) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(InstallFor(L"abc;irs"), 0u) << EngineLog();
  EXPECT_EQ(Differences("install"), "");
  const std::vector<std::string> requests = Requests();
  const std::string install = "POST /partner/?psh=abc&conv_type=install";
  EXPECT_EQ(PartnerRequests(requests), std::vector<std::string>{install}) << Joined(requests);
  EXPECT_EQ(BodyOf(install), "");
}

TEST_F(PartnerReports, ACampaignOfAnotherNetworkIsNotReported) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(InstallFor(L"abc;xyz"), 0u) << EngineLog();
  EXPECT_EQ(Differences("install"), "");
  EXPECT_EQ(Requests(), std::vector<std::string>{});
}

// The uninstallation starts outside the setup folder and removes it, config.def with it.
TEST_F(PartnerReports, TheUninstallationReportsThePshOfTheSetupStateBeforeItEnds) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  // A psh without a network is the partner's: its install is reported, and setup.ini keeps it.
  ASSERT_EQ(InstallFor(L"abc"), 0u) << EngineLog();
  ASSERT_EQ(SetupIniValue(L"Common", L"Psh"), L"abc");
  EXPECT_EQ(PartnerRequests(Requests()), std::vector<std::string>{"POST /partner/?psh=abc&conv_type=install"});
  ASSERT_EQ(Uninstall(), 0u) << EngineLog();
  EXPECT_EQ(Differences("uninstall"), "");
  const std::vector<std::string> requests = Requests();
  const std::string uninstall = "POST /partner/?psh=abc&conv_type=uninstall";
  EXPECT_EQ(PartnerRequests(requests), std::vector<std::string>{uninstall}) << Joined(requests) << EngineLog();
  EXPECT_EQ(BodyOf(uninstall), "");
}

}  // namespace
}  // namespace plx::e2e
