// The network-time module against two loopback NTP responders (192.0.2.123 and 192.0.2.124 of the machine's
// address map, "ntp1.dorad.test" and "ntp2.dorad.test") and the connectivity service's peer: the servers asked
// and the sample chosen, failures and what reaches a waiting caller, the disabled clock, a clock that setting
// the local time does not move, the end of the valid range, and synchronising by itself when the machine comes
// online. The server list and the choice among samples as tables.
#include "remote/ntp/ntp_time_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "platform/machine/time/set_system_time.h"
#include "platform/windows.h"
#include "remote/kyrn/tests/fixtures/local_settings.h"
#include "remote/ntp/time_samples.h"
#include "routing/client/client.h"
#include "routing/rpc/rpc_module.h"
#include "tests/support/connectivity_peer.h"
#include "tests/support/network/ntp_responder.h"
#include "tests/support/network_fixture.h"
#include "tests/support/token_privileges.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::ntp_time {
namespace {

namespace tn = plx::testing::net;
namespace rpc = plx::event_routing::rpc;

constexpr std::uint32_t k_2026 = 3976214400u;       // 2026-01-01 00:00:00 UTC in NTP seconds
constexpr std::int64_t k_2026_unix = 1767225600;    // the same in Unix seconds
constexpr std::uint32_t k_2036 = 2208988800u + 2082758400u;
constexpr int k_time_skew = 1398;              // ERROR_TIME_SKEW
constexpr int k_network_not_available = 5035;  // ERROR_NETWORK_NOT_AVAILABLE
constexpr int k_invalid_time = 1901;           // ERROR_INVALID_TIME
constexpr const wchar_t* k_hosts = L"pxdef://config/common/NtpHostNames";
constexpr const wchar_t* k_client = L"test.ntp.client";
constexpr const wchar_t* k_service = L"test.ntp.nixo";

int failure_of(const std::function<void()>& call) {
  try {
    call();
    return 0;
  } catch (const plx::exceptions::error& e) {
    return e.code();
  }
}

int logged(const std::string& start) {
  int n = 0;
  for (const auto& call : log::testing::calls_snapshot()) n += call.text.rfind(start, 0) == 0;
  return n;
}

// Waits (real time, at most a minute) until `count` log lines begin with `start`.
int wait_logged(const std::string& start, int count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (logged(start) < count && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return logged(start);
}

tn::ntp_responder::script answer(std::uint32_t seconds) {
  tn::ntp_responder::script s;
  s.receive_seconds = s.transmit_seconds = seconds;
  return s;
}

// The "app.utils.ntpTime.updated" events of this process.
class updated_events {
 public:
  updated_events()
      : cookie_(event_routing::RegisterEventHandler(
            "app.utils.ntpTime.updated",
            [this](const std::string&, const event_routing::const_data_ptr& data, const event_routing::routing_parameters&) {
              std::wstring buffer;
              const std::wstring* text = event_routing::DataToString(data, buffer);
              std::lock_guard<std::mutex> guard(lock_);
              texts_.push_back(text ? *text : L"<no string>");
              arrived_.notify_all();
            })) {}
  std::size_t count() {
    std::lock_guard<std::mutex> guard(lock_);
    return texts_.size();
  }
  std::vector<std::wstring> wait_for(std::size_t n) {
    std::unique_lock<std::mutex> guard(lock_);
    EXPECT_TRUE(arrived_.wait_for(guard, std::chrono::seconds(60), [&] { return texts_.size() >= n; }));
    return texts_;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::wstring> texts_;
  event_routing::cookie_ptr cookie_;
};

// Real time: the exchange's 3-second receive limit runs on the machine clock, and a faster clock would let a
// loaded machine's late answer count as silence.
class NtpTime : public plx::testing::network_test {
 protected:
  platform::machine_profile base_profile() const override {
    platform::machine_profile p;
    p.document["network"]["endpoints"]["192.0.2.123"] = first.endpoint();
    p.document["network"]["endpoints"]["192.0.2.124"] = second.endpoint();
    return p;
  }
  void SetUp() override {
    network_test::SetUp();
    dns().add_a("ntp1.dorad.test", "192.0.2.123");
    dns().add_a("ntp2.dorad.test", "192.0.2.124");
    dns().set_fault("ntp3.dorad.test", tn::dns_responder::fault::name_error);
    dns().set_fault("None", tn::dns_responder::fault::name_error);
    transport_ = rpc::RpcModuleInterface().Acquire();
    transport_->Initialize({k_client, rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                           [](std::uint32_t) { return true; }, nullptr);
    settings_ = kyrn::testing::make_local_settings(L"C:\\NtpData", L"C:\\NtpDefs");
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
  }
  void TearDown() override {
    log::testing::process_logger()->threshold = log::level::info;
    module_.reset();
    settings_.reset();
    transport_->Close(0);
    transport_.reset();
    network_test::TearDown();
  }
  detail::NtpTimeModule& make(const std::wstring& hosts) {
    module_.reset();
    EXPECT_EQ(settings_->SetPropertyString(k_hosts, hosts.c_str()), 0);
    module_.emplace(detail::NtpTimeConfig{settings_.get()});
    return *module_;
  }
  // The A queries of the zone's server names, in order.
  std::vector<std::string> asked_names() {
    std::vector<std::string> names;
    for (const auto& q : dns().queries()) {
      if (q.type == 1) names.push_back(q.name);
    }
    return names;
  }

  tn::ntp_responder first;
  tn::ntp_responder second;
  std::shared_ptr<rpc::IModule> transport_;
  std::unique_ptr<settings::SettingsModule> settings_;
  std::optional<detail::NtpTimeModule> module_;
};

TEST_F(NtpTime, EachServerIsAskedOnceInOrderAndOfTwoSamplesTheFirstIsChosen) {
  first.set_script(answer(k_2026 + 100));
  second.set_script(answer(k_2026 + 100000));
  updated_events events;
  detail::NtpTimeModule& module =
      make(L"ntp1.dorad.test;ntp2.dorad.test;ntp1.dorad.test;;ntp3.dorad.test");
  EXPECT_EQ(failure_of([&] { module.get_time(false); }), k_time_skew);
  EXPECT_TRUE(first.requests().empty()) << "get_time(false) starts nothing";
  EXPECT_TRUE(asked_names().empty());

  const std::int64_t before = SteadyNanoseconds();
  const std::int64_t seconds = module.get_unix_time(true);
  // At most the first sample advanced by the whole call, far from the second's.
  EXPECT_GE(seconds, k_2026_unix + 100);
  EXPECT_LE(seconds, k_2026_unix + 100 + (SteadyNanoseconds() - before) / 1000000000 + 1)
      << "the first server's, not the second's";
  EXPECT_EQ(first.requests().size(), 1u);
  EXPECT_EQ(second.requests().size(), 1u);
  const std::vector<std::string> names = asked_names();
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "ntp1.dorad.test");
  EXPECT_EQ(names[1], "ntp2.dorad.test");
  EXPECT_EQ(names.back(), "ntp3.dorad.test");
  EXPECT_EQ(std::count(names.begin(), names.end(), "ntp1.dorad.test"), 1);
  EXPECT_EQ(events.wait_for(1), std::vector<std::wstring>{L""});
  EXPECT_EQ(logged("synchronized to NTP time " + std::to_string(k_2026_unix + 100).substr(0, 7)), 1);
}

TEST_F(NtpTime, AFailingServerIsSkippedAndWhenAllFailTheLastErrorReachesTheCaller) {
  tn::ntp_responder::script silent;
  silent.how = tn::ntp_responder::mode::silence;
  first.set_script(silent);
  second.set_script(answer(k_2026 + 200));
  EXPECT_GE(make(L"ntp1.dorad.test;ntp2.dorad.test").get_unix_time(true), k_2026_unix + 200);

  dns().set_fault("nowhere.dorad.test", tn::dns_responder::fault::name_error);
  detail::NtpTimeModule& failing = make(L"ntp1.dorad.test;nowhere.dorad.test");
  EXPECT_EQ(failure_of([&] { failing.synchronize(false); }), 11001) << "the last server's, not the silent one's";
  EXPECT_EQ(failure_of([&] { failing.get_time(false); }), k_time_skew) << "still not synchronised";
  EXPECT_EQ(first.requests().size(), 2u);
}

TEST_F(NtpTime, SeparatorsOnlyAnInvalidSampleAndTheCapitalisedWordFail) {
  tn::ntp_responder::script zero;  // transmit seconds 0: before 1970
  first.set_script(zero);
  const struct {
    const wchar_t* hosts;
    int code;
  } rows[] = {
      {L";", k_invalid_time},
      {L"ntp1.dorad.test", k_time_skew},
      {L"None", 11001},  // a server name, not the word that disables
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(r.hosts)));
    detail::NtpTimeModule& module = make(r.hosts);
    EXPECT_EQ(failure_of([&] { module.get_time(true); }), r.code);
  }
  EXPECT_EQ(logged("incorrect NTP time"), 1);
  EXPECT_EQ(dns().count("None", 1), 1u);
}

TEST_F(NtpTime, DisabledTheClockIsTheMachinesAndSettingTheLocalTimeDoesNotMoveIt) {
  updated_events events;
  for (const wchar_t* hosts : {L"", L"none"}) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(hosts)));
    log::testing::calls().clear();
    FILETIME before{};
    GetSystemTimeAsFileTime(&before);
    const std::int64_t local = static_cast<std::int64_t>((static_cast<std::uint64_t>(before.dwHighDateTime) << 32) |
                                                         before.dwLowDateTime) -
                               116444736000000000LL;
    detail::NtpTimeModule& module = make(hosts);
    const std::int64_t synced = module.get_time(true);
    FILETIME after{};
    GetSystemTimeAsFileTime(&after);
    EXPECT_GE(synced, local);
    EXPECT_LE(synced, static_cast<std::int64_t>((static_cast<std::uint64_t>(after.dwHighDateTime) << 32) |
                                                after.dwLowDateTime) -
                          116444736000000000LL)
        << "the local clock of that moment";
    EXPECT_EQ(logged("NTP synchronization disabled"), 1);
    EXPECT_GE(module.get_time(false), synced);
  }
  EXPECT_TRUE(asked_names().empty());
  EXPECT_EQ(events.count(), 0u) << "no event for a disabled clock";
}

