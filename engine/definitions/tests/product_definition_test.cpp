#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/helpers/file_content.h"
#include "engine/definitions/complete_update.h"
#include "engine/definitions/product_definition.h"
#include "engine/state/actions/actions_factory_ex.h"
#include "engine/state/mervik_state.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "script/actions/files/file_actions.h"
#include "script/tests/script_log.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using repository::testing::Logged;

const std::string kDigest(64, 'a');

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

Sha256Digest Filled(std::uint8_t byte) {
  Sha256Digest digest;
  digest.fill(byte);
  return digest;
}

// A definition of part "program": package "core" with group "Main" and the given files.
std::string Definition(const std::string& files, const std::string& extra = "") {
  return "<products><pkg-defs><pkg name='core' category='Special'><group name='Main'/></pkg>"
         "<pkg name='loose'><group name='Orphan'/></pkg></pkg-defs>"
         "<part-defs><part type='program'><pkg-list><pkg name='core'/></pkg-list>"
         "<action-list op='install'><copy-file order='5'><src>a</src><dest>b</dest></copy-file></action-list>"
         "<action-list op='uninstall'><delete-path order='6'><path>c</path></delete-path></action-list></part>"
         "<part type='setup'><action-list op='install'><commit-extracted-files order='1'/></action-list></part>"
         "</part-defs><group-defs><group name='Main' important='1'><file-defs>" +
         files + "</file-defs>" + extra + "</group><group name='Orphan'><file-defs><file/></file-defs></group></group-defs>"
                 "</products>";
}

std::string File(const std::string& dest, const std::string& inner = "", const std::string& digest = kDigest) {
  return "<file extract_file_order='10' delete_path_order='20'><dest>" + dest + "</dest><sha-256>" + digest +
         "</sha-256>" + inner + "</file>";
}

class ProductDefinitions : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    repository::testing::StartRecording();
    state = std::make_unique<MervikState>();
  }
  void TearDown() override {
    state.reset();
    machine_test::TearDown();
  }
  int Load(const std::string& xml, const std::wstring& part = L"program") {
    return definition.Load(part, Bytes(xml), *state);
  }
  std::unique_ptr<MervikState> state;
  ProductDefinition definition;
};

TEST_F(ProductDefinitions, BadDefinitionsAreRefused) {
  EXPECT_EQ(definition.Load(L"program", {}, *state), 87);
  EXPECT_EQ(Logged(L"Unable to parse a product definition structure because it is empty!", log::level::error), 1);
  EXPECT_EQ(Load("<products><x></products>"), 87);
  EXPECT_EQ(Logged(L"Unable to parse a product definition structure because it is malformed!", log::level::error), 1);
  EXPECT_EQ(Load("<Products/>"), 87);
  EXPECT_EQ(Logged(L"Component: root element is not 'products'!", log::level::error), 1);

  const std::string cases[] = {
      Definition("<file delete_path_order='1'><dest>x</dest><sha-256>" + kDigest + "</sha-256></file>"),
      Definition("<file extract_file_order='1'><dest>x</dest><sha-256>" + kDigest + "</sha-256></file>"),
      Definition(File("x", "", kDigest.substr(1))),
      Definition(File("x", "", kDigest.substr(2))),
      Definition(File("x", "", kDigest + "00")),
      Definition(File("x", "", std::string(62, 'a') + "zz")),
      Definition("<file extract_file_order='1' delete_path_order='1'><sha-256>" + kDigest + "</sha-256></file>"),
      Definition("<file extract_file_order='1' delete_path_order='1'><dest>x</dest></file>"),
      Definition(File("x", "<action-list><copy-file/></action-list>")),
      Definition(File("x"), "<action-list><copy-file/></action-list>"),
      "<products><part-defs><part type='program'><action-list/></part></part-defs></products>",
      "<products><product-defs><product><part-list><part type='program'><expand-symbol-alias><src>%A%</src>"
      "</expand-symbol-alias></part></part-list></product></product-defs></products>",
      "<products><product-defs><product><selection-tree><locale lang='65536' name='x'/></selection-tree></product>"
      "</product-defs></products>",
  };
  for (const std::string& xml : cases) EXPECT_EQ(Load(xml), 0xA10C) << xml;
}

