#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "script/actions/extract_actions.h"
#include "script/actions/files/file_actions.h"
#include "script/tests/action_fixture.h"
#include "script/tests/transaction_files.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::LoadAction;
using testing::Logged;
using testing::SavedAction;

class Actions : public testing::ActionTest {};

TEST_F(Actions, CommonChildrenLoadAndSave) {
  struct Case {
    std::string xml;
    StartType start;
    std::uint32_t order;
    int invalid_start;
    int invalid_order;
  };
  const Case cases[] = {
      {"<copy-file/>", StartType::Auto, 0, 0, 1},
      {"<copy-file order='0'><action-start-type>postupdate</action-start-type></copy-file>", StartType::PostUpdate, 0, 0, 1},
      {"<copy-file order='7'><action-start-type>Later</action-start-type></copy-file>", StartType::Auto, 7, 1, 0},
      {"<copy-file order='0x10'><action-start-type>REGULARLY</action-start-type></copy-file>", StartType::Regularly, 16, 0, 0},
  };
  for (const Case& c : cases) {
    testing::StartRecording();
    auto action = LoadAction(c.xml, Context());
    ActionGeneric& generic = Generic(*action);
    EXPECT_EQ(generic.mStartType, c.start) << c.xml;
    EXPECT_EQ(generic.mOrder, c.order) << c.xml;
    EXPECT_EQ(Logged(L"'action-start-type' element includes invalid CDATA!", log::level::error), c.invalid_start) << c.xml;
    EXPECT_EQ(Logged(L"Action element does not include valid order!", log::level::error), c.invalid_order) << c.xml;
  }

  auto plain = LoadAction("<copy-file><src>a</src><dest>b</dest></copy-file>", Context());
  EXPECT_EQ(SavedAction(*plain), "<copy-file><src>a</src><dest>b</dest><action-start-type>Auto</action-start-type></copy-file>");

  const std::string full =
      "<copy-file order=\"3\"><src>a</src><dest>b</dest><condition><and-list><boolean value=\"true\"/></and-list>"
      "</condition><action-start-type>Immediately</action-start-type><important>true</important>"
      "<timeout>500</timeout><retries>2</retries></copy-file>";
  auto loaded = LoadAction("<copy-file order='3'><src>a</src><dest>b</dest><condition><boolean value='true'/></condition>"
                           "<action-start-type>Immediately</action-start-type><important>yes</important>"
                           "<timeout>500</timeout><retries>2</retries></copy-file>",
                           Context());
  EXPECT_EQ(SavedAction(*loaded), full);
  // Read back, the saved container holds one and-list inside the and-list that reads it, as the saved form is written.
  std::string nested = full;
  nested.replace(nested.find("<and-list>"), 10, "<and-list><and-list>");
  nested.replace(nested.find("</and-list>"), 11, "</and-list></and-list>");
  EXPECT_EQ(SavedAction(*LoadAction(full, Context())), nested);
  EXPECT_EQ(loaded->ToXmlString(), strings::to_wide_utf8(full));
}

TEST_F(Actions, AListSkipsWhatItCannotCreateAndOrdersByNumber) {
  pugi::xml_document document;
  const pugi::xml_node list = testing::Parse(document,
                                             "<action-list op='install'><copy-file order='5'/><no-such-action/>"
                                             "<delete-path order='2'/><commit-extracted-files/></action-list>");
  std::vector<std::shared_ptr<IAction>> actions{LoadAction("<move-file order='9'/>", Context())};
  testing::StartRecording();
  ParseActionList(list, actions, Context());
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(Logged(L"ActionsFactory: no parser was found for 'no-such-action' action!", log::level::warning), 1);
  OrderActions(actions);
  std::vector<std::wstring> names;
  for (const auto& a : actions) names.push_back(a->GetName());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"commit-extracted-files", L"delete-path", L"copy-file", L"move-file"}));

  pugi::xml_document saved;
  SaveActionList(actions, saved.append_child("action-list"));
  std::vector<std::shared_ptr<IAction>> again;
  ParseActionList(saved.child("action-list"), again, Context());
  ASSERT_EQ(again.size(), actions.size());
  for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i]->ToXmlString(), actions[i]->ToXmlString());

  EXPECT_THROW(Context().mActionsFactory->Create(L"Copy-File"), exceptions::error);
}

TEST_F(Actions, DeferringCopiesTheActionWithoutItsConditions) {
  auto action = LoadAction("<delete-path order='4'><path>%DIR%\\x</path><condition><boolean value='false'/></condition>"
                           "<post-condition><boolean value='false'/></post-condition>"
                           "<action-start-type>PostUpdate</action-start-type></delete-path>",
                           Context());
  Generic(*action).mPart = L"program";
  Generic(*action).AddToPostUpdateList(Context());
  ASSERT_EQ(Context().mPostUpdateList.size(), 1u);
  ActionGeneric& copy = Generic(*Context().mPostUpdateList[0]);
  EXPECT_NE(&copy, &Generic(*action));
  EXPECT_FALSE(copy.mCondition);
  EXPECT_FALSE(copy.mPostCondition);
  EXPECT_EQ(copy.mStartType, StartType::Immediately);
  EXPECT_EQ(copy.mPart, L"program");
  EXPECT_EQ(copy.mOrder, 4u);
  EXPECT_EQ(Logged(L"Action '" + copy.ToXmlString() + L"' was inserted into the post-update list.", log::level::notice), 1);

  auto regular = LoadAction("<delete-path order='4'><action-start-type>Regularly</action-start-type></delete-path>", Context());
  testing::StartRecording();
  Generic(*regular).AddToPostUpdateList(Context());
  EXPECT_EQ(Context().mPostUpdateList.size(), 1u);
  EXPECT_EQ(Logged(L"Action '" + regular->ToXmlString() +
                       L"' was not inserted into the post-update list because it's regular action.",
                   log::level::warning),
            1);
}

