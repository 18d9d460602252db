// The company key of both registry views made one key, on x64, ARM64 and x86 profiles, and the same stopped
// before each of its changes and run again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "system/registry/registry_functions.h"
#include "tests/support/host_peer.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

std::wstring Company() { return branding::GetThisProduct().company_name; }
// Both keys by their place in the store, as a 64-bit program addresses them.
std::wstring Key64() { return L"SOFTWARE\\" + Company(); }
std::wstring Key32() { return L"SOFTWARE\\WOW6432Node\\" + Company(); }

void Put(const std::wstring& key, const wchar_t* name, const wchar_t* text) {
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, key.c_str(), name, text, REG_SZ, KEY_WOW64_64KEY)) << GetLastError();
}

// A value as a program of the given view reads it below the company key.
std::optional<std::wstring> Read(REGSAM view, const std::wstring& below, const wchar_t* name) {
  std::wstring key = L"SOFTWARE\\" + Company();
  if (!below.empty()) key += L"\\" + below;
  std::wstring text;
  if (!registry::get_string(HKEY_LOCAL_MACHINE, key.c_str(), name, text, view)) return std::nullopt;
  return text;
}

bool IsLink(const std::wstring& key) {
  bool link = false;
  return registry::is_link(key.c_str(), link) && link;
}

