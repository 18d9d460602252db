#include <memory>

#include <gtest/gtest.h>

#include "net/http/settings/http_settings.h"

namespace {

using plx::net::HttpSettings;

TEST(HttpSettings, DefaultsThenTheProcessWideRecordWhenSet) {
  const HttpSettings plain;
  EXPECT_EQ(plain.timeout.count(), 3600000);
  EXPECT_EQ(plain.connectTimeout.count(), 15000);
  EXPECT_EQ(plain.resolveTimeout.count(), 60000);
  EXPECT_EQ(plain.lowSpeedTime.count(), 15);
  EXPECT_EQ(plain.userAgent, L"Dorad Vavovorav");
  EXPECT_EQ(plain.httpVersion, 0x101);
  EXPECT_TRUE(plain.verifyPeer && plain.verifyHost && plain.followRedirects);
  EXPECT_TRUE(plain.resolveList.empty());
  EXPECT_EQ(plain.maxResponseSize, 0u);
  EXPECT_TRUE(plain.IsSupportedHttpVersion());

  auto custom = std::make_shared<HttpSettings>();
  custom->userAgent = L"custom";
  custom->httpVersion = 0x102;
  custom->resolveList.push_back({L"upd.dorad.test", 443, L"127.0.0.1", true});
  custom->fallbackDnsServers = {L"192.0.2.53"};
  HttpSettings::SetDefault(custom);
  const HttpSettings copied;
  EXPECT_EQ(copied.userAgent, L"custom");
  EXPECT_EQ(copied.resolveList, custom->resolveList);
  EXPECT_EQ(copied.fallbackDnsServers, custom->fallbackDnsServers);
  EXPECT_FALSE(copied.IsSupportedHttpVersion());

  HttpSettings::SetDefault(nullptr);
  EXPECT_EQ(HttpSettings().userAgent, L"Dorad Vavovorav");
}

}  // namespace
