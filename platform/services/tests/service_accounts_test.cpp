// Services run with the token of the account their configuration names, in session 0, whoever starts them;
// a user account's password reaches the manager's store only as a salted hash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/services/tests/service_test_support.h"

namespace {

using plx::testing::k_peer;

constexpr const char* k_alice_sid = "S-1-5-21-1004336348-1177238915-682003330-1003";
constexpr const wchar_t* k_password = L"Corr3ct-h0rse";

class ServiceAccounts : public plx::testing::Services {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = plx::testing::service_profile();
    p.session_id = 1;
    Json::Value alice;
    alice["name"] = "alice";
    alice["sid"] = k_alice_sid;
    alice["password"] = plx::platform::to_utf8(k_password);
    p.document["accounts"].append(alice);
    return p;
  }

  SC_HANDLE create_as(const wchar_t* name, const wchar_t* account, const wchar_t* password) {
    const std::wstring image = L"\"" + std::wstring(k_peer) + L"\" whoami";
    SC_HANDLE h = CreateServiceW(manager_, name, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, nullptr,
                                 account, password);
    EXPECT_NE(h, nullptr) << GetLastError();
    if (h) handles_.push_back(h);
    return h;
  }
  // What the service wrote of its token: "<user SID> <session>".
  std::string whoami(const wchar_t* name) {
    std::ifstream in(machine().host_c("ProgramData/whoami-" + plx::platform::to_utf8(name) + ".txt"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The bytes of the machine's stores a password could have gone to: the registry database and its log,
  // and the manager's secrets.
  std::string stored_bytes() {
    std::string all;
    auto add = [&](const std::filesystem::path& file) {
      std::ifstream in(file, std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const auto& entry : std::filesystem::directory_iterator(machine().root())) {
      if (entry.path().filename().string().rfind("registry.db", 0) == 0) add(entry.path());
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(machine().root() / "service_secrets", ec)) {
      add(entry.path());
    }
    return all;
  }
};

TEST_F(ServiceAccounts, AServiceRunsAsItsAccountInSessionZero) {
  struct row {
    const wchar_t* name;
    const wchar_t* account;
    const wchar_t* password;
    std::string reported;
  };
  const row rows[] = {
      {L"AsSystem", nullptr, nullptr, "S-1-5-18 0"},
      {L"AsSystemNamed", L"LocalSystem", nullptr, "S-1-5-18 0"},
      {L"AsLocalService", L"NT AUTHORITY\\LocalService", nullptr, "S-1-5-19 0"},
      {L"AsNetworkService", L"NT AUTHORITY\\NetworkService", nullptr, "S-1-5-20 0"},
      {L"AsAlice", L".\\alice", k_password, std::string(k_alice_sid) + " 0"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(plx::platform::to_utf8(c.name));
    SC_HANDLE h = create_as(c.name, c.account, c.password);
    ASSERT_TRUE(StartServiceW(h, 0, nullptr)) << GetLastError();
    ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
    EXPECT_EQ(whoami(c.name), c.reported);
    SERVICE_STATUS s{};
    ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &s)) << GetLastError();
    EXPECT_TRUE(reaches(h, SERVICE_STOPPED));
  }
}

TEST_F(ServiceAccounts, AWrongPasswordFailsTheLogonAndNoneIsKeptInClear) {
  SC_HANDLE wrong = create_as(L"WrongPassword", L".\\alice", L"guess");
  EXPECT_FALSE(StartServiceW(wrong, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_LOGON_FAILED);
  EXPECT_EQ(status_of(wrong).dwCurrentState, SERVICE_STOPPED);

  // The right password given later makes it start.
  ASSERT_TRUE(ChangeServiceConfigW(wrong, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, k_password, nullptr));
  ASSERT_TRUE(StartServiceW(wrong, 0, nullptr)) << GetLastError();
  ASSERT_TRUE(reaches(wrong, SERVICE_RUNNING));
  EXPECT_EQ(whoami(L"WrongPassword"), std::string(k_alice_sid) + " 0");

  const std::string bytes = stored_bytes();
  ASSERT_FALSE(bytes.empty());
  const std::string narrow = plx::platform::to_utf8(k_password);
  std::string utf16;
  for (char ch : narrow) utf16 += std::string{ch, '\0'};
  EXPECT_EQ(bytes.find(narrow.substr(0, 8)), std::string::npos);
  EXPECT_EQ(bytes.find(utf16.substr(0, 16)), std::string::npos);
}

}  // namespace