TEST_F(ProductDefinitions, ADestinationThatNamesNoLocalFileFailsTheLoad) {
  for (const std::string dest : {"%ROPATH%\\readme.txt:hidden", "D:readme.txt", "%ROPATH%\\NUL", "\\\\.\\C:"}) {
    EXPECT_EQ(Load(Definition(File("%ROPATH%\\a.txt") + File(dest))), 0xA10C) << dest;
    EXPECT_EQ(Logged(L"File '" + platform::from_utf8(dest) + L"' has a destination that names no file on a local drive!",
                     log::level::error),
              1)
        << dest;
  }
  EXPECT_EQ(Load(Definition(File("%ROPATH%\\a.txt") + File("C:\\Data\\b.txt"))), 0);
}

TEST_F(ProductDefinitions, ADefinitionGivesGroupsFilesAndLists) {
  ASSERT_EQ(Load(Definition(File("%ROPATH%\\a.dll", "<action-list op='install'><copy-file order='3'/></action-list>") +
                            File("%ROPATH%\\b.dll", "<direct-extract>true</direct-extract>"))),
            0);
  EXPECT_EQ(definition.GetPartOfGroup(L"Main"), L"program");
  EXPECT_EQ(definition.GetPartOfGroup(L"Orphan"), L"");
  EXPECT_EQ(definition.GetPartOfGroup(L"Nobody"), L"");
  EXPECT_TRUE(definition.IsSpecialPackage(L"core"));
  EXPECT_FALSE(definition.IsSpecialPackage(L"loose"));
  // The group of a package that no part lists is never read (its broken file would fail the load).
  ASSERT_EQ(definition.partGroups[L"program"].size(), 1u);
  const GroupDefinition& group = definition.partGroups[L"program"][L"Main"];
  EXPECT_TRUE(group.important);
  EXPECT_FALSE(group.indent->Evaluate(*state));
  EXPECT_TRUE(group.condition->Evaluate(*state));

  const FileDefinition a = definition.FindFileInGroup(L"Main", L"%ROPATH%\\a.dll");
  EXPECT_EQ(a.sha256, Filled(0xAA));
  EXPECT_EQ(a.extractType, 4);
  EXPECT_EQ(definition.FindFileInGroup(L"Main", L"%ROPATH%\\b.dll").extractType, 2);
  EXPECT_THROW(definition.FindFileInGroup(L"Main", L"%ropath%\\a.dll"), exceptions::error);
  ASSERT_EQ(a.actions().at(L"install").size(), 2u);
  auto* extract = dynamic_cast<ActionsFactoryEx::ActionExtractFileEx*>(a.actions().at(L"install")[1].get());
  ASSERT_NE(extract, nullptr);
  EXPECT_EQ(extract->mGroupName, L"Main");
  EXPECT_EQ(extract->mSource, L"%ROPATH%\\a.dll");
  EXPECT_EQ(extract->mDestination, L"%ROPATH%\\a.dll");
  EXPECT_EQ(extract->mOrder, 10u);
  EXPECT_EQ(extract->mPart, L"Main");
  auto* removal = dynamic_cast<repository::ActionDeletePath*>(a.actions().at(L"uninstall")[0].get());
  ASSERT_NE(removal, nullptr);
  EXPECT_EQ(removal->mPath, L"%ROPATH%\\a.dll");
  EXPECT_EQ(removal->mOrder, 20u);

  // Part actions carry their part; loading again replaces them instead of adding a second copy.
  ASSERT_EQ(definition.partActions[L"program"][L"install"].size(), 1u);
  EXPECT_EQ(repository::Generic(*definition.partActions[L"program"][L"install"][0]).mPart, L"program");
  EXPECT_EQ(repository::Generic(*definition.partActions[L"setup"][L"install"][0]).mPart, L"setup");
  ASSERT_EQ(Load(Definition(File("%ROPATH%\\a.dll"))), 0);
  EXPECT_EQ(definition.partActions[L"program"][L"install"].size(), 1u);
  EXPECT_EQ(definition.partActions[L"program"][L"uninstall"].size(), 1u);
  EXPECT_EQ(definition.partActions[L"setup"][L"install"].size(), 1u);
}

