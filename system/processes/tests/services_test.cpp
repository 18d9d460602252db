#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "system/processes/services/services.h"
#include "system/registry/key.h"
#include "system/registry/registry_exceptions.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/service_processes.h"

namespace {

using plx::systools::ChangeServiceState;

constexpr const wchar_t* k_peer = L"C:\\Program Files\\Test\\svc.exe";
// A counted wait long enough for a process of ours, which starts and stops in real time: a poll sleeps 100
// machine milliseconds, a millisecond of real time here.
constexpr DWORD k_our_wait = 6'000'000;
constexpr const wchar_t* k_group_list = L"SYSTEM\\CurrentControlSet\\Control\\GroupOrderList";

std::wstring service_key(const std::wstring& name) { return L"SYSTEM\\CurrentControlSet\\Services\\" + name; }

bool key_exists(const std::wstring& path) {
  return plx::registry::key_vessel(plx::registry::key_path(HKEY_LOCAL_MACHINE, path)).exists();
}

// The message and code of what `action` throws; code 0 when it throws nothing.
template <class Action>
std::pair<std::string, int> failure_of(Action&& action) {
  try {
    action();
  } catch (const plx::exceptions::error& e) {
    return {e.what(), e.code()};
  }
  return {"", 0};
}

// Services that only change state pend for 300 machine milliseconds, "Hang" for ever; "Deaf" is running at
// once and accepts no control.
class ServiceState : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.time_scale = 100;
    Json::Value& s = p.document["services"];
    s["pending_ms"] = 300;
    s["Hang"]["pending_ms"] = -1;
    s["Deaf"]["pending_ms"] = 0;
    s["Deaf"]["controls_accepted"] = 0;
    return p;
  }

  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/svc.exe"), "service_peer");
    // The image of the services that only change state: a Windows program that is not one of ours.
    std::ofstream(machine().host_c("Windows/System32/x.exe"), std::ios::binary) << "MZ";
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr);
  }
  void TearDown() override {
    plx::testing::end_services(services_);
    CloseServiceHandle(manager_);
    machine_test::TearDown();
  }

  void create(const wchar_t* name, const std::wstring& image = L"x.exe") {
    SC_HANDLE h = CreateServiceW(manager_, name, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr) << GetLastError();
    services_.push_back(h);
  }
  static bool start(const wchar_t* name, DWORD timeout = 60'000) {
    return ChangeServiceState(name, SERVICE_START, 0, SERVICE_START_PENDING, SERVICE_RUNNING, timeout);
  }
  static bool stop(const wchar_t* name, DWORD timeout = 60'000) {
    return ChangeServiceState(name, SERVICE_STOP, SERVICE_CONTROL_STOP, SERVICE_STOP_PENDING, SERVICE_STOPPED,
                              timeout);
  }
  static DWORD queries(const wchar_t* name) { return plx::platform::service_status_queries(name); }

  SC_HANDLE manager_ = nullptr;
  std::vector<SC_HANDLE> services_;
};

TEST_F(ServiceState, StartAndStopWaitThroughThePendingStatesWithCountedPolls) {
  create(L"Slow");
  EXPECT_TRUE(plx::systools::ServiceExists(L"Slow"));
  EXPECT_FALSE(plx::systools::IsServiceRunning(L"Slow"));
  // The state changes 300 machine milliseconds after the request: the call's own query is followed by polls
  // until then.
  DWORD before = queries(L"Slow");
  ULONGLONG started = GetTickCount64();
  ASSERT_TRUE(start(L"Slow"));
  EXPECT_GE(GetTickCount64() - started, 300u);
  EXPECT_GE(queries(L"Slow") - before, 2u);
  EXPECT_TRUE(plx::systools::IsServiceRunning(L"Slow"));

  before = queries(L"Slow");
  started = GetTickCount64();
  ASSERT_TRUE(stop(L"Slow"));
  EXPECT_GE(GetTickCount64() - started, 300u);
  EXPECT_GE(queries(L"Slow") - before, 2u);
  EXPECT_EQ(plx::systools::QueryServiceState(L"Slow"), SERVICE_STOPPED);
}

