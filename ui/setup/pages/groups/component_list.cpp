// The components page's list: one check box per listed leaf of the setup data's group trees, with its name,
// its description pop-up and its indent, written a column at a time into up to four columns.
#include <algorithm>
#include <string>

#include "engine/definitions/product_definition.h"
#include "offers/local_storage.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/pages/groups/px_behav_groups.h"

namespace {

constexpr const char* kColumns[] = {"tree_column_1", "tree_column_2", "tree_column_3", "tree_column_4"};
// Companion products of editions 15 and 16: never listed, always part of the minimal set.
constexpr const wchar_t* kCompanionCodes[] = {L"qis_cmp_tarnix", L"qis_cmp_dovrel", L"qis_cmp_ulvane",
                                              L"qis_cmp_vantrel", L"qis_cmp_morsk"};
constexpr std::uint32_t kSisterBrandColumn = 7;  // leaves per column; the others' 8
constexpr std::uint16_t kEnglish = 1033;
constexpr std::size_t kShortDescription = 100;
constexpr std::size_t kNarrowPopupDip = 300;

bool Flag(const LocalStorage::GroupMaps& maps, const std::wstring& product, const std::wstring& code) {
  const auto found = maps.find(product);
  return found != maps.end() && found->second.IsSelected(code);
}

// Markup-safe text for attribute values and the code shown in place of a missing name.
std::wstring Escaped(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::wstring LoadText(std::uint32_t id, std::uint16_t language, bool fall_back) {
  std::wstring text;
  if (id != 0) SetupApp::LoadLocalizedString(id, text, language, fall_back);
  return text;
}

std::wstring MapText(const std::map<std::uint16_t, std::wstring>& texts, std::uint16_t language) {
  const auto found = texts.find(language);
  return found == texts.end() ? std::wstring() : found->second;
}

// The text in the setup language: the string table, then the entry's own; empty when it has none.
std::wstring LocalText(std::uint32_t id, const std::map<std::uint16_t, std::wstring>& texts, std::uint16_t language) {
  std::wstring text = LoadText(id, language, false);
  return text.empty() ? MapText(texts, language) : text;
}

// The English text, as the fall-back for an entry that may show untranslated.
std::wstring EnglishText(std::uint32_t id, const std::map<std::uint16_t, std::wstring>& texts) {
  std::wstring text = LoadText(id, kEnglish, true);
  return text.empty() ? MapText(texts, kEnglish) : text;
}

}  // namespace

void PxBehav_Groups::BuildComponentList() {
  LocalStorage* storage = Storage();
  if (!storage) return;
  BuildContext context;
  if (IsSisterBrand())
    for (std::size_t i = 0; i < 4; ++i) context.limits[i] = kSisterBrandColumn * static_cast<std::uint32_t>(i + 1);
  if (storage->selection_trees) {
    for (const auto& [product, root] : *storage->selection_trees) {
      for (const plx::mervik::SelectionNode& entry : root.children) {
        EmitComponent(context, product, entry);
        for (const plx::mervik::SelectionNode& child : entry.children) EmitComponent(context, product, child);
      }
    }
  }
  if (!context.html.empty()) {
    std::size_t column = 3;
    for (std::size_t i = 0; i < 3; ++i)
      if (context.count < context.limits[i]) {
        column = i;
        break;
      }
    WriteColumn(context, kColumns[column]);
  }
  ShowElement("block_select_components_simple", true);
}

void PxBehav_Groups::WriteColumn(BuildContext& context, const char* id) {
  HELEMENT column = FindElement(id);
  if (column) {
    HTMLayoutSetAttributeByName(column, "hidden", nullptr);
    if (context.html.empty()) {
      HTMLayoutSetElementInnerText16(column, L"", 0);
    } else {
      const std::string html = ToUtf8(context.html);
      // The leaves beyond the last column's limit join that column after the leaves it holds.
      const bool overflow = id == kColumns[3] && context.count > context.limits[3];
      HTMLayoutSetElementHtml(column, reinterpret_cast<const BYTE*>(html.data()), static_cast<DWORD>(html.size()),
                              overflow ? HL_APPEND_AT_END : HL_REPLACE_CONTENT);
    }
    HTMLayoutUpdateElement(column, TRUE);
  }
  context.html.clear();
}

void PxBehav_Groups::EmitComponent(BuildContext& context, const std::wstring& product,
                                   const plx::mervik::SelectionNode& entry) {
  LocalStorage* storage = Storage();
  if (!storage || !entry.children.empty()) return;
  const std::wstring& code = entry.name;
  if (Flag(storage->excluded_groups, product, code) || Flag(storage->hidden_groups, product, code)) return;
  if (!storage->debug && (storage->edition == 15 || storage->edition == 16) &&
      std::find(std::begin(kCompanionCodes), std::end(kCompanionCodes), code) != std::end(kCompanionCodes)) {
    storage->minimal_components.push_back(code);
    return;
  }

  const std::uint16_t language = storage->language;
  std::wstring name = LocalText(entry.nameIds, entry.names, language);
  if (name.empty()) {
    if (entry.hideIfNotTranslated) return;
    name = EnglishText(entry.nameIds, entry.names);
    if (name.empty()) name = L"&lt;" + Escaped(code) + L"&gt;";
  }
  std::wstring description = LocalText(entry.descriptionIds, entry.descriptions, language);
  if (description.empty() && !entry.hideIfNotTranslated)
    description = EnglishText(entry.descriptionIds, entry.descriptions);

  std::wstring& html = context.html;
  const bool indented = Flag(storage->indented_groups, product, code);
  if (indented) {
    if (!context.last_parent.empty()) sub_features_[context.last_parent].insert(code);
  } else {
    context.last_parent = code;
  }
  html += indented ? L"<div .item_div .fe_indent>" : L"<div .item_div>";
  html += L"<div .bkg_div><div .outer><widget type=\"checkbox\" acc_text=\"" + Escaped(name + L" " + description) +
          L"\" .comp_sel part=\"" + Escaped(product) + L"\" id=\"gen_leaf_" + Escaped(code) + L"\"><div .inner>" + name +
          L"</div></widget></div>";
  if (!description.empty()) {
    const std::size_t width =
        description.size() <= kShortDescription ? kNarrowPopupDip : 2 * description.size();
    html += L"<popup .popup_div style=\"width: " + std::to_wstring(width) + L"dip;\" id=\"gen_tooltip_" + Escaped(code) +
            L"\"><div .popup_name>" + name + L"</div><div .popup_desc>" + description + L"</div></popup>";
    html += L"<div titleid=\"gen_tooltip_" + Escaped(code) + L"\" .question_mark_div>?</div>";
  }
  html += L"</div></div>";

  ++context.count;
  for (std::size_t i = 0; i < 4; ++i)
    if (context.count == context.limits[i]) WriteColumn(context, kColumns[i]);
}