TEST_F(ProductDefinitions, ExtractTypes) {
  struct Case {
    std::string inner;
    std::int32_t type;
    int warnings;
  };
  const Case cases[] = {
      {"", 4, 0},
      {"<direct-extract>true</direct-extract>", 2, 0},
      {"<direct-extract>false</direct-extract><extract-type>PostUpdate</extract-type>", 4, 0},
      {"<extract-type>postupdate</extract-type>", 5, 0},
      {"<extract-type>ImmediatelyOnly</extract-type>", 1, 0},
      {"<extract-type>Automatic</extract-type>", 3, 0},
      {"<extract-type>Autodetect</extract-type>", 4, 0},
      {"<extract-type>AUTO</extract-type>", 4, 0},
      {"<extract-type>Immediately</extract-type>", 2, 0},
      {"<extract-type>Sometimes</extract-type>", 4, 1},
  };
  for (const Case& c : cases) {
    repository::testing::StartRecording();
    ASSERT_EQ(Load(Definition(File("x", c.inner))), 0) << c.inner;
    EXPECT_EQ(definition.FindFileInGroup(L"Main", L"x").extractType, c.type) << c.inner;
    EXPECT_EQ(Logged(L"'extract-type' subelement has invalid CDATA 'Sometimes'", log::level::warning), c.warnings);
  }
}

TEST_F(ProductDefinitions, ALaterFileOfTheSameDestReplacesTheEarlierWhole) {
  const std::string other(64, 'b');
  ASSERT_EQ(Load(Definition(File("x", "<action-list op='install'><copy-file order='3'/></action-list>"
                                      "<extract-type>PostUpdate</extract-type>") +
                            File("y", "<action-list op='uninstall'><copy-file order='4'/></action-list>") +
                            File("x", "", other))),
            0);
  const auto& files = definition.partGroups[L"program"][L"Main"].files;
  ASSERT_EQ(files.size(), 2u);
  const FileDefinition& x = files.at(L"x");
  EXPECT_EQ(x.dest(), L"x");
  EXPECT_EQ(x.group(), L"Main");
  EXPECT_EQ(x.sha256, Filled(0xBB));
  EXPECT_EQ(x.extractType, 4);
  // Nothing of the first "x" is left: one extract-file and one delete-path, each once.
  ASSERT_EQ(x.actions().size(), 2u);
  EXPECT_EQ(x.actions().at(L"install").size(), 1u);
  EXPECT_EQ(x.actions().at(L"uninstall").size(), 1u);
  // A file's own actions and the generated ones all belong to the group.
  const FileDefinition& y = files.at(L"y");
  ASSERT_EQ(y.actions().at(L"uninstall").size(), 2u);
  for (const auto& [op, list] : y.actions()) {
    for (const auto& action : list) EXPECT_EQ(repository::Generic(*action).mPart, L"Main") << op;
  }
  EXPECT_TRUE(y.condition->Evaluate(*state));
}

TEST_F(ProductDefinitions, UnknownExtractTypesKeepTheDefaultAndAreNamed) {
  // Beyond the length of any known name, and outside ASCII.
  for (const char* text : {"ImmediatelyOnlyOrLater", "Aut\xC3\xB6"}) {
    repository::testing::StartRecording();
    ASSERT_EQ(Load(Definition(File("x", std::string("<extract-type>") + text + "</extract-type>"))), 0) << text;
    EXPECT_EQ(definition.FindFileInGroup(L"Main", L"x").extractType, 4) << text;
    const std::wstring warning = L"'extract-type' subelement has invalid CDATA '" + strings::to_wide_utf8(text) + L"'";
    EXPECT_EQ(Logged(warning, log::level::warning), 1) << text;
  }
}

