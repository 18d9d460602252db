#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "script/actions/registry/registry_actions.h"
#include "script/actions/registry/registry_mapping.h"
#include "script/tests/action_fixture.h"
#include "system/registry/registry_functions.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::LoadAction;
using testing::Logged;

constexpr const wchar_t* kKey = L"SOFTWARE\\Acme";

class RegistryActions : public testing::ActionTest {
 protected:
  std::int32_t Run(const std::string& children, const std::string& kind = "registry-set-value") {
    action = LoadAction("<" + kind + " order='1'>" + children + "</" + kind + ">", Context());
    return action->Execute(Context());
  }
  static std::string Set(const std::string& value, const std::string& name = "v") {
    return "<root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\Acme</key><name>" + name + "</name>" + value;
  }
  static std::vector<std::wstring> Multi(const wchar_t* name) {
    std::vector<std::wstring> out;
    registry::get_multi_string(HKEY_LOCAL_MACHINE, kKey, name, out, 0);
    return out;
  }
  std::shared_ptr<IAction> action;
};

TEST_F(RegistryActions, ValueKindsWriteTheirTypes) {
  Context().mSymbols.SetSymbol(L"%N%", L"0x10", kSymbolText);
  struct Case {
    std::string value;
    DWORD dword;
  };
  const Case dwords[] = {
      {"<value-dword>0x10</value-dword>", 16},
      {"<value-dword>-1</value-dword>", 0},
      {"<value-dword>99999999999</value-dword>", 4294967295u},
      {"<value-dword-expand>%N%</value-dword-expand>", 0},
      {"<value-dword-expand>-1</value-dword-expand>", 4294967295u},
      {"<value-dword-expand> 42abc</value-dword-expand>", 42},
  };
  for (const Case& c : dwords) {
    ASSERT_EQ(Run(Set(c.value)), 0) << c.value;
    DWORD read = 1;
    ASSERT_TRUE(registry::get_dword(HKEY_LOCAL_MACHINE, kKey, L"v", read)) << c.value;
    EXPECT_EQ(read, c.dword) << c.value;
  }

  ASSERT_EQ(Run(Set("<value-string-expand>%DIR%\\x\\</value-string-expand>", "e")), 0);
  ASSERT_EQ(Run(Set("<value-string>%DIR%\\x\\</value-string>", "s")), 0);
  std::wstring text;
  DWORD type = 0;
  std::vector<BYTE> bytes;
  ASSERT_TRUE(registry::query_raw(HKEY_LOCAL_MACHINE, kKey, L"e", bytes, &type, 0));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  ASSERT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, kKey, L"e", text));
  EXPECT_EQ(text, L"C:\\Dir\\x");
  ASSERT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, kKey, L"s", text));
  EXPECT_EQ(text, L"%DIR%\\x\\");

  ASSERT_EQ(Run(Set("<value-binary>0aFF10</value-binary>", "b")), 0);
  ASSERT_TRUE(registry::query_raw(HKEY_LOCAL_MACHINE, kKey, L"b", bytes, &type, 0));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(bytes, (std::vector<BYTE>{0x0A, 0xFF, 0x10}));

  ASSERT_EQ(Run(Set("<value-multi-string-expand>%DIR%\\</value-multi-string-expand>"
                    "<value-multi-string-expand>b</value-multi-string-expand>",
                    "m")),
            0);
  EXPECT_EQ(Multi(L"m"), (std::vector<std::wstring>{L"C:\\Dir", L"b"}));
  ASSERT_EQ(Run(Set("<value-multi-string-add>a</value-multi-string-add><value-multi-string-add>A</value-multi-string-add>",
                    "add")),
            0);
  EXPECT_EQ(Multi(L"add"), (std::vector<std::wstring>{L"a"}));
  ASSERT_EQ(Run(Set("<value-multi-string-add>b</value-multi-string-add><value-multi-string-add>a</value-multi-string-add>",
                    "add")),
            0);
  EXPECT_EQ(Multi(L"add"), (std::vector<std::wstring>{L"a", L"b"}));

  ASSERT_EQ(Run(Set("<value-multi-string-expand>FooBar</value-multi-string-expand>"
                    "<value-multi-string-expand>xFoo</value-multi-string-expand>"
                    "<value-multi-string-expand>foo</value-multi-string-expand>",
                    "r")),
            0);
  testing::StartRecording();
  ASSERT_EQ(Run(Set("<value-multi-string-remove>Foo.*</value-multi-string-remove>", "r")), 0);
  EXPECT_EQ(Multi(L"r"), (std::vector<std::wstring>{L"xFoo", L"foo"}));
  EXPECT_EQ(Logged(L"registry-set-value: HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme['r' = (multistring-remove) Foo.*] removed (FooBar)",
                   log::level::info),
            1);
  ASSERT_EQ(Run(Set("<value-multi-string-remove>x</value-multi-string-remove>", "none")), 0);
  EXPECT_EQ(Logged(L"registry-set-value: HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme['none' = (multistring-remove) x] does not exist",
                   log::level::info),
            1);
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, kKey, L"none"));
}

