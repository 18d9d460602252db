#include "engine/definitions/product_definition.h"

#include <exception>
#include <string_view>

#include "base/log/front_end.h"
#include "engine/state/mervik_state.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "framework/strings/hex.h"
#include "packages/files/safe_names.h"
#include "platform/base/wide.h"
#include "script/actions/actions_factory.h"
#include "script/actions/extract_actions.h"
#include "script/actions/files/file_actions.h"
#include "script/conditions/logical_conditions.h"

namespace plx::mervik {

namespace {

log::LogSite Site(int line) { return log::LogSite("product", "2D7F9A40", line); }

constexpr int kInvalidParameter = 87;
constexpr int kBadDefinition = 0xA10C;
// The component tree's depth is the document's: bounded so that no input sets the recursion's depth.
constexpr int kMaxTreeDepth = 64;

[[noreturn]] void Fail(const char* text) { throw exceptions::error(-1, text); }

std::wstring Wide(const char* text) { return strings::to_wide(text, strings::whole_text, CP_UTF8); }

std::wstring RequiredAttribute(const pugi::xml_node& element, const char* name, const char* failure) {
  const pugi::xml_attribute attribute = element.attribute(name);
  if (!attribute) Fail(failure);
  return Wide(attribute.value());
}

// The constant conditions of entries without one of their own: one object each for the whole process,
// never destroyed and held without a count, so that the thousands of files of a definition share no
// counter that each copy would change. Evaluating one only reads it.
const std::shared_ptr<repository::ICondition>& ConstantCondition(bool value) {
  static const auto make = [](bool constant_value) {
    auto* constant = new repository::ConditionBoolean();
    constant->value = constant_value;
    return std::shared_ptr<repository::ICondition>(std::shared_ptr<repository::ICondition>(), constant);
  };
  static const std::shared_ptr<repository::ICondition> always_true = make(true);
  static const std::shared_ptr<repository::ICondition> always_false = make(false);
  return value ? always_true : always_false;
}

void ReadActionLists(const pugi::xml_node& element, ActionLists& lists, const char* failure,
                     repository::ActionContext& context) {
  for (const pugi::xml_node list : element.children("action-list")) {
    const std::wstring op = RequiredAttribute(list, "op", failure);
    repository::ParseActionList(list, lists[op], context);
  }
}

void SetPart(ActionLists& lists, std::wstring_view part) {
  for (auto& [op, list] : lists) {
    for (const auto& action : list) repository::Generic(*action).mPart = part;
  }
}

bool IsTreeElement(const pugi::xml_node& node) {
  const std::wstring name = Wide(node.name());
  return platform::iequals(name, L"selection-tree") || platform::iequals(name, L"node");
}

void ReadSelectionTree(const pugi::xml_node& element, SelectionNode& node, std::set<std::wstring>& names, int depth) {
  if (depth > kMaxTreeDepth) Fail("Selection tree nested too deeply!");
  for (const pugi::xml_node child : element.children()) {
    if (child.type() != pugi::node_element || !IsTreeElement(child)) continue;
    SelectionNode& next = node.children.emplace_back();
    ReadSelectionTree(child, next, names, depth + 1);
  }
  node.nameIds = element.attribute("name_ids").as_uint();
  node.descriptionIds = element.attribute("desc_ids").as_uint();
  node.hideIfNotTranslated = element.attribute("hide_if_not_translated").as_bool();
  for (const pugi::xml_node locale : element.children("locale")) {
    const pugi::xml_attribute lang = locale.attribute("lang");
    if (!lang) continue;
    const unsigned language = lang.as_uint();
    if (language > 0xFFFF) Fail("Selection tree: a 'lang' attribute is out of range!");
    const auto id = static_cast<std::uint16_t>(language);
    if (const pugi::xml_attribute name = locale.attribute("name")) node.names[id] = Wide(name.value());
    if (const pugi::xml_attribute text = locale.attribute("description")) node.descriptions[id] = Wide(text.value());
  }
  if (platform::iequals(Wide(element.name()), L"node")) {
    if (const pugi::xml_attribute name = element.attribute("name")) {
      node.name = Wide(name.value());
      names.insert(node.name);
    }
  }
}

SelectionNode ReadTreeRoot(const pugi::xml_node& element) {
  SelectionNode root;
  ReadSelectionTree(element, root, root.nodeNames, 0);
  return root;
}

constexpr std::pair<std::wstring_view, std::int32_t> kExtractTypes[] = {
    {L"ImmediatelyOnly", 1}, {L"Immediately", 2}, {L"Automatic", 3},
    {L"Auto", 4},            {L"Autodetect", 4},  {L"PostUpdate", 5},
};

// Whether a name of the document is the literal; stops at the first difference, so never reads past either.
template <std::size_t N>
bool NameIs(const char* name, const char (&literal)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name[i] != literal[i]) return false;
  }
  return true;
}

