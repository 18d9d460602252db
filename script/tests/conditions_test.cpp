/*
 * Checks how script conditions load from XML, evaluate, save and load back, and how long texts are
 * cut for storage. Most tests run on a fixture that owns one ActionContext, whose factory also
 * knows a counting probe. Its Evaluate reads the given elements as children of an and-list, while
 * LoadOne tests a lone element outside such a list. That matters for faulty input, because a list
 * drops a child it cannot load and goes on. Expected messages are counted in the recorded log, so
 * tests that reuse a message must clear the log between cases; the probe's counter is static and
 * needs the same care.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "script/conditions/conditions_factory.h"
#include "script/conditions/engine_state_conditions.h"
#include "script/conditions/expression_conditions.h"
#include "script/context/text_limits.h"
#include "script/tests/condition_xml.h"
#include "script/tests/script_log.h"
#include "system/processes/security/user_profiles.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::Logged;

// Counts its evaluations, so that a test sees which children were evaluated.
class Probe : public ICondition {
 public:
  // Save writes the same word in narrow form, so a saved probe can be created from its element
  // name again.
  static constexpr const wchar_t* kName = L"probe";
  // Static because the factory creates the probes where a test holds no pointer to them. The count
  // therefore runs on across instances until someone sets it to zero.
  static inline int evaluations = 0;
  const wchar_t* GetName() override { return kName; }
  // A missing attribute reads as false, since that is pugixml's default for as_bool.
  void Load(pugi::xml_node element, ConditionContext&) override { value = element.attribute("value").as_bool(); }
  void Save(pugi::xml_node element) override {
    // The caller passes an element with a placeholder name or none at all, so the condition has to
    // name it itself.
    element.set_name("probe");
    element.append_attribute("value").set_value(value);
  }
  bool Evaluate(ConditionContext&) override {
    ++evaluations;
    return value;
  }
  bool value = false;
};

class TestFactory : public ConditionsFactory {
 public:
  // The probe is added to the kinds the base factory already has, so test XML can mix it with
  // and-list, boolean and the rest.
  TestFactory() { Register<Probe>(); }
};

// Fixture that gives each test a fresh context, two known symbols and a zeroed probe counter.
class Conditions : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    // The machine has to exist before the context is made; TearDown undoes the two in reverse
    // order.
    machine_test::SetUp();
    testing::StartRecording();
    owned = std::make_unique<ActionContext>();
    // A new context comes without a conditions factory, so the fixture supplies the one that knows
    // the probe.
    Context().mConditionsFactory = std::make_shared<TestFactory>();
    // One symbol of each kind, text and path, lets the cases below check replacement inside
    // attribute values, such as '%TEN% * 2 == 20'.
    Context().mSymbols.SetSymbol(L"%TEN%", L"10", kSymbolText);
    Context().mSymbols.SetSymbol(L"%DIR%", L"C:\\Dir", kSymbolPath);
    Probe::evaluations = 0;
  }
  void TearDown() override {
    // The context must go while its machine is still there.
    owned.reset();
    machine_test::TearDown();
  }
  // The elements become children of one and-list, so the result is true only if each child that
  // loaded is true. An element dropped as faulty does not count.
  bool Evaluate(const std::string& xml) { return testing::LoadContainer(xml, Context())->Evaluate(Context()); }
  ActionContext& Context() { return *owned; }
  // The context lives on the test's machine.
  std::unique_ptr<ActionContext> owned;
};

TEST_F(Conditions, ANewContextHoldsItsDefaults) {
  // A separate context is needed here, because SetUp has already put symbols and a factory into
  // the fixture's own.
  ActionContext fresh;
  EXPECT_EQ(fresh.mLanguage, 1033);
  EXPECT_TRUE(fresh.mSymbols.table().empty());
  EXPECT_FALSE(fresh.mConditionsFactory);
  EXPECT_FALSE(fresh.mActionsFactory);
  EXPECT_TRUE(fresh.mPostUpdateList.empty());
  EXPECT_FALSE(fresh.mCommitted);
  EXPECT_FALSE(fresh.mTransaction.rebootNeeded);
  for (const std::wstring* path : {&fresh.mRunDll32Path, &fresh.mRunDll64Path, &fresh.mRegvoy32Path,
                                   &fresh.mRegvoy64Path, &fresh.mInfsetra32Path, &fresh.mInfsetra64Path}) {
    EXPECT_TRUE(path->empty());
  }
}

struct EvaluateCase {
  const char* xml;
  bool result;
};

TEST_F(Conditions, EveryKindLoadsSavesLoadsAgainAndEvaluates) {
  // Pairs worth knowing: an empty list is true for both and-list and or-list. 'TRUE  ' with
  // trailing blanks is true, 'on' is not. Without a type, '1.10' equals '1.9'; as versions the
  // second parts 10 and 9 are compared, so it is greater. An offset is added to numbers (5 and -2
  // give 3) but appended to text ('x' and 'y' give 'xy'). The largest 64-bit number with offset 1
  // does not come out greater than 0.
  const EvaluateCase cases[] = {
      {"<and-list/>", true},
      {"<or-list/>", true},
      {"<and-list><boolean value='true'/><boolean value='no'/></and-list>", false},
      {"<or-list><boolean value='0'/><boolean value='Yes'/></or-list>", true},
      {"<or-list><boolean value='0'/><boolean value='off'/></or-list>", false},
      {"<not><boolean value='t'/></not>", false},
      {"<not><boolean value=''/></not>", true},
      {"<boolean value='TRUE  '/>", true},
      {"<boolean value='on'/>", false},
      {"<expression value='1'/>", true},
      {"<expression value='0'/>", false},
      {"<expression value='2 &gt; 1'/>", true},
      {"<expression value=\"'a' == 'a'\"/>", true},
      {"<expression value='%TEN% * 2 == 20'/>", true},
      {"<expression value='1.5'/>", false},
      {"<expression value='abc'/>", false},
      {"<expression value=''/>", false},
      {"<is-less left='9' right='10'/>", true},
      {"<is-less left='9a' right='10b'/>", true},
      {"<is-less left='b' right='a'/>", false},
      {"<is-equal left='1.10' right='1.9'/>", true},
      {"<is-greater left='1.10' right='1.9' type='Version'/>", true},
      {"<is-less left='1.2' right='1.2.0.1' type='version'/>", true},
      {"<is-equal left='x.y' right='0' type='version'/>", true},
      {"<is-equal left='5' offset='-2' right='3'/>", true},
      {"<is-equal left='x' offset='y' right='xy'/>", true},
      {"<is-not-equal left='%TEN%' right='10'/>", false},
      {"<is-equal left='%DIR%' right='C:\\Dir'/>", true},
      {"<is-greater left='9223372036854775807' offset='1' right='0'/>", false},
      {"<is-reboot-needed type='Transaction'/>", false},
      {"<is-not-reboot-needed type='transaction'/>", true},
      {"<is-reboot-needed type='product'/>", false},
  };
  for (const EvaluateCase& c : cases) {
    SCOPED_TRACE(c.xml);
    // Loaded outside a container, so a case that fails to load is not quietly dropped from a list.
    std::shared_ptr<ICondition> condition = testing::LoadOne(c.xml, Context());
    EXPECT_EQ(condition->Evaluate(Context()), c.result);
    const std::string saved = testing::Saved(*condition);
    // The second round shows that the saved text is stable and that saving did not change the
    // meaning.
    std::shared_ptr<ICondition> again = testing::LoadOne(saved, Context());
    EXPECT_EQ(testing::Saved(*again), saved);
    EXPECT_EQ(again->Evaluate(Context()), c.result);
  }
}

// Saved text is compared letter by letter, so attribute order counts too: it follows the kind, not
// the source. An empty offset is left out, and a boolean is written as the word true whether it
// was read from 'Y' or '1'.
TEST_F(Conditions, SavingWritesOnlyTheAttributesTheKindKnows) {
  const struct {
    const char* xml;
    const char* saved;
  } cases[] = {
      {"<is-less left='1' right='2' extra='x'/>", "<is-less left=\"1\" right=\"2\"/>"},
      {"<is-equal right='2' type='version' left='1' offset=''/>",
       "<is-equal left=\"1\" right=\"2\" type=\"version\"/>"},
      {"<boolean value='Y'/>", "<boolean value=\"true\"/>"},
      {"<not><boolean value='1'/></not>", "<not><boolean value=\"true\"/></not>"},
      {"<is-not-reboot-needed other='1' type='transaction'/>", "<is-not-reboot-needed type=\"transaction\"/>"},
      {"<for-each operator='or' type='user'><boolean value='1'/></for-each>",
       "<for-each type=\"user\" operator=\"or\"><boolean value=\"true\"/></for-each>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(testing::Saved(*testing::LoadOne(c.xml, Context())), c.saved);
  }
}

TEST_F(Conditions, ListsStopAtTheDecidingChild) {
  EXPECT_TRUE(Evaluate("<or-list><probe value='0'/><probe value='1'/><probe value='1'/></or-list>"));
  // The first probe is false and the second true, which settles the or-list; the third is not
  // reached.
  EXPECT_EQ(Probe::evaluations, 2);
  // Without this the and-list's two evaluations would add up to 4.
  Probe::evaluations = 0;
  EXPECT_FALSE(Evaluate("<and-list><probe value='1'/><probe value='0'/><probe value='1'/></and-list>"));
  EXPECT_EQ(Probe::evaluations, 2);
}

// In the cases expected to be true, the faulty element disappears and the appended true boolean
// decides. The last case differs: only <oops/> is dropped, its or-list stays with one false child,
// and the whole is false. For 'is-not-operation' the warning names 'is-operation', because the
// negation looks up its positive counterpart while loading.
TEST_F(Conditions, AFaultyChildIsDroppedWithAWarningAndTheRestStillLoads) {
  const struct {
    const char* xml;
    bool result;
    const wchar_t* warning;
  } cases[] = {
      {"<is-misspelt name='x'/>", true, L"ConditionsFactory: no parser was found for 'is-misspelt' condition!"},
      {"<Boolean value='0'/>", true, L"ConditionsFactory: no parser was found for 'Boolean' condition!"},
      {"<is-not-operation name='install'/>", true, L"ConditionsFactory: no parser was found for 'is-operation' condition!"},
      {"<not><boolean value='1'/><boolean value='1'/></not>", true, L"ConditionNot: not just one child is present (2)!"},
      {"<not/>", true, L"ConditionNot: not just one child is present (0)!"},
      {"<for-each type='User' operator='and'/>", true, L"'for-each' element includes invalid 'type' value 'User'!"},
      {"<for-each type='user' operator='xor'/>", true, L"'for-each' element includes invalid 'operator' value 'xor'!"},
      {"<for-each operator='and'/>", true, L"'for-each' element does not include valid 'type' attribute!"},
      {"<is-less right='1'/>", true, L"ConditionNumbersCompare: 'left' attribute is not defined!"},
      {"<is-less left='1'/>", true, L"ConditionNumbersCompare: 'right' attribute is not defined!"},
      {"<expression/>", true, L"'expression' element does not include valid 'value' attribute!"},
      {"<is-reboot-needed/>", true, L"'is-reboot-needed' element does not include valid 'type' attribute!"},
      {"<or-list><boolean value='0'/><oops/></or-list>", false,
       L"ConditionsFactory: no parser was found for 'oops' condition!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    // Several cases share the start of a message and some could repeat it, so each count must
    // begin from an empty log.
    log::testing::calls().clear();
    const std::shared_ptr<ConditionAnd> list = testing::LoadContainer(std::string(c.xml) + "<boolean value='1'/>", Context());
    EXPECT_EQ(Logged(c.warning, log::level::warning), 1);
    EXPECT_EQ(list->Evaluate(Context()), c.result);
  }
}

TEST_F(Conditions, ConditionsNestedTooDeepAreDroppedAndTheRestLoads) {
  std::string deep = "<boolean value='0'/>";
  // Wraps from the inside out: i = 0 adds the innermost <not>, i = 4999 the outermost <and-list>,
  // 5000 levels in all.
  for (int i = 0; i < 5000; ++i) deep = (i % 2 ? "<and-list>" : "<not>") + deep + (i % 2 ? "</and-list>" : "</not>");
  log::testing::calls().clear();
  const std::shared_ptr<ConditionAnd> list = testing::LoadContainer(deep + "<boolean value='1'/>", Context());
  // Only the presence of the warning is required, not how often it appears.
  EXPECT_GE(Logged(L"Conditions nested deeper than 64 elements!", log::level::warning), 1);
  // The outermost and-list survives next to the appended boolean; the cut happens further down, so
  // the depth limit does not cost the list its top-level child.
  EXPECT_EQ(list->children.size(), 2u);
}

// A <not> with no child element is dropped, but one whose single child is unknown is kept and
// counts as false. Dropping it would leave the surrounding and-list empty, and an empty and-list
// is true.
TEST_F(Conditions, ANotWhoseChildCannotBeCreatedIsFalseAndStaysFalseWhenSavedAndReadAgain) {
  log::testing::calls().clear();
  const std::shared_ptr<ConditionAnd> list = testing::LoadContainer("<not><unknown/></not>", Context());
  EXPECT_EQ(Logged(L"ConditionsFactory: no parser was found for 'unknown' condition!", log::level::warning), 1);
  ASSERT_EQ(list->children.size(), 1u);
  EXPECT_FALSE(list->Evaluate(Context()));
  const std::string saved = testing::Saved(*list);
  // The unknown child is saved as a true boolean, so the negation reads back as false without the
  // unknown name.
  EXPECT_EQ(saved, "<and-list><not><boolean value=\"true\"/></not></and-list>");
  const std::shared_ptr<ConditionAnd> again = testing::LoadContainer(saved, Context());
  // The saved and-list sits inside the container's own list, hence one child.
  ASSERT_EQ(again->children.size(), 1u);
  EXPECT_FALSE(again->Evaluate(Context()));
}

// Unlike an expression without a value, which a list drops with a warning, this boolean loads,
// reports an error and remains usable as false.
TEST_F(Conditions, ABooleanWithoutValueLogsAnErrorAndIsFalse) {
  std::shared_ptr<ICondition> condition = testing::LoadOne("<boolean/>", Context());
  EXPECT_EQ(Logged(L"'boolean' element does not include valid 'value' attribute!", log::level::error), 1);
  EXPECT_FALSE(condition->Evaluate(Context()));
}

TEST_F(Conditions, AContainerSavedAndLoadedAgainHoldsOneAndListWithTheSameMeaning) {
  const std::shared_ptr<ConditionAnd> list =
      testing::LoadContainer("<boolean value='1'/><expression value='1 == 1'/>", Context());
  pugi::xml_document document;
  pugi::xml_node container = document.append_child("condition");
  // The new element has no name yet; Save turns it into <and-list>.
  list->Save(container.append_child(pugi::node_element));
  EXPECT_EQ(testing::Text(container),
            "<condition><and-list><boolean value=\"true\"/><expression value=\"1 == 1\"/></and-list></condition>");
  auto again = std::make_shared<ConditionAnd>();
  again->Load(container, Context());
  // One child instead of the original two: the container reads as an and-list that holds the saved
  // and-list.
  ASSERT_EQ(again->children.size(), 1u);
  EXPECT_TRUE(again->Evaluate(Context()));
}

// No clearing is needed between these checks, since each message quotes its own expression.
TEST_F(Conditions, ExpressionFailuresAreLoggedWithTheElementName) {
  EXPECT_FALSE(Evaluate("<expression value='1.5'/>"));
  EXPECT_EQ(Logged(L"expression: the expression '1.5' result is not type of boolean or int64!", log::level::error), 1);
  EXPECT_FALSE(Evaluate("<expression value='1 / 0'/>"));
  EXPECT_EQ(Logged(L"expression: division by zero for operator '/' in '1 / 0'", log::level::error), 1);
  EXPECT_FALSE(Evaluate("<expression value='(1'/>"));
  EXPECT_EQ(Logged(L"expression: parentheses paring fail in '(1'", log::level::error), 1);
  EXPECT_TRUE(Evaluate("<expression value='%TEN%'/>"));
  // The log shows '10' and not '%TEN%', so symbols are replaced before the expression is resolved.
  // Any such non-zero whole number would do for true; 10 is simply the symbol's value.
  EXPECT_EQ(Logged(L"expression: '10' resolved to 10", log::level::debug), 1);
}

TEST_F(Conditions, TheTransactionsRebootFlagAnswersIsRebootNeeded) {
  // With the flag set, a false answer below can come only from the type that was not recognised.
  Context().mTransaction.rebootNeeded = true;
  EXPECT_TRUE(Evaluate("<is-reboot-needed type='TRANSACTION'/>"));
  // The type matches in either letter case, while the message repeats it as the script wrote it.
  EXPECT_EQ(Logged(L"ConditionIsRebootNeeded: TRANSACTION reboot is needed", log::level::debug), 1);
  EXPECT_FALSE(Evaluate("<is-reboot-needed type='transactions'/>"));
  EXPECT_EQ(Logged(L"ConditionIsRebootNeeded: invalid type 'transactions'!", log::level::error), 1);
}

// The base factory accepts is-not-mode although it does not know is-mode, so Knows does not
// promise that a condition will load. The positive kind is missed only when the negation loads its
// inner condition.
TEST_F(Conditions, TheBaseFactoryKnowsTheEngineKindsOnlyAsNegationsThatCannotLoad) {
  const ConditionsFactory factory;
  for (const wchar_t* name : {L"is-mode", L"is-operation", L"is-edition", L"set-selected", L"is-group-installed"}) {
    EXPECT_FALSE(factory.Knows(name));
  }
  for (const wchar_t* name : {L"is-not-mode", L"is-not-operation", L"is-not-edition", L"is-reboot-needed"}) {
    EXPECT_TRUE(factory.Knows(name));
  }
  try {
    // Names are matched with their letter case. Create throws for an unknown one, with the same
    // text that a list logs as a warning when it drops the child.
    factory.Create(L"And-List");
    FAIL() << "created a name in other letter case";
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "ConditionsFactory: no parser was found for 'And-List' condition!");
    EXPECT_EQ(e.code(), -1);
  }
}

// A machine with two users: the profile's user, logged on (hive loaded), and one whose hive is not loaded.
class ForEachUser : public Conditions {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    Json::Value second;
    second["name"] = "second";
    second["sid"] = "S-1-5-21-1000-2000-3000-1002";
    p.document["accounts"].append(second);
    return p;
  }
  void SetUp() override {
    Conditions::SetUp();
    // Two accounts exist but one is expected, as the second one's hive is not loaded.
    const auto users = systools::EnumerateUserSids(false, false);
    ASSERT_EQ(users.size(), 1u);
    sid = users[0].sid;
    const std::wstring folders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    // The folders are written into that user's own hive. No start menu folder is set, which lets a
    // test see an empty symbol.
    const systools::UserHiveKey hive = systools::OpenUserHiveKey(sid);
    ASSERT_TRUE(registry::set_string(hive.get(), folders.c_str(), L"Local AppData", L"C:\\Users\\me\\Local", REG_SZ));
    ASSERT_TRUE(registry::set_string(hive.get(), folders.c_str(), L"AppData", L"C:\\Users\\me\\Roaming", REG_SZ));
  }
  std::wstring sid;
};

TEST_F(ForEachUser, ChildrenSeeEachLoadedUsersSymbolsWhichAreClearedAfterwards) {
  EXPECT_TRUE(Evaluate("<for-each type='user' operator='and'><probe value='1'/></for-each>"));
  EXPECT_EQ(Probe::evaluations, 1);  // the user whose hive is not loaded is not visited
  // The bars keep neighbouring values apart and make an empty one visible: the start menu gives
  // nothing between the last two. The folder symbols end in a backslash that the registry values
  // lack.
  const std::string is_user =
      "<is-equal left='%USER_SID%|%USER_LOCALAPPDATA%|%USER_APPDATA%|%USER_STARTMENU%|' right='" +
      strings::to_narrow_utf8(sid) + "|C:\\Users\\me\\Local\\|C:\\Users\\me\\Roaming\\||'/>";
  EXPECT_TRUE(Evaluate("<for-each type='user' operator='or'>" + is_user + "</for-each>"));
  EXPECT_FALSE(Evaluate("<for-each type='user' operator='and'><boolean value='0'/></for-each>"));
  for (const wchar_t* name : {L"%USER_SID%", L"%USER_NAME%", L"%USER_LOCALAPPDATA%", L"%USER_APPDATA%"}) {
    // After the loop the names stay in the table with empty values; at() would throw if they had
    // been removed.
    EXPECT_EQ(Context().mSymbols.table().at(name).value, L"");
  }
  // A nested loop clears the symbols when it ends, so the outer one's later children see them empty.
  EXPECT_TRUE(Evaluate("<for-each type='user' operator='and'><for-each type='user' operator='and'><boolean "
                       "value='1'/></for-each><is-equal left='%USER_SID%' right=''/></for-each>"));
}

// Two limits are checked: 300 bytes for UTF-8 text and 300 characters for wide text.
TEST(TextLimits, TruncationKeepsWholeCharacters) {
  const std::string ascii300(300, 'a');
  EXPECT_EQ(TruncateUtf8Text(ascii300), ascii300);
  EXPECT_EQ(TruncateUtf8Text(ascii300 + "b"), ascii300);
  // A two-byte character across the limit goes whole; so does a four-byte one.
  EXPECT_EQ(TruncateUtf8Text(std::string(299, 'a') + "\xC3\xA9"), std::string(299, 'a'));
  // 298 + 4 = 302 bytes, so a plain cut at 300 would leave half of the four-byte character.
  EXPECT_EQ(TruncateUtf8Text(std::string(298, 'a') + "\xF0\x9F\x98\x80"), std::string(298, 'a'));
  // 296 + 4 = 300 bytes fits exactly, and only the 'z' is lost.
  EXPECT_EQ(TruncateUtf8Text(std::string(296, 'a') + "\xF0\x9F\x98\x80" + "z"), std::string(296, 'a') + "\xF0\x9F\x98\x80");

  Json::Value object;
  // Starts as a number to show that the call replaces a value of another type.
  object["text"] = 5;
  SetTruncatedJsonString(object, "text", std::wstring(300, L'x') + L"\U0001F600");
  EXPECT_EQ(object["text"].asString(), std::string(300, 'x'));
  // A wide text keeps 300 characters, however many bytes they take.
  SetTruncatedJsonString(object, "text", std::wstring(299, L'x') + L"\u00e9\U0001F600");
  // 299 + 1 = 300 characters are kept although they take 301 bytes in UTF-8.
  EXPECT_EQ(object["text"].asString(), std::string(299, 'x') + "\xC3\xA9");
}

}  // namespace
}  // namespace plx::repository