TEST_F(RegistryActions, BadTextsFailInsteadOfWritingNothing) {
  // A binary text that is no sequence of hexadecimal pairs is refused when the list loads.
  for (const char* text : {"0aF", "0g"}) {
    pugi::xml_document document;
    std::vector<std::shared_ptr<IAction>> list;
    testing::StartRecording();
    ParseActionList(testing::Parse(document, "<l><registry-set-value>" + Set(std::string("<value-binary>") + text +
                                                                                "</value-binary>") +
                                                 "</registry-set-value></l>"),
                    list, Context());
    EXPECT_TRUE(list.empty()) << text;
    EXPECT_EQ(Logged(L"'registry-set-value' element includes invalid 'value-binary' CDATA '" +
                         strings::to_wide_utf8(text) + L"'!",
                     log::level::warning),
              1);
  }
  ASSERT_EQ(Run(Set("<value-multi-string-expand>a</value-multi-string-expand>", "r")), 0);
  testing::StartRecording();
  EXPECT_EQ(Run(Set("<value-multi-string-remove>(</value-multi-string-remove>", "r")), ERROR_INVALID_DATA);
  EXPECT_EQ(Logged(L"registry-set-value: HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme['r' = (multistring-remove) (] has an invalid "
                   L"pattern '('!",
                   log::level::error),
            1);
  EXPECT_EQ(Multi(L"r"), (std::vector<std::wstring>{L"a"}));

  testing::StartRecording();
  EXPECT_EQ(Run(Set("<value-string>x</value-string>") + "<wow-target>wow64</wow-target>"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Logged(L"WowMapping: unknown string 'wow64'!", log::level::error), 1);
  EXPECT_EQ(Run(Set("<value-string>x</value-string>") + "<wow-target>wow64</wow-target>", "registry-delete-value"),
            ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, kKey, L"v"));

  testing::StartRecording();
  EXPECT_EQ(Run("<root-key>hkey_local_machine</root-key><key>SOFTWARE\\Acme</key><value-string>x</value-string>"),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Logged(L"RootMapping: unknown string 'hkey_local_machine'!", log::level::error), 1);

  for (const char* kind : {"registry-set-value", "registry-delete-value", "registry-delete-key"}) {
    EXPECT_EQ(Run("<root-key>HKEY_LOCAL_MACHINE</root-key><key></key><name>v</name><value-string>x</value-string>", kind),
              ERROR_INVALID_PARAMETER)
        << kind;
  }
  testing::StartRecording();
  EXPECT_EQ(Run(Set("")), ERROR_INVALID_DATA);
  EXPECT_EQ(Logged(L"'registry-set-value' action has no valid value element!", log::level::error), 1);
}

TEST_F(RegistryActions, ViewsAndVolatileKeys) {
  for (const char* wow : {"", "<wow-target></wow-target>", "<wow-target>Native</wow-target>"}) {
    ASSERT_EQ(Run(Set("<value-dword>1</value-dword>", "native") + wow), 0) << wow;
    EXPECT_TRUE(registry::value_exists(HKEY_LOCAL_MACHINE, kKey, L"native", KEY_WOW64_64KEY)) << wow;
  }
  ASSERT_EQ(Run(Set("<value-dword>1</value-dword>", "w32") + "<wow-target>Wow32</wow-target>"), 0);
  EXPECT_TRUE(registry::value_exists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Acme", L"w32"));
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, kKey, L"w32", KEY_WOW64_64KEY));

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vol", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // A volatile key holds only volatile subkeys.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vol\\Below", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  testing::StartRecording();
  ASSERT_EQ(Run("<root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\Vol\\Below\\Deep</key><name>v</name>"
                "<value-dword>3</value-dword>"),
            0);
  EXPECT_EQ(Logged(L"registry-set-value: some part of the key 'SOFTWARE\\Vol\\Below\\Deep' was volatile, that keys/subkeys "
                   L"were deleted!",
                   log::level::warning),
            1);
  EXPECT_EQ(plx::testing::run_machine_tool("restart"), 0);
  EXPECT_TRUE(registry::value_exists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vol\\Below\\Deep", L"v"));
}