// The children and order attributes of a file element, each the first of its name (as pugixml's child()
// and attribute() find them), in one pass over each. Which were found is kept here: every question put to
// a node is a call into the parser's library, and a definition of thousands of files asks many.
struct FileParts {
  enum : unsigned {
    kDest = 1,
    kDigest = 2,
    kCondition = 4,
    kDirectExtract = 8,
    kExtractType = 16,
    kActionLists = 32,
    kExtractOrder = 64,
    kDeleteOrder = 128,
  };

  // pugixml names an empty handle "": only a child without a name needs the question whether it is one.
  explicit FileParts(const pugi::xml_node& element) {
    for (pugi::xml_node child = element.first_child();; child = child.next_sibling()) {
      const char* name = child.name();
      if (name[0] == 0 && !child) break;
      switch (name[0]) {
        case 'd':
          if (NameIs(name, "dest")) Take(dest, child, kDest);
          else if (NameIs(name, "direct-extract")) Take(directExtract, child, kDirectExtract);
          break;
        case 's':
          if (NameIs(name, "sha-256")) Take(digest, child, kDigest);
          break;
        case 'c':
          if (NameIs(name, "condition")) Take(condition, child, kCondition);
          break;
        case 'e':
          if (NameIs(name, "extract-type")) Take(extractType, child, kExtractType);
          break;
        case 'a':
          if (NameIs(name, "action-list")) found |= kActionLists;
          break;
        default:
          break;
      }
    }
    // Every attribute the parser keeps has a name.
    for (pugi::xml_attribute attribute = element.first_attribute();; attribute = attribute.next_attribute()) {
      const char* name = attribute.name();
      if (name[0] == 0) break;
      if (!Has(kExtractOrder) && NameIs(name, "extract_file_order")) {
        extractOrder = attribute;
        found |= kExtractOrder;
      } else if (!Has(kDeleteOrder) && NameIs(name, "delete_path_order")) {
        deleteOrder = attribute;
        found |= kDeleteOrder;
      }
    }
  }

  bool Has(unsigned part) const { return (found & part) != 0; }

  pugi::xml_node dest;
  pugi::xml_node digest;
  pugi::xml_node condition;
  pugi::xml_node directExtract;
  pugi::xml_node extractType;
  pugi::xml_attribute extractOrder;
  pugi::xml_attribute deleteOrder;
  unsigned found = 0;

 private:
  void Take(pugi::xml_node& slot, const pugi::xml_node& child, unsigned part) {
    if (Has(part)) return;
    slot = child;
    found |= part;
  }
};

// The extract type of an element's text. ASCII text is compared here, folding only ASCII letters (on ASCII
// text the same answer as ExtractTypeOfName, without a wide copy or a call per name); other text is widened.
std::int32_t ExtractTypeOfText(const char* text) {
  const auto fold = [](unsigned c) { return c - 'A' < 26 ? c + ('a' - 'A') : c; };
  std::size_t length = 0;
  for (; text[length] != 0; ++length) {
    if (static_cast<unsigned char>(text[length]) >= 0x80) return ProductDefinition::ExtractTypeOfName(Wide(text));
  }
  for (const auto& [name, value] : kExtractTypes) {
    if (name.size() != length) continue;
    std::size_t i = 0;
    while (i < length && fold(static_cast<unsigned char>(text[i])) == fold(static_cast<unsigned>(name[i]))) ++i;
    if (i == length) return value;
  }
  return 0;
}

}  // namespace

