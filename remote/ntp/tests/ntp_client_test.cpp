// The NTP client against the loopback responder, reached through the machine's address map as 192.0.2.123
// ("ntp1.dorad.test"): the request as it arrives on the wire, the timestamps read from the reply, a short
// reply, a reply from another port, an unknown name and, on a fast clock, silence; and the sample computed
// from an exchange as a table.
#include "remote/ntp/ntp_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "tests/support/network/ntp_responder.h"
#include "tests/support/network_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::ntp_time {
namespace {

namespace tn = plx::testing::net;

constexpr std::uint32_t k_2026 = 3976214400u;  // 2026-01-01 00:00:00 UTC in NTP seconds

class NtpClient_ : public plx::testing::network_test {
 protected:
  platform::machine_profile base_profile() const override {
    platform::machine_profile p;
    p.document["network"]["endpoints"]["192.0.2.123"] = responder.endpoint();
    return p;
  }
  void SetUp() override {
    network_test::SetUp();
    dns().add_a("ntp1.dorad.test", "192.0.2.123");
  }
  // The code of the failure of one exchange, 0 when it succeeded.
  int failure_of(const std::string& host) {
    try {
      NtpClient(host).Query();
      return 0;
    } catch (const plx::exceptions::error& e) {
      return e.code();
    }
  }

  tn::ntp_responder responder;
};

TEST_F(NtpClient_, TheRequestIsVersionOneModeZeroAndTheReplysTimestampsAreRead) {
  tn::ntp_responder::script s;
  s.receive_seconds = k_2026 + 1;
  s.receive_fraction = 0x40000000;
  s.transmit_seconds = k_2026 + 1;
  s.transmit_fraction = 0x80000000;
  responder.set_script(s);
  const NtpExchange exchange = NtpClient("ntp1.dorad.test").Query();
  std::vector<std::uint8_t> expected(48, 0);
  expected[0] = 0x08;
  ASSERT_EQ(responder.requests().size(), 1u);
  EXPECT_EQ(responder.requests()[0], expected);
  EXPECT_EQ(exchange.receive_seconds, k_2026 + 1);
  EXPECT_EQ(exchange.receive_fraction, 0x40000000u);
  EXPECT_EQ(exchange.transmit_seconds, k_2026 + 1);
  EXPECT_EQ(exchange.transmit_fraction, 0x80000000u);
  EXPECT_LE(exchange.t1, exchange.t4);
  const NtpSample sample = ComputeSample(exchange);
  EXPECT_TRUE(sample.valid);
  // T3 plus half the time on the wire: the round trip less the server's quarter second.
  const std::int64_t transmit = (static_cast<std::int64_t>(k_2026 + 1) - 2208988800LL) * 10000000LL + 5000000;
  EXPECT_GE(sample.time, transmit - 1250000 - 1);
  EXPECT_LE(sample.time, transmit - 1250000 + (exchange.t4 - exchange.t1) / 200 + 1);
}

TEST_F(NtpClient_, ShortRepliesRepliesFromAnotherPortAndUnknownNamesFail) {
  tn::ntp_responder::script s;
  s.transmit_seconds = k_2026;
  s.how = tn::ntp_responder::mode::short_reply;
  responder.set_script(s);
  EXPECT_EQ(failure_of("ntp1.dorad.test"), ERROR_BAD_FORMAT);
  s.how = tn::ntp_responder::mode::other_port;
  responder.set_script(s);
  const int other = failure_of("ntp1.dorad.test");
  EXPECT_NE(other, 0);
  EXPECT_NE(other, ERROR_BAD_FORMAT);
  EXPECT_EQ(responder.requests().size(), 2u);
  dns().set_fault("nowhere.dorad.test", tn::dns_responder::fault::name_error);
  EXPECT_EQ(failure_of("nowhere.dorad.test"), 11001);  // WSAHOST_NOT_FOUND
}

class SilentNtp : public NtpClient_ {
 protected:
  double scale() const override { return 100; }
};

TEST_F(SilentNtp, NoReplyFailsWithTheTimeOutAfterThreeSecondsOfTheMachine) {
  tn::ntp_responder::script s;
  s.how = tn::ntp_responder::mode::silence;
  responder.set_script(s);
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(failure_of("ntp1.dorad.test"), 10060);  // WSAETIMEDOUT
  EXPECT_GE(GetTickCount64() - start, 3000u);
  EXPECT_EQ(responder.requests().size(), 1u);
}

std::int64_t unix_ns(std::uint64_t ntp_seconds) {
  return (static_cast<std::int64_t>(ntp_seconds) - 2208988800LL) * 1000000000LL;
}

TEST(NtpSample_, TheSampleIsTheTransmitTimePlusHalfTheTimeOnTheWire) {
  const std::int64_t ms = 1000000;
  const struct {
    const char* what;
    NtpExchange exchange;
    bool valid;
    std::int64_t time;  // 100-ns units since 1970
  } rows[] = {
      {"half a second of fraction",
       {0, 0, k_2026, 0x80000000, k_2026, 0x80000000},
       true,
       (unix_ns(k_2026) + 500 * ms) / 100},
      {"no fraction", {0, 0, k_2026, 0, k_2026, 0}, true, unix_ns(k_2026) / 100},
      // 40 ms in all, 10 of them at the server: 30 on the wire, half of it after T3.
      {"delay", {0, 40 * ms, k_2026, 0, k_2026, 42949673}, true, (unix_ns(k_2026) + 10 * ms + 15 * ms) / 100},
      {"transmit seconds 0", {0, 0, 0, 0, 0, 0}, false, 0},
      {"after 2036", {0, 0, 2208988800ULL + 2082758401ULL, 0, 2208988800ULL + 2082758401ULL, 0}, false, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    log::testing::calls().clear();
    const NtpSample sample = ComputeSample(r.exchange);
    EXPECT_EQ(sample.valid, r.valid);
    if (r.valid) {
      // The 10 ms fraction is 42949673 / 2^32 s: within a nanosecond.
      EXPECT_NEAR(static_cast<double>(sample.time), static_cast<double>(r.time), 1.0);
    }
    bool warned = false;
    for (const auto& call : log::testing::calls_snapshot()) {
      if (call.text.rfind("incorrect NTP time", 0) == 0) warned = true;
    }
    EXPECT_EQ(warned, !r.valid);
  }
}

}  // namespace
}  // namespace plx::ntp_time
