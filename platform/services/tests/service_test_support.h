// The fixture of the service manager tests: a machine with a simulated-service profile, the service peer
// installed as "C:\Program Files\Test\svc.exe", a Windows program of someone else (a file that begins with
// "MZ") as "C:\Windows\System32\foreign.exe", and helpers to create services and read their state and key.
//
// Thread safety: the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/services/service_manager/services.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/service_processes.h"

namespace plx::testing {

constexpr const wchar_t* k_peer = L"C:\\Program Files\\Test\\svc.exe";
constexpr const wchar_t* k_foreign = L"C:\\Windows\\System32\\foreign.exe";
constexpr const wchar_t* k_services = L"SYSTEM\\CurrentControlSet\\Services";
// A machine-time wait long enough for a process of ours, which runs in real time: a minute of it here.
constexpr DWORD k_our_wait = 6'000'000;

inline void write_host_file(const std::filesystem::path& host, const std::string& content) {
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << content;
}


// Simulated services: "Quick" leaves its pending states at once, "Hang" never, "Deaf" accepts nothing,
// everything else pends for 200 machine milliseconds.
inline plx::platform::machine_profile service_profile() {
  plx::platform::machine_profile p;
  p.time_scale = 100;
  Json::Value& s = p.document["services"];
  s["pending_ms"] = 200;
  s["Quick"]["pending_ms"] = 0;
  s["hang"]["pending_ms"] = -1;
  s["Deaf"]["pending_ms"] = 0;
  s["Deaf"]["controls_accepted"] = 0;
  return p;
}

class Services : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override { return service_profile(); }

  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/svc.exe"), "service_peer");
    write_host_file(machine().host_c("Windows/System32/foreign.exe"), "MZ\x90");
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr) << GetLastError();
  }
  void TearDown() override {
    plx::testing::end_services(handles_);
    CloseServiceHandle(manager_);
    machine_test::TearDown();
  }

  SC_HANDLE create(const wchar_t* name, std::wstring image = k_foreign,
                   DWORD type = SERVICE_WIN32_OWN_PROCESS, DWORD start = SERVICE_DEMAND_START,
                   const wchar_t* dependencies = nullptr) {
    SC_HANDLE h = CreateServiceW(manager_, name, nullptr, SERVICE_ALL_ACCESS, type, start, SERVICE_ERROR_NORMAL,
                                 image.c_str(), nullptr, nullptr, dependencies, nullptr, nullptr);
    EXPECT_NE(h, nullptr) << GetLastError();
    if (h) handles_.push_back(h);
    return h;
  }
  SC_HANDLE create_ours(const wchar_t* name, const std::wstring& words = L"") {
    return create(name, L"\"" + std::wstring(k_peer) + L"\"" + (words.empty() ? L"" : L" " + words));
  }

  static SERVICE_STATUS status_of(SC_HANDLE h) {
    SERVICE_STATUS s{};
    EXPECT_TRUE(QueryServiceStatus(h, &s)) << GetLastError();
    return s;
  }
  static DWORD pid_of(SC_HANDLE h) {
    SERVICE_STATUS_PROCESS s{};
    DWORD needed = 0;
    EXPECT_TRUE(QueryServiceStatusEx(h, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&s), sizeof(s), &needed));
    return s.dwProcessId;
  }
  // The state of a service opened by name; 0 when it cannot be opened.
  DWORD state_by_name(const wchar_t* name) {
    SC_HANDLE h = OpenServiceW(manager_, name, SERVICE_QUERY_STATUS);
    if (!h) return 0;
    const DWORD state = status_of(h).dwCurrentState;
    CloseServiceHandle(h);
    return state;
  }
  // Polls the status until it reaches `state`; false when a minute of real time passes first (a process of
  // ours starts in real time, whatever the machine's clock).
  static bool reaches(SC_HANDLE h, DWORD state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      if (status_of(h).dwCurrentState == state) return true;
      Sleep(100);
    }
    return false;
  }

  SC_HANDLE manager_ = nullptr;
  std::vector<SC_HANDLE> handles_;
};

inline DWORD registry_dword(const std::wstring& service, const wchar_t* value) {
  DWORD data = 0;
  DWORD size = sizeof(data);
  const std::wstring key = std::wstring(k_services) + L"\\" + service;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, RRF_RT_REG_DWORD, nullptr, &data, &size),
            ERROR_SUCCESS)
      << plx::platform::to_utf8(value);
  return data;
}

inline std::wstring registry_text(const std::wstring& service, const wchar_t* value, DWORD flags = RRF_RT_ANY) {
  wchar_t data[512] = {};
  DWORD size = sizeof(data) - sizeof(wchar_t);
  const std::wstring key = std::wstring(k_services) + L"\\" + service;
  RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, flags | RRF_NOEXPAND, nullptr, data, &size);
  std::wstring text(data, size / sizeof(wchar_t));
  for (auto& c : text) {
    if (c == L'\0') c = L'|';
  }
  return text;
}

inline bool key_exists(const std::wstring& service) {
  HKEY key = nullptr;
  const std::wstring path = std::wstring(k_services) + L"\\" + service;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

class ServicesUnelevated : public Services {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = service_profile();
    p.elevated = false;
    return p;
  }
  void SetUp() override { machine_test::SetUp(); }
  void TearDown() override { machine_test::TearDown(); }
};

}  // namespace plx::testing