// A definition of thousands of files would otherwise pay per file for two constant conditions and two
// lookups of the generated actions' creators.
struct ProductDefinition::LoadShared {
  std::shared_ptr<repository::ICondition> Condition(const pugi::xml_node& element, bool absent,
                                                    repository::ActionContext& context) const {
    if (!element) return absent ? alwaysTrue : alwaysFalse;
    auto list = std::make_shared<repository::ConditionAnd>();
    list->Load(element, context);
    return list;
  }

  // The creators of the generated kinds in the context's factory, found the first time a file needs them.
  // A factory that lacks one raises its own error, and one whose creator makes another kind fails the cast:
  // either fails the load, as a file's own actions would.
  void FindCreators(repository::ActionContext& context) {
    if (extractFile) return;
    extractFile = Creator<repository::ActionExtractFile>(L"extract-file", context);
    deletePath = Creator<repository::ActionDeletePath>(L"delete-path", context);
  }

  template <class Kind>
  static repository::ActionCreator Creator(const wchar_t* name, repository::ActionContext& context) {
    repository::ActionCreator creator = nullptr;
    if (context.mActionsFactory) {
      const auto& creators = context.mActionsFactory->creators();
      if (const auto found = creators.find(std::wstring_view(name)); found != creators.end()) creator = found->second;
    }
    // Without a creator the factory raises its "no parser" error.
    const std::shared_ptr<repository::IAction> sample = creator ? creator() : repository::CreateAction(context, name);
    static_cast<void>(dynamic_cast<Kind&>(*sample));
    return creator;
  }

  const std::shared_ptr<repository::ICondition>& alwaysTrue = ConstantCondition(true);
  const std::shared_ptr<repository::ICondition>& alwaysFalse = ConstantCondition(false);
  // The dests and group names of this load's files, and the name of the group being read.
  const std::shared_ptr<DefinitionTexts> texts = std::make_shared<DefinitionTexts>();
  std::wstring_view groupName;
  repository::ActionCreator extractFile = nullptr;
  repository::ActionCreator deletePath = nullptr;
};

std::int32_t ProductDefinition::ExtractTypeOfName(std::wstring_view text) {
  for (const auto& [name, value] : kExtractTypes) {
    if (platform::iequals(text, name)) return value;
  }
  return 0;
}

int ProductDefinition::Load(const std::wstring& part, const std::vector<std::uint8_t>& bytes,
                            repository::ActionContext& context) {
  log::Debug(Site(__LINE__), "Parsing a product definition structure ...");
  if (bytes.empty()) {
    log::Error(Site(__LINE__), "Unable to parse a product definition structure because it is empty!");
    return kInvalidParameter;
  }
  pugi::xml_document document;
  // Each element's text is kept in the element itself (one node fewer for every text of the document):
  // what is read of the document reads texts only through child_value() and text(), which answer alike.
  if (!document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_embed_pcdata)) {
    log::Error(Site(__LINE__), "Unable to parse a product definition structure because it is malformed!");
    return kInvalidParameter;
  }
  const pugi::xml_node root = document.document_element();
  if (std::string_view(root.name()) != "products") {
    log::Error(Site(__LINE__), "Component: root element is not 'products'!");
    return kInvalidParameter;
  }
  try {
    LoadDocument(part, root, context);
  } catch (const std::exception&) {
    return kBadDefinition;
  }
  return 0;
}