TEST_F(ProductDefinitions, AFilesGeneratedActionsAreMadeOnceAndCopiesHoldThemToo) {
  ASSERT_EQ(Load(Definition(File("x"))), 0);
  // Copied before anyone looked at the lists: the copy makes its own pair from the same file.
  const FileDefinition early = definition.FindFileInGroup(L"Main", L"x");
  const FileDefinition& stored = definition.partGroups[L"program"][L"Main"].files.at(L"x");
  ASSERT_EQ(stored.actions().at(L"install").size(), 1u);
  const repository::IAction* extract = stored.actions().at(L"install")[0].get();
  const repository::IAction* removal = stored.actions().at(L"uninstall")[0].get();
  // Looking again makes nothing more, and a later copy holds the very same actions.
  EXPECT_EQ(stored.actions().at(L"install").size(), 1u);
  EXPECT_EQ(stored.actions().at(L"uninstall").size(), 1u);
  const FileDefinition late = definition.FindFileInGroup(L"Main", L"x");
  EXPECT_EQ(late.actions().at(L"install")[0].get(), extract);
  EXPECT_EQ(late.actions().at(L"uninstall")[0].get(), removal);

  ASSERT_EQ(early.actions().size(), 2u);
  ASSERT_EQ(early.actions().at(L"install").size(), 1u);
  const auto* copied = dynamic_cast<ActionsFactoryEx::ActionExtractFileEx*>(early.actions().at(L"install")[0].get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->mDestination, L"x");
  EXPECT_EQ(copied->mGroupName, L"Main");
  EXPECT_EQ(copied->mOrder, 10u);
  const auto* deleted = dynamic_cast<repository::ActionDeletePath*>(early.actions().at(L"uninstall")[0].get());
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->mPath, L"x");
  EXPECT_EQ(deleted->mOrder, 20u);
  EXPECT_EQ(deleted->mPart, L"Main");
}

TEST_F(ProductDefinitions, TextsReadTheSameWhateverMarkupTheyAreWrittenIn) {
  // A text is the element's first run of characters or CDATA, entities resolved, whatever follows it.
  ASSERT_EQ(Load(Definition(File("a&amp;b<x/>c",
                                 "<action-list op='install'><copy-file order='3'><src><![CDATA[s<1>]]></src>"
                                 "<dest>\r\n d&lt;e </dest><important>true</important></copy-file></action-list>"
                                 "<direct-extract><![CDATA[true]]></direct-extract>") +
                            File("<![CDATA[%ROPATH%\\c.dll]]>", "<extract-type>PostUpdate<x/>Auto</extract-type>"))),
            0);
  const auto& files = definition.partGroups[L"program"][L"Main"].files;
  ASSERT_EQ(files.count(L"a&b"), 1u);
  ASSERT_EQ(files.count(L"%ROPATH%\\c.dll"), 1u);
  const FileDefinition& first = files.at(L"a&b");
  EXPECT_EQ(first.extractType, 2);
  EXPECT_EQ(files.at(L"%ROPATH%\\c.dll").extractType, 5);
  const auto* copy = dynamic_cast<repository::ActionCopyFile*>(first.actions().at(L"install")[0].get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->mPaths.src, L"s<1>");
  EXPECT_EQ(copy->mPaths.dest, L"\n d<e ");
  EXPECT_TRUE(copy->mImportant);
}