TEST_F(RegistryActions, DeletionsAndDeferral) {
  ASSERT_EQ(Run(Set("<value-string>x</value-string>")), 0);
  ASSERT_TRUE(registry::create_key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Acme\\Sub\\Deeper"));
  testing::StartRecording();
  EXPECT_EQ(Run(Set("", "missing"), "registry-delete-value"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Logged(L"registry-delete-value: registry value 'missing' in key 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme' was not "
                   L"deleted with code 2.",
                   log::level::warning),
            1);
  EXPECT_EQ(Run(Set(""), "registry-delete-value"), 0);
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, kKey, L"v"));

  const std::string deferred = "<action-start-type>PostUpdate</action-start-type>";
  for (const char* kind : {"registry-set-value", "registry-delete-value", "registry-delete-key"}) {
    EXPECT_EQ(Run(Set("<value-string>y</value-string>", "later") + deferred, kind), 0) << kind;
  }
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, kKey, L"later"));
  EXPECT_TRUE(registry::value_exists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Acme\\Sub\\Deeper", nullptr));
  ASSERT_EQ(Context().mPostUpdateList.size(), 3u);
  EXPECT_EQ(Generic(*Context().mPostUpdateList[0]).mStartType, StartType::Immediately);

  EXPECT_EQ(Run("<root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\Acme</key>", "registry-delete-key"), 0);
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, kKey, nullptr));
  EXPECT_EQ(Run("<root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\Acme</key>", "registry-delete-key"),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryActions, EqualityAndRoundTrip) {
  auto a = LoadAction("<registry-set-value>" + Set("<value-string>1</value-string>") + "</registry-set-value>", Context());
  auto b = LoadAction("<registry-set-value><root-key>hkey_local_machine</root-key><key>software\\acme</key><name>V</name>"
                      "<value-string>2</value-string></registry-set-value>",
                      Context());
  EXPECT_TRUE(a->IsEqual(b, Context()));
  auto dword = LoadAction("<registry-set-value>" + Set("<value-dword>1</value-dword>") + "</registry-set-value>", Context());
  EXPECT_FALSE(a->IsEqual(dword, Context()));
  auto add1 = LoadAction("<registry-set-value>" + Set("<value-multi-string-add>a</value-multi-string-add>") +
                             "</registry-set-value>",
                         Context());
  auto add2 = LoadAction("<registry-set-value>" + Set("<value-multi-string-add>A</value-multi-string-add>") +
                             "</registry-set-value>",
                         Context());
  EXPECT_FALSE(add1->IsEqual(add2, Context()));
  auto del1 = LoadAction("<registry-delete-value>" + Set("") + "</registry-delete-value>", Context());
  auto del2 = LoadAction("<registry-delete-value><root-key>hkey_local_machine</root-key><key>SOFTWARE\\Acme</key>"
                         "<name>v</name></registry-delete-value>",
                         Context());
  EXPECT_FALSE(del1->IsEqual(del2, Context()));

  for (const std::string value : {"<value-dword>16</value-dword>", "<value-binary>0aff10</value-binary>",
                                  "<value-multi-string-remove>a</value-multi-string-remove><value-multi-string-remove>b"
                                  "</value-multi-string-remove>",
                                  "<value-dword-expand>%N%</value-dword-expand>"}) {
    const std::string xml = "<registry-set-value>" + Set(value) +
                            "<wow-target>Wow64</wow-target><action-start-type>Auto</action-start-type></registry-set-value>";
    EXPECT_EQ(testing::SavedAction(*LoadAction(xml, Context())), xml);
  }
  EXPECT_THROW(WowMapping(L""), exceptions::error);
  EXPECT_EQ(TargetView(L""), 0u);
  EXPECT_EQ(RootMapping(L"HKEY_USERS"), HKEY_USERS);
}

}  // namespace
}  // namespace plx::repository