TEST_F(ServiceState, NothingIsSentWhenTheServiceIsAlreadyThere) {
  create(L"Slow");
  // Stopping a stopped service sends nothing (a stop would fail as not active) and answers at the first poll.
  DWORD before = queries(L"Slow");
  EXPECT_TRUE(stop(L"Slow"));
  EXPECT_EQ(queries(L"Slow") - before, 1u);

  ASSERT_TRUE(start(L"Slow"));
  before = queries(L"Slow");
  EXPECT_TRUE(start(L"Slow"));  // StartServiceW would answer ERROR_SERVICE_ALREADY_RUNNING
  EXPECT_EQ(queries(L"Slow") - before, 1u);

  // Timeout 0 asks for no wait: true while the service is still pending ("Hang" pends for ever, so the state
  // seen afterwards does not depend on how fast the machine runs).
  create(L"Hang");
  before = queries(L"Hang");
  EXPECT_TRUE(start(L"Hang", 0));
  EXPECT_EQ(queries(L"Hang") - before, 1u);
  EXPECT_EQ(plx::systools::QueryServiceState(L"Hang"), SERVICE_START_PENDING);
}

TEST_F(ServiceState, TheWaitIsCountedNotMeasured) {
  create(L"Hang");
  const DWORD before = queries(L"Hang");
  EXPECT_FALSE(start(L"Hang", 250));
  EXPECT_EQ(queries(L"Hang") - before, 4u);  // the call's query and three polls of 100 ms
  EXPECT_EQ(plx::systools::QueryServiceState(L"Hang"), SERVICE_START_PENDING);
}

TEST_F(ServiceState, RefusedControlsNameTheirStatus) {
  create(L"Deaf");
  create(L"Hang");
  create(L"Idle");
  ASSERT_TRUE(start(L"Deaf"));
  ASSERT_FALSE(start(L"Hang", 100));
  struct refusal {
    const wchar_t* service;
    DWORD control;
    DWORD pending;
    DWORD target;
    int code;
    const char* text;
  };
  const refusal cases[] = {
      {L"Deaf", SERVICE_CONTROL_STOP, SERVICE_STOP_PENDING, SERVICE_STOPPED, ERROR_INVALID_SERVICE_CONTROL,
       "Unable to send control code 1 to the service 'Deaf'! Service status: Type=16, State=4, ControlsAccepted=0, "
       "Win32ExitCode=0, ServiceSpecificExitCode=0, CheckPoint=0, WaitHint=0"},
      {L"Hang", SERVICE_CONTROL_STOP, SERVICE_STOP_PENDING, SERVICE_STOPPED, ERROR_SERVICE_CANNOT_ACCEPT_CTRL,
       "Unable to send control code 1 to the service 'Hang'! Service status: Type=16, State=2, ControlsAccepted=0, "
       "Win32ExitCode=0, ServiceSpecificExitCode=0, CheckPoint=0, WaitHint=2000"},
      // Other refusals carry no status.
      {L"Idle", SERVICE_CONTROL_INTERROGATE, SERVICE_STOP_PENDING, SERVICE_RUNNING, ERROR_SERVICE_NOT_ACTIVE,
       "Unable to send control code 4 to the service 'Idle'!"},
  };
  for (const refusal& c : cases) {
    const auto [text, code] = failure_of([&] {
      ChangeServiceState(c.service, SERVICE_ALL_ACCESS, c.control, c.pending, c.target, 1000);
    });
    EXPECT_EQ(code, c.code) << text;
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(ServiceState, FailuresNameTheService) {
  EXPECT_FALSE(plx::systools::ServiceExists(L"Nowhere"));
  auto [text, code] = failure_of([] { plx::systools::QueryServiceState(L"Nowhere"); });
  EXPECT_EQ(code, ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(text, "Unable to open the service 'Nowhere'!");
  std::tie(text, code) = failure_of([] { start(L"Nowhere"); });
  EXPECT_EQ(text, "Unable to open the service 'Nowhere'!");

  SC_HANDLE off = CreateServiceW(manager_, L"Off", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DISABLED,
                                 SERVICE_ERROR_NORMAL, L"off.sys", nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(off, nullptr);
  services_.push_back(off);
  std::tie(text, code) = failure_of([] { start(L"Off"); });
  EXPECT_EQ(code, ERROR_SERVICE_DISABLED);
  EXPECT_EQ(text, "Unable to start the service 'Off'!");
}

TEST_F(ServiceState, AServiceWithoutItsKeyGetsOneForTheCallOnly) {
  create(L"Keyless");
  create(L"Deaf");
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, service_key(L"Keyless").c_str()), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, service_key(L"Deaf").c_str()), ERROR_SUCCESS);
  EXPECT_TRUE(start(L"Keyless"));
  EXPECT_TRUE(stop(L"Keyless"));
  EXPECT_FALSE(key_exists(service_key(L"Keyless")));
  // Also when the control fails.
  ASSERT_TRUE(start(L"Deaf"));
  EXPECT_EQ(failure_of([] { stop(L"Deaf"); }).second, ERROR_INVALID_SERVICE_CONTROL);
  EXPECT_FALSE(key_exists(service_key(L"Deaf")));
  EXPECT_TRUE(plx::systools::ServiceExists(L"Deaf"));
}

TEST_F(ServiceState, TheTemporaryKeyHoldsWhatTheManagerNeedsWhileTheControlIsSent) {
  create(L"Ours", L"\"" + std::wstring(k_peer) + L"\"");
  ASSERT_TRUE(start(L"Ours", k_our_wait));
  const plx::registry::key_vessel key(plx::registry::key_path(HKEY_LOCAL_MACHINE, service_key(L"Ours")));
  key.write_dword(L"Start", SERVICE_AUTO_START);
  // The service's handler checks its key while it handles the control: with the key in place it finds the
  // registered start type and refuses the control ...
  EXPECT_EQ(failure_of([] {
              ChangeServiceState(L"Ours", SERVICE_USER_DEFINED_CONTROL, 201, SERVICE_STOP_PENDING, SERVICE_STOPPED, 0);
            }).second,
            ERROR_INVALID_DATA);
  // ... and without it the key made for the call, which is gone again afterwards.
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, service_key(L"Ours").c_str()), ERROR_SUCCESS);
  EXPECT_TRUE(ChangeServiceState(L"Ours", SERVICE_USER_DEFINED_CONTROL, 201, SERVICE_STOP_PENDING, SERVICE_STOPPED, 0));
  EXPECT_FALSE(key_exists(service_key(L"Ours")));
  EXPECT_TRUE(stop(L"Ours", k_our_wait));
}