TEST_F(NtpTime, SettingTheLocalClockADayAheadLeavesTheNetworkTimeOnTheCounter) {
  first.set_script(answer(k_2026));
  detail::NtpTimeModule& module = make(L"ntp1.dorad.test");
  const std::int64_t counter = SteadyNanoseconds();
  const std::int64_t synced = module.get_time(true);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  FILETIME f{};
  ASSERT_TRUE(SystemTimeToFileTime(&now, &f));
  const std::uint64_t ahead = ((static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) + 864000000000ULL;
  const FILETIME ahead_time{static_cast<DWORD>(ahead), static_cast<DWORD>(ahead >> 32)};
  ASSERT_TRUE(FileTimeToSystemTime(&ahead_time, &now));
  plx::testing::set_process_privilege(SE_SYSTEMTIME_NAME, true);
  ASSERT_TRUE(SetSystemTime(&now));
  plx::testing::set_process_privilege(SE_SYSTEMTIME_NAME, false);

  const std::int64_t later = module.get_time(false);
  const std::int64_t elapsed = (SteadyNanoseconds() - counter) / 100;
  EXPECT_GE(later, synced);
  EXPECT_LE(later, synced + elapsed) << "advanced by the counter only, not by the day";
  EXPECT_EQ(first.requests().size(), 1u);
}

TEST_F(NtpTime, AnAdvancePastTheEndOf2035FailsFromThenOn) {
  first.set_script(answer(k_2036 - 2));
  detail::NtpTimeModule& module = make(L"ntp1.dorad.test");
  module.synchronize(false);
  // Right after, the time is valid unless the machine stalled for two seconds.
  if (const int code = failure_of([&] { module.get_time(false); }); code != 0) {
    EXPECT_EQ(code, k_time_skew);
  }
  Sleep(3000);
  EXPECT_EQ(failure_of([&] { module.get_time(false); }), k_time_skew);
  EXPECT_EQ(failure_of([&] { module.get_time(true); }), k_time_skew);
  EXPECT_EQ(first.requests().size(), 1u) << "a synchronised module does not ask again";
}

TEST_F(NtpTime, OfflineItFailsAndOnceTheServiceReportsTheInternetItSynchronisesByItselfOnce) {
  first.set_script(answer(k_2026));
  plx::testing::connectivity_peer peer(machine(), k_service, k_client, R"({"ipv4": 0, "ipv6": 0})");
  ASSERT_TRUE(peer.ready());
  updated_events events;
  detail::NtpTimeModule& module = make(L"ntp1.dorad.test");
  peer.wait_for_queries(1);
  EXPECT_EQ(failure_of([&] { module.get_time(true); }), k_network_not_available);
  EXPECT_TRUE(first.requests().empty());

  peer.changed(R"({"connectivity": {"ipv4": 500, "ipv6": 0}})");
  EXPECT_EQ(events.wait_for(1).size(), 1u);
  EXPECT_GE(module.get_unix_time(false), k_2026_unix);
  peer.changed(R"({"connectivity": {"ipv4": 0, "ipv6": 500}})");
  EXPECT_EQ(wait_logged("Internet connectivity: 500", 2), 2);
  EXPECT_EQ(first.requests().size(), 1u) << "synchronised once";
  EXPECT_EQ(events.count(), 1u);
}

TEST_F(NtpTime, AModuleMadeOnlineWaitsForACallerOrAnEvent) {
  first.set_script(answer(k_2026));
  plx::testing::connectivity_peer peer(machine(), k_service, k_client, R"({"ipv4": 500, "ipv6": 500})");
  ASSERT_TRUE(peer.ready());
  detail::NtpTimeModule& module = make(L"ntp1.dorad.test");
  peer.wait_for_queries(1);
  EXPECT_EQ(failure_of([&] { module.get_time(false); }), k_time_skew);
  EXPECT_TRUE(first.requests().empty());
  EXPECT_GE(module.get_unix_time(true), k_2026_unix);
}

using NtpTimeModuleAccess = plx::testing::machine_test;

TEST_F(NtpTimeModuleAccess, TheCompiledInModuleIsReachedThroughItsInterfaceAndChronelIsNeverLoaded) {
  const std::shared_ptr<INtpTimeModule> module = NtpTimeModuleInterface().Acquire();
  ASSERT_TRUE(module);
  EXPECT_EQ(NtpTimeModuleInterface().Acquire(), module) << "one process-wide module";
  EXPECT_STREQ(module->ImplementationTypeName(), "plx::ntp_time::detail::NtpTimeModule");
  const auto& holder = NtpTimeModuleInterface::holder::instance();
  EXPECT_STREQ(holder.library_name, "chronel.dll");
  EXPECT_FALSE(holder.loaded_from_library);
  EXPECT_EQ(GetModuleHandleW(L"chronel.dll"), nullptr);
  EXPECT_EQ(failure_of([&] { module->get_unix_time(false); }), k_time_skew);
}

TEST(NtpServerNames, TheListKeepsFirstOccurrencesInOrder) {
  const struct {
    const wchar_t* value;
    std::vector<std::wstring> names;
  } rows[] = {
      {L"a;b;a;;c", {L"a", L"b", L"c"}},
      {L";", {}},
      {L"", {}},
      {L" a ;a", {L" a ", L"a"}},
      {L"none;None", {L"none", L"None"}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(SplitNtpHostNames(r.value), r.names) << ::testing::PrintToString(std::wstring(r.value));
  }
}

TEST(NtpSampleChoice, TheFirstSampleWithTheSmallestDeviationSumIsChosen) {
  const std::int64_t s = 10000000;  // a second in 100-ns units
  const struct {
    std::vector<std::int64_t> samples;
    std::size_t chosen;
    std::vector<std::int64_t> sums;  // nanoseconds
  } rows[] = {
      {{100 * s, 101 * s, 200 * s}, 1, {101000000000LL, 100000000000LL, 199000000000LL}},
      {{100 * s, 200 * s}, 0, {100000000000LL, 100000000000LL}},
      {{7 * s}, 0, {0}},
      {{5 * s, 1 * s, 9 * s, 5 * s}, 0, {8000000000LL, 16000000000LL, 16000000000LL, 8000000000LL}},
  };
  for (const auto& r : rows) {
    std::vector<NtpRecord> records;
    for (const std::int64_t sample : r.samples) records.push_back(NtpRecord{{}, 0, sample, 0});
    EXPECT_EQ(ChooseRecord(records), r.chosen);
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].deviation_sum, r.sums[i]) << i;
  }
}

}  // namespace
}  // namespace plx::ntp_time