TEST_F(ProductDefinitions, AGroupsFilesComeInTheOrderOfTheirDestsAndTheLastOfADestWins) {
  // Dests from few pieces (long shared beginnings, prefixes of each other, repeats), in an order a fixed
  // generator gives; once with characters of two bytes only, once also with one outside the Basic
  // Multilingual Plane.
  // Each dest begins with a symbol, and every separator is followed by a name: each names a file.
  const std::vector<std::string> two_bytes = {"a", "b", "\\d", "ab", "\xC3\xA9", "\\bin\\m", "0", "1"};
  std::vector<std::string> beyond = two_bytes;
  beyond.push_back("\xF0\x9F\x98\x80");
  for (const auto& pieces : {two_bytes, beyond}) {
    SCOPED_TRACE(pieces.size());
    std::uint32_t x = 12345;
    const auto next = [&x] {
      x = x * 1103515245u + 12345u;
      return x >> 16;
    };
    std::string files;
    std::map<std::wstring, Sha256Digest> expected;
    for (int i = 0; i < 2500; ++i) {
      std::string dest = "%ROPATH%";
      const unsigned length = 1 + next() % 7;
      for (unsigned k = 0; k < length; ++k) dest += pieces[next() % pieces.size()];
      char digest[65];
      std::snprintf(digest, sizeof digest, "%08x%056d", static_cast<unsigned>(i), 0);
      files += File(dest, "", digest);
      Sha256Digest bytes{};
      for (int b = 0; b < 4; ++b) bytes[b] = static_cast<std::uint8_t>(static_cast<unsigned>(i) >> (24 - 8 * b));
      expected[strings::to_wide_utf8(dest)] = bytes;
    }
    ASSERT_EQ(Load(Definition(files)), 0);
    const FileDefinitions& read = definition.partGroups[L"program"][L"Main"].files;
    ASSERT_EQ(read.size(), expected.size());
    auto want = expected.begin();
    for (const auto& [dest, file] : read) {
      ASSERT_EQ(dest, want->first);
      ASSERT_EQ(file.dest(), want->first);
      ASSERT_EQ(file.sha256, want->second) << platform::to_utf8(want->first);
      ++want;
    }
    for (const auto& [dest, digest] : expected) ASSERT_EQ(definition.FindFileInGroup(L"Main", dest).sha256, digest);
  }
}

// Dests in the document's order against the group's files: in order already, in order but for the last,
// a dest that is what all the others begin with, an equal pair at the end of an ordered run.
TEST_F(ProductDefinitions, OrderedAndNearlyOrderedDestsAreReadAsAnyOthers) {
  const std::vector<std::vector<std::string>> cases = {
      {"a", "ab", "abc", "b"},
      {"x\\a", "x\\b", "x\\c", "x"},
      {"x", "x\\a", "x\\b", "x\\a0", "x\\a"},
      {"p\\one", "p\\two", "p\\two"},
      {"p\\b", "p\\b"},
      {"same\\dir\\q", "same\\dir\\p", "same\\dir\\r"},
  };
  for (const auto& dests : cases) {
    SCOPED_TRACE(dests.front() + " ... " + dests.back());
    std::string files;
    std::map<std::wstring, Sha256Digest> expected;
    for (std::size_t i = 0; i < dests.size(); ++i) {
      files += File(dests[i], "", std::string(62, '0') + "0" + std::to_string(i));
      Sha256Digest digest{};
      digest[31] = static_cast<std::uint8_t>(i);
      expected[strings::to_wide_utf8(dests[i])] = digest;
    }
    definition = ProductDefinition();
    ASSERT_EQ(Load(Definition(files)), 0);
    const FileDefinitions& read = definition.partGroups[L"program"][L"Main"].files;
    ASSERT_EQ(read.size(), expected.size());
    auto want = expected.begin();
    for (const auto& [dest, file] : read) {
      EXPECT_EQ(dest, want->first);
      EXPECT_EQ(file.sha256, want->second) << platform::to_utf8(dest);
      EXPECT_EQ(read.find(dest), read.begin() + std::distance(expected.begin(), want));
      ++want;
    }
  }
}

TEST_F(ProductDefinitions, EntriesCopiedOutOfADefinitionKeepTheirTextsAfterItIsGone) {
  // Enough files that their texts take several of the definition's blocks; one dest outside ASCII.
  std::string files;
  std::vector<std::wstring> dests;
  for (int i = 0; i < 3000; ++i) {
    const std::string dest = "%ROPATH%\\m" + std::to_string(i % 7) + "\\file" + std::to_string(i) + ".dll";
    files += File(dest);
    dests.push_back(strings::to_wide_utf8(dest));
  }
  files += File("%ROPATH%\\gr\xC3\xBCn\\\xF0\x9F\x98\x80.dll");
  dests.push_back(L"%ROPATH%\\gr\u00FCn\\\U0001F600.dll");

  std::vector<FileDefinition> copies;
  GroupDefinition group;
  {
    ProductDefinition loaded;
    ASSERT_EQ(loaded.Load(L"program", Bytes(Definition(files)), *state), 0);
    for (const std::wstring& dest : dests) copies.push_back(loaded.FindFileInGroup(L"Main", dest));
    group = loaded.partGroups[L"program"][L"Main"];
  }
  ASSERT_EQ(group.files.size(), dests.size());
  for (const auto& [dest, file] : group.files) {
    ASSERT_EQ(file.dest(), dest);
    ASSERT_EQ(file.group(), L"Main");
  }
  for (std::size_t i = 0; i < dests.size(); ++i) {
    ASSERT_EQ(copies[i].dest(), dests[i]);
    ASSERT_EQ(copies[i].group(), L"Main");
    // The generated actions are made from the texts only now.
    const auto* extract = dynamic_cast<ActionsFactoryEx::ActionExtractFileEx*>(copies[i].actions().at(L"install")[0].get());
    ASSERT_NE(extract, nullptr);
    ASSERT_EQ(extract->mDestination, dests[i]);
    ASSERT_EQ(extract->mGroupName, L"Main");
  }
  // An entry made elsewhere views nothing.
  EXPECT_TRUE(FileDefinition().dest().empty());
}

