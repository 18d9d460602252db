// The product definitions of the install parts: which packages make up each part, which install groups they
// hold, the files of each group with their SHA-256 digests, the install and uninstall action lists of
// parts, groups and files, the setup GUI's component tree and the symbols defined from other symbols. One
// object collects the definitions of every part the engine loads (docs/formats/product-definition.md).
//
// Threading: one thread, the one that runs the engine's operation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "engine/definitions/file_definitions.h"
#include "packages/descriptions/object_map.h"
#include "script/actions/action.h"
#include "script/actions/actions_factory.h"
#include "script/conditions/condition.h"
#include "script/context/contexts.h"

namespace plx::mervik {

class MervikState;

struct SymbolAlias {
  std::shared_ptr<repository::ICondition> condition;
  std::wstring src;
  std::wstring dest;
  std::wstring type;
};

struct GroupDefinition {
  std::wstring name;
  FileDefinitions files;
  std::shared_ptr<repository::ICondition> condition;
  std::shared_ptr<repository::ICondition> dependency;
  // False when the definition gives no dependency (the condition above is then constant true).
  bool hasDependency = false;
  std::shared_ptr<repository::ICondition> visibility;
  std::shared_ptr<repository::ICondition> enabled;
  std::shared_ptr<repository::ICondition> indent;
  ActionLists actions;
  std::int32_t language = 0;
  bool rebootOnAdd = false;
  bool rebootOnRemove = false;
  bool important = false;
  bool uninstallRefresh = false;
};

struct SelectionNode {
  std::uint32_t nameIds = 0;
  std::uint32_t descriptionIds = 0;
  bool hideIfNotTranslated = false;
  std::map<std::uint16_t, std::wstring> names;
  std::map<std::uint16_t, std::wstring> descriptions;
  std::wstring name;
  std::vector<SelectionNode> children;
  std::set<std::wstring> nodeNames;  // the root's: every node name below it
};

class ProductDefinition {
 public:
  // The extract type of a name ("Auto", "PostUpdate" …, ignoring case); 0 for an unknown name.
  static std::int32_t ExtractTypeOfName(std::wstring_view text);

  // 0; 87 for empty bytes, malformed XML or a root other than "products"; 0xA10C when a required element or
  // attribute is missing or a value cannot be read (what was stored before the failure stays).
  int Load(const std::wstring& part, const std::vector<std::uint8_t>& bytes, repository::ActionContext& context);

  // The part of the group's package; empty when either link is missing.
  std::wstring GetPartOfGroup(const std::wstring& group) const;
  bool IsSpecialPackage(const std::wstring& package) const;
  // Raises plx::exceptions::error "Unable to find file '{}' in group '{}'.".
  FileDefinition FindFileInGroup(const std::wstring& group, const std::wstring& destination) const;
  // The packages of the part's groups that are selected and not installed yet; false when the state or the
  // definitions do not know the part.
  bool CollectSelectedPackages(const MervikState& state, const std::wstring& part, ObjectMap& result) const;

  std::map<std::wstring, std::wstring> groupPackages;
  std::map<std::wstring, std::wstring> packageParts;
  std::map<std::wstring, std::wstring> packageCategories;
  std::map<std::wstring, std::vector<SymbolAlias>> symbolAliases;
  std::map<std::wstring, std::map<std::wstring, GroupDefinition>> partGroups;
  std::map<std::wstring, SelectionNode> selectionTrees;
  std::map<std::wstring, ActionLists> partActions;

 private:
  // What the groups and files of one load share.
  struct LoadShared;

  void LoadDocument(const std::wstring& part, const pugi::xml_node& root, repository::ActionContext& context);
  GroupDefinition ReadGroup(const pugi::xml_node& element, LoadShared& shared, repository::ActionContext& context);
  // Reads the file to the end of the group's files.
  void ReadFile(const pugi::xml_node& element, GroupDefinition& group, LoadShared& shared,
                repository::ActionContext& context);
};

}  // namespace plx::mervik
