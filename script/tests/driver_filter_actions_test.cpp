// The filter actions: the list rewrites, and the class key's value on the machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "script/actions/services/driver_filter_actions.h"
#include "script/tests/action_fixture.h"
#include "system/registry/registry_functions.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::Load;
using testing::LoadAction;
using testing::Logged;
using testing::SavedAction;

using List = std::vector<std::wstring>;

constexpr const wchar_t* kClass = L"{4D36E967-E325-11CE-BFC1-08002BE10318}";
constexpr const wchar_t* kKey = L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E967-E325-11CE-BFC1-08002BE10318}";

struct PlaceCase {
  List list;
  const wchar_t* before;
  const wchar_t* after;
  List expected;
  bool changed;
};

TEST(FilterLists, TheDriverGoesWhereItsAnchorSays) {
  const PlaceCase cases[] = {
      {{L"a", L"", L"b"}, L"", L"", {L"a", L"b", L"c"}, true},
      {{L"a", L"", L"b"}, L"b", L"", {L"a", L"c", L"b"}, true},
      {{L"a", L"", L"b"}, L"", L"a", {L"a", L"c", L"b"}, true},
      {{L"a", L"", L"b"}, L"x", L"", {L"c", L"a", L"b"}, true},
      {{L"a", L"", L"b"}, L"", L"x", {L"a", L"b", L"c"}, true},
      {{L"a", L"", L"b"}, L"b", L"a", {L"a", L"c", L"b"}, true},  // before wins
      {{}, L"", L"", {L"c"}, true},
      // Present: left alone without an anchor, moved with one.
      {{L"c", L"a", L"b"}, L"", L"", {L"c", L"a", L"b"}, false},
      {{L"c", L"a", L"b"}, L"", L"b", {L"a", L"b", L"c"}, true},
      {{L"a", L"b", L"c"}, L"a", L"", {L"c", L"a", L"b"}, true},
      // Names are compared with their case.
      {{L"C", L"a"}, L"", L"", {L"C", L"a", L"c"}, true},
      {{L"a", L"B"}, L"b", L"", {L"c", L"a", L"B"}, true},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.list) + " before " + ::testing::PrintToString(std::wstring(c.before)) +
                 " after " + ::testing::PrintToString(std::wstring(c.after)));
    List list = c.list;
    EXPECT_EQ(PlaceFilter(list, L"c", c.before, c.after), c.changed);
    if (c.changed) {
      EXPECT_EQ(list, c.expected);
    }
  }
}

TEST(FilterLists, TypesAndMultiStringBytes) {
  EXPECT_STREQ(FilterTypeMapping(L"FilterTypeLower"), L"LowerFilters");
  EXPECT_STREQ(FilterTypeMapping(L"FilterTypeUpper"), L"UpperFilters");
  for (const wchar_t* unknown : {L"filtertypelower", L"", L"LowerFilters"}) {
    EXPECT_THROW(FilterTypeMapping(unknown), exceptions::error) << unknown;
  }
  EXPECT_EQ(MultiStringBytes({L"ab", L"c"}), (std::vector<wchar_t>{L'a', L'b', 0, L'c', 0, 0}));
  EXPECT_EQ(MultiStringBytes({}), (std::vector<wchar_t>{0, 0}));
}

class FilterActions : public testing::ActionTest {
 protected:
  void SetList(const List& list) {
    const std::vector<wchar_t> bytes = MultiStringBytes(list);
    ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, kKey, L"UpperFilters", bytes.data(),
                                  static_cast<DWORD>(bytes.size() * sizeof(wchar_t)), REG_MULTI_SZ));
  }
  List ListNow() {
    List list;
    EXPECT_TRUE(registry::get_multi_string(HKEY_LOCAL_MACHINE, kKey, L"UpperFilters", list));
    return list;
  }
  static std::string Register(const std::string& start, const std::string& more = "") {
    return "<register-driver-filter><class-guid>{4D36E967-E325-11CE-BFC1-08002BE10318}</class-guid><filter-type>"
           "FilterTypeUpper</filter-type><driver-name>c</driver-name>" + more + "<action-start-type>" + start +
           "</action-start-type></register-driver-filter>";
  }
  static std::string Unregister(const std::string& name, const std::string& type = "FilterTypeUpper") {
    return "<unregister-driver-filter><class-guid>{4D36E967-E325-11CE-BFC1-08002BE10318}</class-guid><filter-type>" +
           type + "</filter-type><driver-name>" + name + "</driver-name></unregister-driver-filter>";
  }
  std::int32_t Run(const std::string& xml) { return LoadAction(xml, Context())->Execute(Context()); }
};