void ProductDefinition::LoadDocument(const std::wstring& part, const pugi::xml_node& root,
                                     repository::ActionContext& context) {
  LoadShared shared;
  const pugi::xml_node products = root.child("product-defs");
  for (const pugi::xml_node product : products.children("product")) {
    if (const pugi::xml_node tree = product.child("selection-tree")) {
      selectionTrees[part] = ReadTreeRoot(tree);
      break;
    }
  }
  symbolAliases.erase(part);
  for (const pugi::xml_node product : products.children("product")) {
    for (const pugi::xml_node entry : product.child("part-list").children("part")) {
      if (Wide(entry.attribute("type").value()) != part) continue;
      if (const pugi::xml_node tree = entry.child("selection-tree")) selectionTrees[part] = ReadTreeRoot(tree);
      for (const pugi::xml_node alias : entry.children("expand-symbol-alias")) {
        SymbolAlias read;
        read.condition = shared.Condition(alias.child("condition"), true, context);
        const pugi::xml_node dest = alias.child("dest");
        if (!dest) Fail("expand-symbol-alias: 'dest' sub-element is not defined!");
        read.dest = Wide(dest.child_value());
        const pugi::xml_node src = alias.child("src");
        if (!src) Fail("expand-symbol-alias: 'src' sub-element is not defined!");
        read.src = Wide(src.child_value());
        const pugi::xml_node type = alias.child("type");
        read.type = type ? Wide(type.child_value()) : L"normal";
        symbolAliases[part].push_back(std::move(read));
      }
    }
  }

  for (const pugi::xml_node package : root.child("pkg-defs").children("pkg")) {
    const std::wstring name = Wide(package.attribute("name").value());
    for (const pugi::xml_node group : package.children("group")) {
      groupPackages[Wide(group.attribute("name").value())] = name;
    }
    if (const pugi::xml_attribute category = package.attribute("category")) packageCategories[name] = Wide(category.value());
  }

  // A part loaded again gets its lists afresh: no action may run twice.
  std::set<std::wstring> replaced;
  for (const pugi::xml_node entry : root.child("part-defs").children("part")) {
    const std::wstring type = Wide(entry.attribute("type").value());
    for (const pugi::xml_node package : entry.child("pkg-list").children("pkg")) {
      packageParts[Wide(package.attribute("name").value())] = type;
    }
    if (replaced.insert(type).second) partActions.erase(type);
    ReadActionLists(entry, partActions[type], "'action-list' element does not have valid 'op' attribute!", context);
    SetPart(partActions[type], type);
  }

  partGroups.erase(part);
  for (const pugi::xml_node group : root.child("group-defs").children("group")) {
    const std::wstring name = Wide(group.attribute("name").value());
    if (GetPartOfGroup(name) != part) continue;
    partGroups[part][name] = ReadGroup(group, shared, context);
  }
}

GroupDefinition ProductDefinition::ReadGroup(const pugi::xml_node& element, LoadShared& shared,
                                             repository::ActionContext& context) {
  GroupDefinition group;
  group.name = RequiredAttribute(element, "name", "Group: group 'name' attribute is not defined!");
  group.important = element.attribute("important").as_bool();
  group.uninstallRefresh = element.attribute("uninstall_refresh").as_bool();
  group.condition = shared.Condition(element.child("condition"), true, context);
  group.dependency = shared.Condition(element.child("dependency"), true, context);
  group.hasDependency = !element.child("dependency").empty();
  group.visibility = shared.Condition(element.child("visibility"), true, context);
  group.enabled = shared.Condition(element.child("enabled"), true, context);
  group.indent = shared.Condition(element.child("indent"), false, context);
  if (const pugi::xml_node reboot = element.child("require-reboot-on")) {
    group.rebootOnAdd = reboot.attribute("add").as_bool();
    group.rebootOnRemove = reboot.attribute("remove").as_bool();
  }
  if (const pugi::xml_node language = element.child("language")) group.language = language.text().as_int();
  ReadActionLists(element, group.actions, "Component: 'action-list' element does not have valid 'op' attribute!", context);
  SetPart(group.actions, group.name);
  shared.groupName = shared.texts->Add(group.name);
  group.files.Hold(shared.texts);
  const pugi::xml_node files = element.child("file-defs");
  // Room for every file at once: a growing array would move each entry, and an entry is large.
  std::size_t count = 0;
  for (pugi::xml_node entry = files.child("file"); entry; entry = entry.next_sibling("file")) ++count;
  group.files.Reserve(count);
  for (pugi::xml_node entry = files.child("file"); entry; entry = entry.next_sibling("file")) {
    ReadFile(entry, group, shared, context);
  }
  group.files.Sort();
  return group;
}