TEST_F(Actions, DescriptionsFallBackToEnglish) {
  EXPECT_EQ(ActionGeneric::LoadDescriptionText(25503, 1033), L"Replacing files");
  EXPECT_EQ(ActionGeneric::LoadDescriptionText(25503, 0), L"Replacing files");
  EXPECT_EQ(ActionGeneric::LoadDescriptionText(25503, 1031), L"Dateien werden ersetzt");
  EXPECT_EQ(ActionGeneric::LoadDescriptionText(25504, 1031), L"Extracting file: %s");  // empty in German
  EXPECT_EQ(ActionGeneric::LoadDescriptionText(25529, 1036), L"Creating hardlink: %s to %s");  // no French table
  EXPECT_EQ(ActionGeneric::LoadDescriptionText(25519, 1033), L"");
  EXPECT_EQ(ActionGeneric::LoadDescriptionText(25600, 1031), L"");

  auto extract = LoadAction("<extract-file><group-name>g</group-name><source>s</source>"
                            "<destination>%DIR%\\sub\\tool.exe</destination></extract-file>",
                            Context());
  EXPECT_EQ(extract->GetDescription(Context()), L"Extracting file: tool.exe");
  auto copy = LoadAction("<copy-file><src>%DIR%\\a</src><dest>C:\\b\\</dest></copy-file>", Context());
  EXPECT_EQ(copy->GetDescription(Context()), L"Copying file: C:\\Dir\\a to C:\\b");
  Context().mLanguage = 1031;
  auto del = LoadAction("<delete-path><path>%DIR%\\ü</path></delete-path>", Context());
  EXPECT_EQ(del->GetDescription(Context()), L"Datei wird gelöscht: C:\\Dir\\ü");
  EXPECT_EQ(WideFormatTemplate(L"%s, 100%%s and %d"), L"%ls, 100%%s and %d");
}

TEST_F(Actions, SystemErrorTexts) {
  EXPECT_EQ(GetSystemErrorText(5), L"Access is denied.");
  EXPECT_EQ(GetSystemErrorText(0xDEADBEEF), L"3735928559");
}

TEST_F(Actions, ExtractFileLoadsSavesAndCompares) {
  testing::StartRecording();
  auto a = testing::Load<ActionExtractFile>("<extract-file order='2'><group-name>Program</group-name>"
                                            "<destination>%DIR%\\A.dll</destination></extract-file>",
                                            Context());
  EXPECT_EQ(a->mSource, L"");
  EXPECT_EQ(Logged(L"'extract-file' element does not include valid 'source' element!", log::level::error), 1);
  EXPECT_EQ(SavedAction(*a), "<extract-file order=\"2\"><group-name>Program</group-name><source/><destination>%DIR%\\A.dll"
                             "</destination><action-start-type>Auto</action-start-type></extract-file>");
  auto b = testing::Load<ActionExtractFile>("<extract-file><group-name>program</group-name><source>other</source>"
                                            "<destination>%dir%\\a.DLL</destination></extract-file>",
                                            Context());
  EXPECT_TRUE(a->IsEqual(b, Context()));
  b->mDestination = L"%DIR%\\B.dll";
  EXPECT_FALSE(a->IsEqual(b, Context()));
  EXPECT_FALSE(a->IsEqual(LoadAction("<commit-extracted-files/>", Context()), Context()));
  EXPECT_THROW(a->Execute(Context()), exceptions::fatal);
}

TEST_F(Actions, OneCommitPerList) {
  CreateDirectoryW(L"C:\\Dir", nullptr);
  testing::Write(L"C:\\Dir\\new.tmp", "new");
  Context().mTransaction.AddFile(L"C:\\Dir\\new.tmp", L"C:\\Dir\\file.txt", Immediately, log::level::info, true);
  const std::vector<std::shared_ptr<IAction>> list{LoadAction("<commit-extracted-files/>", Context()),
                                                   LoadAction("<commit-extracted-files/>", Context())};
  EXPECT_TRUE(list[0]->IsEqual(list[1], Context()));
  EXPECT_EQ(list[0]->GetDescription(Context()), L"Replacing files");
  EXPECT_EQ(testing::RunList(list, Context()), 0);
  EXPECT_EQ(testing::Read(L"C:\\Dir\\file.txt"), "new");
  EXPECT_TRUE(Context().mCommitted);

  // The second list commits what was staged after the first.
  testing::Write(L"C:\\Dir\\newer.tmp", "newer");
  Context().mTransaction.AddFile(L"C:\\Dir\\newer.tmp", L"C:\\Dir\\file.txt", Immediately, log::level::info, true);
  EXPECT_EQ(list[1]->Execute(Context()), 0);
  EXPECT_EQ(testing::Read(L"C:\\Dir\\file.txt"), "new");
  EXPECT_EQ(testing::RunList({list[1]}, Context()), 0);
  EXPECT_EQ(testing::Read(L"C:\\Dir\\file.txt"), "newer");
}

}  // namespace
}  // namespace plx::repository