TEST_F(FilterActions, RegisterWritesTheListWithoutItsEmptyEntries) {
  SetList({L"a", L"", L"b"});
  ASSERT_EQ(Run(Register("Immediately", "<insert-before>b</insert-before>")), 0);
  EXPECT_EQ(ListNow(), (List{L"a", L"c", L"b"}));
  EXPECT_EQ(Logged(std::wstring(L"Driver 'c' registered as a driver filter '") + kKey + L"\\UpperFilters'."), 1);

  ASSERT_EQ(Run(Register("Regularly")), 0);  // already there
  EXPECT_EQ(ListNow(), (List{L"a", L"c", L"b"}));
  EXPECT_EQ(Logged(L"Driver filter 'c' is already present in the registry.", log::level::notice), 1);

  ASSERT_EQ(Run(Register("Immediately", "<insert-after>b</insert-after>")), 0);
  EXPECT_EQ(ListNow(), (List{L"a", L"b", L"c"}));
}

TEST_F(FilterActions, AMissingListIsNotCreated) {
  EXPECT_EQ(Run(Register("Immediately")), static_cast<std::int32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, kKey, L"UpperFilters"));
  EXPECT_EQ(Run(Unregister("c")), static_cast<std::int32_t>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilterActions, AStoppedDriverIsRegisteredAfterTheUpdate) {
  SetList({L"a"});
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = CreateServiceW(manager, L"c", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"C:\\Windows\\System32\\drivers\\c.sys",
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr) << GetLastError();
  CloseServiceHandle(service);
  CloseServiceHandle(manager);

  for (const char* start : {"Auto", "PostUpdate"}) {
    SCOPED_TRACE(start);
    Context().mPostUpdateList.clear();
    ASSERT_EQ(Run(Register(start)), 0);
    EXPECT_EQ(ListNow(), (List{L"a"}));
    ASSERT_EQ(Context().mPostUpdateList.size(), 1u);
    // The deferred copy registers when the post-update list runs.
    ASSERT_EQ(Context().mPostUpdateList[0]->Execute(Context()), 0);
    EXPECT_EQ(ListNow(), (List{L"a", L"c"}));
    SetList({L"a"});
  }
}

TEST_F(FilterActions, UnregisterTakesOutTheExactName) {
  SetList({L"a", L"C", L"c", L"", L"b"});
  ASSERT_EQ(Run(Unregister("c")), 0);
  EXPECT_EQ(ListNow(), (List{L"a", L"C", L"b"}));
  ASSERT_EQ(Run(Unregister("x")), 0);
  EXPECT_EQ(Logged(L"Driver 'x' was not found in the filter list.", log::level::notice), 1);
  EXPECT_EQ(ListNow(), (List{L"a", L"C", L"b"}));
  SetList({L"c"});
  ASSERT_EQ(Run(Unregister("c")), 0);
  std::vector<BYTE> bytes;
  DWORD type = 0;
  ASSERT_TRUE(registry::query_raw(HKEY_LOCAL_MACHINE, kKey, L"UpperFilters", bytes, &type, 0));
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  EXPECT_EQ(bytes, std::vector<BYTE>(2 * sizeof(wchar_t), 0));  // an emptied list is two NULs
  EXPECT_THROW(Run(Unregister("c", "FilterTypeMiddle")), exceptions::error);
}

TEST_F(FilterActions, SavedFormsAndEquality) {
  auto action = Load<ActionRegisterDriverFilter>(Register("Auto", "<insert-after>a</insert-after>"), Context());
  ASSERT_TRUE(action);
  auto again = Load<ActionRegisterDriverFilter>(SavedAction(*action), Context());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->mInsertAfter, L"a");
  EXPECT_EQ(SavedAction(*again), SavedAction(*action));
  Context().mSymbols.SetSymbol(L"%FLT%", L"plxflt", kSymbolText);
  EXPECT_EQ(LoadAction(Register("Auto"), Context())->GetDescription(Context()), L"Registering c as a filter driver");
  EXPECT_EQ(LoadAction("<unregister-driver-filter><driver-name>%FLT%</driver-name></unregister-driver-filter>",
                       Context())
                ->GetDescription(Context()),
            L"Unregistering plxflt as a filter driver");
  struct row {
    std::string first, second;
    bool equal;
  };
  const row rows[] = {
      {Register("Auto"), Register("Immediately"), true},
      {Register("Auto"), Register("Auto", "<insert-before>a</insert-before>"), false},
      {Register("Auto", "<insert-before>a</insert-before>"), Register("Auto", "<insert-before>A</insert-before>"),
       false},
      {Unregister("c"), Unregister("C"), true},
      {Unregister("c"), Unregister("c", "FilterTypeLower"), false},
      {Unregister("c"), Register("Auto"), false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.first + " / " + r.second);
    EXPECT_EQ(LoadAction(r.first, Context())->IsEqual(LoadAction(r.second, Context()), Context()), r.equal);
  }
}

}  // namespace
}  // namespace plx::repository
