#include <gtest/gtest.h>

#include <map>

#include "platform/base/errors.h"
#include "platform/network/firewall/firewall_rules.h"
#include "platform/registry/registry.h"
#include "script/actions/firewall/firewall_actions.h"
#include "script/tests/action_fixture.h"
#include "tests/support/registry_values.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::LoadAction;
using testing::SavedAction;

constexpr const wchar_t* kRules =
    L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules";

void Seed(const wchar_t* id, const std::wstring& text) {
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kRules, id, REG_SZ, text.c_str(),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// The stored texts by rule id.
std::map<std::wstring, std::wstring> Stored() { return plx::testing::string_values(HKEY_LOCAL_MACHINE, kRules); }

const std::string kAdd =
    "<add-win-fw-rule order='1'><rule-executable>%DIR%\\ui.exe</rule-executable><rule-group>Dorad</rule-group>"
    "<rule-name>Dorad UI</rule-name><rule-description>UI</rule-description><rule-protocol>tcp</rule-protocol>"
    "<rule-direction>out</rule-direction><rule-profile-mask>domain,public</rule-profile-mask>"
    "<rule-action>block</rule-action></add-win-fw-rule>";
const std::wstring kWanted =
    L"v2.10|Action=Block|Active=TRUE|Dir=Out|Protocol=6|Profile=Domain|Profile=Public|App=C:\\Dir\\ui.exe|"
    L"Name=Dorad UI|Desc=UI|EmbedCtxt=Dorad|";

class FirewallActions : public testing::ActionTest {
 protected:
  std::int32_t Run(const std::string& xml) {
    action = LoadAction(xml, Context());
    return action->Execute(Context());
  }
  std::shared_ptr<IAction> action;
};

TEST_F(FirewallActions, TheGroupsRulesOfTheNameBecomeOneUpToDateRule) {
  Seed(L"{A}", L"v2.10|Action=Allow|Active=TRUE|Dir=In|Name=Dorad UI|EmbedCtxt=Dorad|");
  Seed(L"{B}", L"v2.10|Action=Allow|Active=FALSE|Dir=In|Name=DORAD ui|EmbedCtxt=Dorad|");
  Seed(L"{C}", L"v2.10|Action=Allow|Active=TRUE|Dir=In|Name=dorad UI|EmbedCtxt=Dorad|");
  const std::wstring other = L"v2.10|Action=Allow|Active=TRUE|Dir=In|Name=Dorad UI|EmbedCtxt=Other|";
  Seed(L"{D}", other);
  EXPECT_EQ(Run(kAdd), 0);
  const auto after = Stored();
  ASSERT_EQ(after.size(), 2u) << "two of the group's three removed";
  EXPECT_EQ(after.at(L"{D}"), other) << "a rule of another group is not touched";
  const auto kept = after.begin()->first == L"{D}" ? std::next(after.begin()) : after.begin();
  EXPECT_EQ(kept->second, kWanted) << "the third updated in place";

  // An identical rule is not written: the key this machine does not know survives.
  Seed(kept->first.c_str(), kWanted + L"Marker=1|");
  EXPECT_EQ(Run(kAdd), 0);
  EXPECT_EQ(Stored().at(kept->first), kWanted + L"Marker=1|");
  EXPECT_EQ(SavedAction(*action),
            "<add-win-fw-rule order=\"1\"><rule-executable>%DIR%\\ui.exe</rule-executable><rule-group>Dorad</rule-group>"
            "<rule-name>Dorad UI</rule-name><rule-description>UI</rule-description><rule-protocol>tcp</rule-protocol>"
            "<rule-direction>out</rule-direction><rule-profile-mask>domain,public</rule-profile-mask>"
            "<rule-action>block</rule-action><action-start-type>Auto</action-start-type></add-win-fw-rule>");
}

TEST_F(FirewallActions, NewRulesAndTheirValues) {
  struct Case {
    std::string children;
    std::wstring expected;
  };
  const Case cases[] = {
      {"", L"v2.10|Action=Allow|Active=TRUE|Dir=In|App=a|Name=R|Desc=d|EmbedCtxt=G|"},
      {"<rule-profile-mask>Private</rule-profile-mask><rule-protocol>icmp</rule-protocol><rule-enable>no</rule-enable>",
       L"v2.10|Action=Allow|Active=FALSE|Dir=In|Profile=Private|App=a|Name=R|Desc=d|EmbedCtxt=G|"},
      {"<rule-profile-mask></rule-profile-mask><rule-protocol>UDP</rule-protocol><rule-direction>sideways</rule-direction>",
       L"v2.10|Action=Allow|Active=TRUE|Dir=In|Protocol=17|Profile=None|App=a|Name=R|Desc=d|EmbedCtxt=G|"},
      {"<rule-profile-mask>ALL</rule-profile-mask><rule-protocol>any</rule-protocol>",
       L"v2.10|Action=Allow|Active=TRUE|Dir=In|App=a|Name=R|Desc=d|EmbedCtxt=G|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRules);
    ASSERT_TRUE(Stored().empty());
    EXPECT_EQ(Run("<add-win-fw-rule order='1'><rule-executable>a</rule-executable><rule-group>G</rule-group>"
                  "<rule-name>R</rule-name><rule-description>d</rule-description><rule-action>allow</rule-action>" +
                  c.children + "</add-win-fw-rule>"),
              0);
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.begin()->second, c.expected);
  }
  EXPECT_EQ(FirewallProfiles(std::wstring(L"domain and PUBLIC")), 5);
  // An action that is neither allow nor block makes no rule.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRules);
  EXPECT_EQ(Run("<add-win-fw-rule order='1'><rule-executable>a</rule-executable><rule-group>G</rule-group>"
                "<rule-name>R</rule-name><rule-description>d</rule-description><rule-action>deny</rule-action>"
                "</add-win-fw-rule>"),
            87);
  EXPECT_TRUE(Stored().empty());
  EXPECT_THROW(LoadAction("<add-win-fw-rule order='1'><rule-executable>a</rule-executable><rule-group>G</rule-group>"
                          "<rule-name>R</rule-name><rule-description>d</rule-description></add-win-fw-rule>",
                          Context()),
               exceptions::error);
}

TEST_F(FirewallActions, GroupDeletionLeavesOtherGroupsAlone) {
  Seed(L"{A}", L"v2.10|Action=Allow|Active=TRUE|Dir=In|Name=Shared|EmbedCtxt=Dorad|");
  Seed(L"{B}", L"v2.10|Action=Allow|Active=TRUE|Dir=In|Name=Other|EmbedCtxt=Dorad|");
  Seed(L"{C}", L"v2.10|Action=Allow|Active=TRUE|Dir=In|Name=Shared|EmbedCtxt=Other|");
  Seed(L"{D}", L"v2.10|Action=Allow|Active=TRUE|Dir=In|Name=x|EmbedCtxt=dorad|");
  EXPECT_EQ(Run("<delete-win-fw-rule order='1'><rule-group>Dorad</rule-group><rule-name>Shared</rule-name>"
                "</delete-win-fw-rule>"),
            232);
  EXPECT_EQ(Stored().size(), 4u);
  EXPECT_EQ(Run("<delete-win-fw-rule order='1'><rule-group>Dorad</rule-group><rule-name></rule-name>"
                "</delete-win-fw-rule>"),
            0);
  const auto left = Stored();
  EXPECT_EQ(left.size(), 2u);
  EXPECT_TRUE(left.count(L"{C}")) << "the same-named rule of another group stays";
  EXPECT_TRUE(left.count(L"{D}")) << "groups compare exactly";
  EXPECT_EQ(Run("<delete-win-fw-rule order='1'><rule-group>Nothing</rule-group></delete-win-fw-rule>"), 0);
}

}  // namespace
}  // namespace plx::repository