// Another class under the name "extract-file".
class NotAnExtract : public repository::ActionDeletePath {
 public:
  const wchar_t* GetName() override { return L"extract-file"; }
};

// The base factory without the creator of "extract-file", or with one that makes another kind.
class BrokenFactory : public repository::ActionsFactory {
 public:
  explicit BrokenFactory(bool other_kind) {
    if (other_kind) {
      Register<NotAnExtract>();
    } else {
      Unregister(L"extract-file");
    }
  }
};

TEST_F(ProductDefinitions, AFactoryThatCannotMakeTheGeneratedKindsFailsTheLoadOfAFile) {
  for (const bool other_kind : {false, true}) {
    SCOPED_TRACE(other_kind);
    state->mActionsFactory = std::make_shared<BrokenFactory>(other_kind);
    EXPECT_EQ(Load(Definition(File("x"))), 0xA10C);
    // A group without files generates nothing: the factory is never asked.
    EXPECT_EQ(Load(Definition("")), 0);
  }
}

TEST_F(ProductDefinitions, SelectionTreesAndAliases) {
  ASSERT_EQ(Load("<products><product-defs><product><selection-tree name_ids='7'><Node name='a' desc_ids='3'>"
                 "<locale lang='1031' name='A' description='Ah'/><node name='b'/></Node></selection-tree>"
                 "<part-list><part type='Program'><expand-symbol-alias><src>%X%</src><dest>y</dest></expand-symbol-alias>"
                 "</part><part type='program'><expand-symbol-alias><src>%P%</src><dest>%WINDIR%</dest><type>path</type>"
                 "<condition><boolean value='false'/></condition></expand-symbol-alias></part></part-list>"
                 "</product></product-defs></products>"),
            0);
  const SelectionNode& root = definition.selectionTrees[L"program"];
  EXPECT_EQ(root.nameIds, 7u);
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].name, L"a");
  EXPECT_EQ(root.children[0].descriptionIds, 3u);
  EXPECT_EQ(root.children[0].names.at(1031), L"A");
  EXPECT_EQ(root.children[0].descriptions.at(1031), L"Ah");
  EXPECT_EQ(root.nodeNames, (std::set<std::wstring>{L"a", L"b"}));
  ASSERT_EQ(definition.symbolAliases[L"program"].size(), 1u);
  const SymbolAlias& alias = definition.symbolAliases[L"program"][0];
  EXPECT_EQ(alias.src, L"%P%");
  EXPECT_EQ(alias.type, L"path");
  EXPECT_FALSE(alias.condition->Evaluate(*state));

  // No product-defs: the tree stays; a tree deeper than any setup needs is refused.
  ASSERT_EQ(Load("<products/>"), 0);
  EXPECT_EQ(definition.selectionTrees[L"program"].nameIds, 7u);
  std::string deep = "<products><product-defs><product><selection-tree>";
  for (int i = 0; i < 200; ++i) deep += "<node>";
  for (int i = 0; i < 200; ++i) deep += "</node>";
  EXPECT_EQ(Load(deep + "</selection-tree></product></product-defs></products>"), 0xA10C);
}