// A link key written by hand, as another program may have left it.
void RawLink(const std::wstring& key, const std::wstring& target) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  const std::wstring text = L"\\Registry\\MACHINE\\" + target;
  ASSERT_EQ(RegSetValueExW(handle, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(text.data()),
                           static_cast<DWORD>(text.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

// What stands in the store before the run.
enum class Start { only64, only32, both, each_other, nothing };

// The values each start puts there: {sub-key, name, text}.
struct Value {
  std::wstring below;
  const wchar_t* name;
  const wchar_t* text;
};

std::vector<Value> Prepare(Start start) {
  std::vector<Value> values;
  auto put = [&](const std::wstring& key, const std::wstring& below, const wchar_t* name, const wchar_t* text) {
    Put(below.empty() ? key : key + L"\\" + below, name, text);
    values.push_back({below, name, text});
  };
  switch (start) {
    case Start::only64:
      put(Key64(), L"", L"Wide", L"64");
      put(Key64(), L"Sub\\Deeper", L"Nested", L"64 deep");
      break;
    case Start::only32:
      put(Key32(), L"", L"Narrow", L"32");
      put(Key32(), L"Sub", L"Nested", L"32 sub");
      break;
    case Start::both:
      put(Key64(), L"", L"Wide", L"64");
      put(Key64(), L"Sub\\Deeper", L"Nested", L"64 deep");
      put(Key64(), L"Other", L"Kept", L"yes");
      put(Key32(), L"", L"Narrow", L"32");
      put(Key32(), L"Sub", L"Also", L"32 sub");
      break;
    case Start::each_other:
      RawLink(Key64(), Key32());
      RawLink(Key32(), Key64());
      break;
    case Start::nothing:
      break;
  }
  return values;
}

// Links the views in a peer of the current machine (the native platform is read once per process, so each
// profile needs a process of its own); its wait status.
int RunPeer(const std::vector<std::string>& env = {}) {
  return plx::testing::wait_host_peer(plx::testing::start_host_peer("registry_views_peer", {}, env));
}

// Whether the peer ended saying the views are one key.
bool LinkedByPeer() {
  const int status = RunPeer();
  EXPECT_TRUE(WIFEXITED(status)) << status;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct ViewCase {
  const char* name;
  const wchar_t* architecture;
  Start start;
  bool result;
  // Which key is the link afterwards (none on 32-bit Windows).
  bool link64;
  bool link32;
};

class RegistryViews : public ::testing::TestWithParam<ViewCase> {};

TEST_P(RegistryViews, BothViewsShowOneKey) {
  const ViewCase& c = GetParam();
  platform::machine_profile profile;
  profile.architecture = c.architecture;
  profile.process_architecture = c.architecture;
  const plx::testing::temp_machine machine(profile);
  const bool x86 = std::wstring(c.architecture) == L"x86";
  // On 32-bit Windows there is one view: the company key is left as it is.
  const std::vector<Value> values = x86 ? std::vector<Value>{} : Prepare(c.start);
  if (x86) Put(Key64(), L"Only", L"x86");

  EXPECT_EQ(LinkedByPeer(), c.result);
  if (x86) {
    EXPECT_EQ(Read(0, L"", L"Only"), L"x86");
    EXPECT_FALSE(IsLink(Key64()));
    EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node", nullptr));
    return;
  }
  EXPECT_EQ(IsLink(Key64()), c.link64);
  EXPECT_EQ(IsLink(Key32()), c.link32);
  for (const Value& value : values) {
    EXPECT_EQ(Read(KEY_WOW64_64KEY, value.below, value.name), value.text) << platform::to_utf8(value.name);
    EXPECT_EQ(Read(KEY_WOW64_32KEY, value.below, value.name), value.text) << platform::to_utf8(value.name);
  }
  // What a program of either view writes now, the other reads.
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\" + Company()).c_str(), L"Later", L"from 32",
                                   REG_SZ, KEY_WOW64_32KEY));
  EXPECT_EQ(Read(KEY_WOW64_64KEY, L"", L"Later"), L"from 32");
  // A second run finds them linked.
  EXPECT_TRUE(LinkedByPeer());
  EXPECT_EQ(IsLink(Key64()), c.link64);
  EXPECT_EQ(IsLink(Key32()), c.link32);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, RegistryViews,
    ::testing::Values(ViewCase{"x64_only64", L"x64", Start::only64, true, false, true},
                      ViewCase{"x64_only32", L"x64", Start::only32, true, true, false},
                      ViewCase{"x64_both", L"x64", Start::both, true, true, false},
                      ViewCase{"x64_each_other", L"x64", Start::each_other, true, false, true},
                      ViewCase{"x64_nothing", L"x64", Start::nothing, true, false, true},
                      ViewCase{"arm64_only64", L"arm64", Start::only64, true, false, true},
                      ViewCase{"arm64_only32", L"arm64", Start::only32, true, true, false},
                      ViewCase{"arm64_both", L"arm64", Start::both, true, true, false},
                      ViewCase{"arm64_each_other", L"arm64", Start::each_other, true, false, true},
                      ViewCase{"x86", L"x86", Start::only64, false, false, false}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// Kill-anywhere sweep: the link is made by a peer on a fresh machine and stopped right before its K-th change,
// for every K. Every value stays readable in one view, and the next run completes the link.
class RegistryViewsSweep : public ::testing::TestWithParam<Start> {};

TEST_P(RegistryViewsSweep, EveryValueSurvivesAndTheNextRunCompletesTheLink) {
  const std::string log = (std::filesystem::temp_directory_path() /
                           ("plx-views-changes-" + std::to_string(::getpid()) + ".log"))
                              .string();
  std::filesystem::remove(log);
  std::vector<std::string> changes;
  {
    const plx::testing::temp_machine machine;
    Prepare(GetParam());
    const int counted = RunPeer({"DORAD_CHANGE_LOG=" + log});
    ASSERT_TRUE(WIFEXITED(counted) && WEXITSTATUS(counted) == 0) << counted;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) changes.push_back(line);
  }
  std::filesystem::remove(log);
  ASSERT_GE(changes.size(), 2u);

  for (std::size_t k = 1; k <= changes.size(); ++k) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes.size()) + ": " +
                 changes[k - 1]);
    const plx::testing::temp_machine machine;
    const std::vector<Value> values = Prepare(GetParam());
    const int status = RunPeer({"DORAD_CRASH_AT=" + std::to_string(k)});
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    for (const Value& value : values) {
      const bool readable = Read(KEY_WOW64_64KEY, value.below, value.name) == value.text ||
                            Read(KEY_WOW64_32KEY, value.below, value.name) == value.text;
      EXPECT_TRUE(readable) << platform::to_utf8(value.name);
    }
    const int again = RunPeer();
    EXPECT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << again;
    EXPECT_NE(IsLink(Key64()), IsLink(Key32()));
    for (const Value& value : values) {
      EXPECT_EQ(Read(KEY_WOW64_64KEY, value.below, value.name), value.text) << platform::to_utf8(value.name);
      EXPECT_EQ(Read(KEY_WOW64_32KEY, value.below, value.name), value.text) << platform::to_utf8(value.name);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, RegistryViewsSweep, ::testing::Values(Start::only64, Start::both),
                         [](const ::testing::TestParamInfo<Start>& info) {
                           return std::string(info.param == Start::only64 ? "Only64" : "Both");
                         });

}  // namespace
}  // namespace plx::mervik