TEST_F(ServiceState, OurServiceRunsAsAProcessUntilStopped) {
  create(L"Ours", L"\"" + std::wstring(k_peer) + L"\"");
  ASSERT_TRUE(start(L"Ours", k_our_wait));
  SERVICE_STATUS_PROCESS s{};
  DWORD needed = 0;
  ASSERT_TRUE(QueryServiceStatusEx(services_.back(), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&s),
                                   sizeof(s), &needed));
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, s.dwProcessId);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(stop(L"Ours", k_our_wait));
  EXPECT_EQ(WaitForSingleObject(process, k_our_wait), WAIT_OBJECT_0);
  CloseHandle(process);

  // The stop through the service's own control.
  ASSERT_TRUE(start(L"Ours", k_our_wait));
  EXPECT_TRUE(ChangeServiceState(L"Ours", SERVICE_USER_DEFINED_CONTROL, 255, SERVICE_STOP_PENDING, SERVICE_STOPPED,
                                 k_our_wait));
}

class GroupOrder : public plx::testing::machine_test {
 protected:
  static void write_list(const std::wstring& group, const std::vector<BYTE>& bytes) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, k_group_list, group.c_str(), REG_BINARY, bytes.data(),
                              static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  static void write_words(const std::wstring& group, const std::vector<DWORD>& words) {
    std::vector<BYTE> bytes(words.size() * sizeof(DWORD));
    std::memcpy(bytes.data(), words.data(), bytes.size());
    write_list(group, bytes);
  }
  static std::vector<BYTE> list_bytes(const std::wstring& group) {
    return plx::registry::key_vessel(plx::registry::key_path(HKEY_LOCAL_MACHINE, k_group_list))
        .query_binary(group.c_str());
  }
  static void write_service(const std::wstring& name, const wchar_t* group, const DWORD* tag) {
    const plx::registry::key_vessel key(plx::registry::key_path(HKEY_LOCAL_MACHINE, service_key(name)));
    key.write_dword(L"Type", SERVICE_KERNEL_DRIVER);
    if (group) key.write_string(L"Group", group);
    if (tag) key.write_dword(L"Tag", *tag);
  }
};