void ProductDefinition::ReadFile(const pugi::xml_node& element, GroupDefinition& group, LoadShared& shared,
                                 repository::ActionContext& context) {
  const FileParts parts(element);
  if (!parts.Has(FileParts::kDest)) Fail("File: 'dest' sub-element is not defined!");
  const std::wstring_view dest = shared.texts->Add(parts.dest.child_value());
  // A device, a stream or a drive-relative name would send the commit where no file of the product lies.
  if (!IsLocalFileDestination(dest)) {
    log::Error(Site(__LINE__), L"File '{}' has a destination that names no file on a local drive!", dest);
    Fail("File: the destination names no file on a local drive!");
  }
  // Read in place: a failure discards the whole group; the sort after the last file keeps the last of a dest.
  FileDefinition& file = group.files.Append(dest);
  file.texts_ = shared.texts;
  file.group_ = shared.groupName;
  file.dest_ = dest;
  if (!parts.Has(FileParts::kDigest)) Fail("File: 'sha-256' sub-element is not defined!");
  // A digest that is not 32 bytes of hexadecimal pairs could never match: the definition is refused.
  if (!strings::HexStringToBytes(std::string_view(parts.digest.child_value()), file.sha256)) {
    throw exceptions::error(exceptions::error_formatted, -1, L"File '{}' has an invalid 'sha-256' sub-element!", dest);
  }
  file.condition = parts.Has(FileParts::kCondition) ? shared.Condition(parts.condition, true, context) : shared.alwaysTrue;
  if (parts.Has(FileParts::kActionLists)) {
    ActionLists& lists = file.actions();
    ReadActionLists(element, lists, "File: 'action-list' element does not have valid 'op' attribute!", context);
    SetPart(lists, file.group_);
  }
  if (parts.Has(FileParts::kDirectExtract)) {
    if (parts.directExtract.text().as_bool()) file.extractType = 2;
  } else if (parts.Has(FileParts::kExtractType)) {
    const char* text = parts.extractType.child_value();
    if (const std::int32_t value = ExtractTypeOfText(text)) {
      file.extractType = value;
    } else {
      log::Warning(Site(__LINE__), L"'extract-type' subelement has invalid CDATA '{}'", Wide(text));
    }
  }

  if (!parts.Has(FileParts::kExtractOrder)) {
    throw exceptions::error(exceptions::error_formatted, -1,
                            L"File element with destination '{}' does not have 'extract_file_order' attribute!",
                            dest);
  }
  if (!parts.Has(FileParts::kDeleteOrder)) {
    throw exceptions::error(exceptions::error_formatted, -1,
                            L"File element with destination '{}' does not have 'delete_path_order' attribute!",
                            dest);
  }
  shared.FindCreators(context);
  file.GenerateActions(shared.extractFile, parts.extractOrder.as_uint(), shared.deletePath, parts.deleteOrder.as_uint());
}

std::wstring ProductDefinition::GetPartOfGroup(const std::wstring& group) const {
  const auto package = groupPackages.find(group);
  if (package == groupPackages.end()) return {};
  const auto part = packageParts.find(package->second);
  return part == packageParts.end() ? std::wstring() : part->second;
}

bool ProductDefinition::IsSpecialPackage(const std::wstring& package) const {
  const auto found = packageCategories.find(package);
  return found != packageCategories.end() && platform::iequals(found->second, L"special");
}

FileDefinition ProductDefinition::FindFileInGroup(const std::wstring& group, const std::wstring& destination) const {
  for (const auto& [part, groups] : partGroups) {
    const auto found = groups.find(group);
    if (found == groups.end()) continue;
    const auto file = found->second.files.find(destination);
    if (file != found->second.files.end()) return file->second;
  }
  throw exceptions::error(exceptions::error_formatted, -1, L"Unable to find file '{}' in group '{}'.", destination, group);
}

bool ProductDefinition::CollectSelectedPackages(const MervikState& state, const std::wstring& part,
                                                ObjectMap& result) const {
  const auto installed = state.disabled_groups.find(part);
  const auto selected = state.selected_groups.find(part);
  const auto groups = partGroups.find(part);
  if (installed == state.disabled_groups.end() || selected == state.selected_groups.end() || groups == partGroups.end()) {
    return false;
  }
  for (const auto& [name, group] : groups->second) {
    if (installed->second.IsSelected(name) || !selected->second.IsSelected(name)) continue;
    const auto package = groupPackages.find(name);
    result.Select(package == groupPackages.end() ? std::wstring() : package->second);
  }
  return true;
}

}  // namespace plx::mervik