class CompleteUpdateFile : public ProductDefinitions {
 protected:
  void SetUp() override {
    ProductDefinitions::SetUp();
    CreateDirectoryW(L"C:\\Setup", nullptr);
    state->mSymbols.SetSymbol(L"%SETUPPATH%", L"C:\\Setup", repository::kSymbolPath);
    ASSERT_EQ(Load(Definition(File("%ROPATH%\\a.dll"))), 0);
  }
  void Defer(const std::string& xml, const std::wstring& part) {
    pugi::xml_document document;
    document.load_string(xml.c_str());
    const pugi::xml_node element = document.document_element();
    auto action = repository::CreateAction(*state, strings::to_wide_utf8(element.name()).c_str());
    action->Load(element, *state);
    repository::Generic(*action).mPart = part;
    repository::Generic(*action).AddToPostUpdateList(*state);
  }
};

TEST_F(CompleteUpdateFile, DeferredActionsMergeUnderTheirPart) {
  Defer("<extract-file order='10'><group-name>Main</group-name><source>s</source><destination>%ROPATH%\\A.dll</destination>"
        "</extract-file>",
        L"Main");
  Defer("<commit-extracted-files order='30'/>", L"setup");
  SavePostUpdateList(*state, definition);
  const std::string first = [] {
    const auto bytes = files::get_file_content(L"C:\\Setup\\CompleteUpdate.xml");
    return std::string(bytes.begin(), bytes.end());
  }();
  EXPECT_EQ(first,
            "<?xml version=\"1.0\"?>\n<actions>\n"
            "\t<action-list part=\"program\">\n"
            "\t\t<extract-file order=\"10\">\n\t\t\t<group-name>Main</group-name>\n\t\t\t<source>s</source>\n"
            "\t\t\t<destination>%ROPATH%\\A.dll</destination>\n\t\t\t<action-start-type>Immediately</action-start-type>\n"
            "\t\t</extract-file>\n\t</action-list>\n"
            "\t<action-list part=\"setup\">\n\t\t<commit-extracted-files order=\"30\">\n"
            "\t\t\t<action-start-type>Immediately</action-start-type>\n\t\t</commit-extracted-files>\n\t</action-list>\n"
            "</actions>\n");

  // A later run defers an equal extract-file: it replaces the older one under the same part.
  state->mPostUpdateList.clear();
  repository::testing::StartRecording();
  Defer("<extract-file order='5'><group-name>main</group-name><source>t</source><destination>%ropath%\\a.dll</destination>"
        "</extract-file>",
        L"Main");
  SavePostUpdateList(*state, definition);
  int removed = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    removed += call.wide.find(L"PerformUpdate: the action '<extract-file order=\"10\">") == 0;
  }
  EXPECT_EQ(removed, 1);

  state->mPostUpdateList.clear();
  const ActionList read = ReadCompleteUpdate(*state);
  ASSERT_EQ(read.size(), 2u);
  auto* extract = dynamic_cast<ActionsFactoryEx::ActionExtractFileEx*>(read[0].get());
  ASSERT_NE(extract, nullptr);
  EXPECT_EQ(extract->mSource, L"t");
  EXPECT_EQ(extract->mPart, L"program");
  EXPECT_EQ(extract->mStartType, repository::StartType::Immediately);
  EXPECT_EQ(repository::Generic(*read[1]).mPart, L"setup");
  EXPECT_EQ(GetFileAttributesW(L"C:\\Setup\\CompleteUpdate.xml"), INVALID_FILE_ATTRIBUTES);

  EXPECT_THROW(ReadCompleteUpdate(*state), exceptions::error);

  {
    const char empty[] = "<?xml version=\"1.0\"?>\n<actions>\n\t<action-list>\n\t\t<commit-extracted-files/>\n"
                         "\t</action-list>\n</actions>\n";
    const HANDLE file = CreateFileW(L"C:\\Setup\\CompleteUpdate.xml", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, empty, sizeof(empty) - 1, &written, nullptr);
    CloseHandle(file);
  }
  try {
    ReadCompleteUpdate(*state);
    ADD_FAILURE() << "an empty list was read";
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "PerformCompleteUpdate action list is empty!");
  }
}

}  // namespace
}  // namespace plx::mervik