TEST_F(GroupOrder, ReadsTheCountedTagsWithinTheValue) {
  struct row {
    std::vector<BYTE> bytes;
    std::vector<DWORD> tags;
  };
  const row rows[] = {
      {{2, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0}, {7, 9}},
      {{5, 0, 0, 0, 7, 0, 0, 0}, {7}},              // a count past the words is cut to them
      {{1, 0, 0, 0, 7, 0, 0, 0, 0xAA, 0xBB}, {7}},  // 10 bytes are two words
      {{0, 0, 0, 0, 7, 0, 0, 0}, {}},
      {{9, 0, 0, 0}, {}},
  };
  for (const row& r : rows) {
    write_list(L"Filter", r.bytes);
    EXPECT_EQ(plx::systools::ReadGroupOrderList(L"Filter"), r.tags) << r.bytes.size();
  }
  write_list(L"Short", {1, 0, 0});
  const auto [text, code] = failure_of([] { plx::systools::ReadGroupOrderList(L"Short"); });
  EXPECT_EQ(code, ERROR_INVALID_DATA);
  EXPECT_EQ(text, "The order list of the service group 'Short' is malformed!");
  EXPECT_THROW(plx::systools::ReadGroupOrderList(L"Missing"), plx::registry::exceptions::key_not_exists);
}

TEST_F(GroupOrder, RemovingATagKeepsTheOrderOfTheOthers) {
  const DWORD tag = 5;
  write_service(L"Drv", L"Filter", &tag);
  write_words(L"Filter", {4, 3, 5, 7, 5});
  plx::systools::RemoveFromGroupOrderList(L"Drv");
  const std::vector<BYTE> expected = {2, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0};
  EXPECT_EQ(list_bytes(L"Filter"), expected);
  EXPECT_FALSE(plx::registry::key_vessel(plx::registry::key_path(HKEY_LOCAL_MACHINE, service_key(L"Drv")))
                   .value_exists(L"Tag"));

  // A tag that is not listed still rewrites the list, from its counted words.
  const DWORD other = 8;
  write_service(L"Other", L"Filter", &other);
  write_list(L"Filter", {1, 0, 0, 0, 3, 0, 0, 0, 0xEE});
  plx::systools::RemoveFromGroupOrderList(L"Other");
  EXPECT_EQ(list_bytes(L"Filter"), (std::vector<BYTE>{1, 0, 0, 0, 3, 0, 0, 0}));
}

TEST_F(GroupOrder, MissingPiecesStopQuietlyAndAMalformedListPropagates) {
  const DWORD tag = 3;
  write_words(L"Filter", {1, 3});
  const std::vector<BYTE> untouched = list_bytes(L"Filter");
  write_service(L"NoGroup", nullptr, &tag);
  write_service(L"NoTag", L"Filter", nullptr);
  write_service(L"NoList", L"Elsewhere", &tag);
  for (const wchar_t* name : {L"NoGroup", L"NoTag", L"NoList", L"NoKey"}) {
    EXPECT_NO_THROW(plx::systools::RemoveFromGroupOrderList(name)) << plx::platform::to_utf8(name);
  }
  EXPECT_EQ(list_bytes(L"Filter"), untouched);
  EXPECT_TRUE(plx::registry::key_vessel(plx::registry::key_path(HKEY_LOCAL_MACHINE, service_key(L"NoList")))
                  .value_exists(L"Tag"));

  write_service(L"Bad", L"Short", &tag);
  write_list(L"Short", {3});
  EXPECT_EQ(failure_of([] { plx::systools::RemoveFromGroupOrderList(L"Bad"); }).second, ERROR_INVALID_DATA);
}

TEST_F(GroupOrder, RemovingTheRegistrationTakesTheKeyTreeAndTheTag) {
  const DWORD tag = 3;
  write_service(L"Drv", L"Filter", &tag);
  plx::registry::key_vessel(plx::registry::key_path(HKEY_LOCAL_MACHINE, service_key(L"Drv") + L"\\Instances"))
      .write_string(L"DefaultInstance", L"Drv Instance");
  write_words(L"Filter", {2, 3, 4});
  plx::systools::RemoveServiceRegistration(L"Drv");
  EXPECT_FALSE(key_exists(service_key(L"Drv")));
  EXPECT_EQ(plx::systools::ReadGroupOrderList(L"Filter"), std::vector<DWORD>{4});
}

}  // namespace
