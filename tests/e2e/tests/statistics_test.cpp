// The statistics reports on the road: the release's servers.def names the update server's "/stats2" and
// "/stats10" as the statistics servers, which the server collects and decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "tests/e2e/road_fixture.h"

namespace plx::e2e {
namespace {

std::string Value(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "<none>";
}

std::string Header(const std::vector<std::string>& headers, const std::string& name) {
  for (const std::string& header : headers) {
    if (header.size() > name.size() && header.compare(0, name.size() + 1, name + ":") == 0) {
      const std::size_t value = header.find_first_not_of(' ', name.size() + 1);
      return value == std::string::npos ? std::string() : header.substr(value);
    }
  }
  return "<none>";
}

// The Base64 of the MD5 of the body the lines were read from.
std::string ContentMd5(const std::vector<std::string>& lines) {
  std::string body;
  for (const std::string& line : lines) body += line + "\n";
  unsigned char digest[EVP_MAX_MD_SIZE] = {};
  unsigned int size = 0;
  EVP_Digest(body.data(), body.size(), digest, &size, EVP_md5(), nullptr);
  unsigned char text[64] = {};
  const int length = EVP_EncodeBlock(text, digest, static_cast<int>(size));
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

TEST_F(Road, TheSilentInstallationPostsItsEventReportsToTheEventServer) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(Install(), 0u) << EngineLog();
  EXPECT_EQ(Requests(), std::vector<std::string>{}) << "the reports are no downloads";

  std::vector<std::string> events;
  for (const StatisticsReport& report : StatisticsReports()) {
    if (report.path != "/stats10") continue;
    SCOPED_TRACE(Value(report.lines, "event"));
    events.push_back(Value(report.lines, "event"));
    EXPECT_EQ(Value(report.lines, "statver"), "2.30");
    EXPECT_EQ(Value(report.lines, "operation"), "2");
    EXPECT_EQ(Value(report.lines, "os"), "win,10,0,2,19045,0,AMD64");
    const std::string midex = Value(report.lines, "midex");
    EXPECT_EQ(midex.size(), 64u) << midex;
    EXPECT_EQ(midex.find_first_not_of("0123456789abcdef"), std::string::npos) << midex;
    EXPECT_NE(Value(report.lines, "stat_session"), "<none>");
    EXPECT_NE(Value(report.lines, "MervikVersion"), "<none>");
    ASSERT_FALSE(report.lines.empty());
    EXPECT_EQ(report.lines.back().rfind("statsSendTime=", 0), 0u);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i + 1 < report.lines.size(); ++i) {
      keys.push_back(report.lines[i].substr(0, report.lines[i].find('=')));
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "keys in code-unit order";
    EXPECT_EQ(Header(report.headers, "Content-MD5"), ContentMd5(report.lines));
    EXPECT_EQ(Header(report.headers, "Content-Type"), "ixus4/stats");
    EXPECT_EQ(Header(report.headers, "Expect"), "<none>") << "no 100-continue";
  }
  EXPECT_NE(std::find(events.begin(), events.end(), "install_progress_start"), events.end()) << EngineLog();
  EXPECT_EQ(EngineLog().find("not sent with error"), std::string::npos) << EngineLog();
  EXPECT_EQ(EngineLog().find("Unable to send statistics"), std::string::npos) << EngineLog();
}

}  // namespace
}  // namespace plx::e2e
