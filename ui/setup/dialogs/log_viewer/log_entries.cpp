// The log viewer's table and component list, rebuilt from the engine logger's history.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "base/log/logger.h"
#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_notify.h"
#include "offers/local_storage.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "ui/setup/dialogs/log_viewer/log_wnd.h"
#include "ui/window/element_lookup.h"

namespace {

struct LevelNames {
  int level;
  const wchar_t* cell;
  const wchar_t* row;
};
// The levels the GUI writes; the others leave the level cell empty.
constexpr LevelNames kLevels[] = {{0, L"Debug", L"debug"},     {2, L"Info", L"info"},   {4, L"Notice", L"notice"},
                                  {5, L"Warning", L"warning"}, {7, L"Error", L"error"}, {8, L"Fatal", L"fatal"}};

// The level the table shows from when the verbosity list has no current option.
constexpr int kNoVerbosityLevel = 1;

// The engine logger's recent entries; none without the engine's interface or its logger.
std::optional<std::vector<plx::log::HistoryRecord>> History() {
  const LocalStorage* storage = plx::mervik::SharedSetupData();
  if (!storage || !storage->notify) return std::nullopt;
  plx::log::ILogger* logger = nullptr;
  storage->notify->SgnGetLogger(&logger);
  if (!logger) return std::nullopt;
  return logger->GetHistory();
}

// A text value for an element: a built-in control takes it as its value, any other element as its content.
void SetText(HELEMENT element, const std::wstring& text) {
  if (!element) return;
  const HL_VALUE value{HL_T_STRING, 0, 0, text.c_str()};
  HTMLayoutControlSetValue(element, &value);
}

void SetCell(HELEMENT row, LPCWSTR selector, const std::wstring& text) {
  SetText(plx::ui::window::FirstSelected(row, selector), text);
}

HELEMENT Clone(HELEMENT element) {
  HELEMENT clone = nullptr;
  if (!element || HTMLayoutCloneElement(element, &clone) != HL_OK) return nullptr;
  return clone;
}

void Append(HELEMENT element, HELEMENT parent) {
  UINT count = 0;
  HTMLayoutGetChildrenCount(parent, &count);
  HTMLayoutInsertElement(element, parent, count);
}

// The minimum level: the current verbosity option's decimal "value", 0 without one, 1 with no current option.
int MinimumLevel(HELEMENT verbosity) {
  HELEMENT option = plx::ui::window::FirstSelected(verbosity, L"option:current");
  if (!option) return kNoVerbosityLevel;
  const std::wstring value = plx::ui::window::AttributeText(option, "value");
  if (value.empty()) return 0;
  try {
    return std::stoi(value);
  } catch (const std::exception&) {
    return 0;
  }
}

// One option per distinct component, the blank one first in the set and selected.
void FillComponents(HELEMENT list, const std::vector<plx::log::HistoryRecord>& entries) {
  HELEMENT parent = list;
  if (HELEMENT popup = plx::ui::window::FirstSelected(list, L"popup")) parent = popup;
  const std::string blank = plx::platform::to_utf8(kLogBlankComponent);
  std::unordered_set<std::string> components{blank};
  for (const plx::log::HistoryRecord& entry : entries) components.insert(entry.component);
  for (const std::string& component : components) {
    const std::wstring text = plx::platform::from_utf8(component);
    HELEMENT option = nullptr;
    if (HTMLayoutCreateElement("option", nullptr, &option) != HL_OK || !option) continue;
    HTMLayoutSetAttributeByName(option, "value", text.c_str());
    SetText(option, text);
    if (component == blank) HTMLayoutSetAttributeByName(option, "selected", L"");
    Append(option, parent);
    HTMLayout_UnuseElement(option);
  }
  HTMLayoutUpdateElement(list, TRUE);
}

void FillRow(HELEMENT row, const plx::log::HistoryRecord& entry) {
  HTMLayoutSetAttributeByName(row, "hidden", nullptr);
  HTMLayoutSetAttributeByName(row, "class", L"row");
  SetCell(row, L".time", plx::platform::from_utf8(entry.time));
  std::wstring level;
  for (const LevelNames& names : kLevels)
    if (names.level == entry.level) {
      level = names.cell;
      HTMLayoutSetAttributeByName(row, "level", names.row);
    }
  SetCell(row, L".level", level);
  SetCell(row, L".component", plx::platform::from_utf8(entry.component));
  SetCell(row, L".proc_ids", plx::platform::from_utf8(fmt::format("[{},{}]", entry.process_id, entry.thread_id)));
  SetCell(row, L".description", plx::platform::from_utf8(entry.message));
}

}  // namespace

void LogWnd::ShowEntries(const std::optional<std::wstring>& filter) {
  const std::optional<std::vector<plx::log::HistoryRecord>> history = History();
  if (!history) return;
  const std::vector<plx::log::HistoryRecord>& entries = *history;

  HELEMENT components = GetElementById("combo_comp");
  if (!filter && components && !plx::ui::window::FirstSelected(components, L"option")) FillComponents(components, entries);

  std::optional<std::string> wanted;
  if (filter && *filter != kLogBlankComponent) wanted = plx::platform::to_utf8(*filter);
  const int minimum = MinimumLevel(GetElementById("combo_verb"));

  HELEMENT table = GetElementById("tb_log");
  HELEMENT pattern = plx::ui::window::FirstSelected(table, L"tr.pattern");
  HELEMENT parent = GetElementById("tab_parent");
  if (!table || !pattern || !parent) return;
  // The new table is built apart from the page and put in at once: one layout for the whole table.
  HELEMENT row_pattern = Clone(pattern);
  if (!row_pattern) return;
  HTMLayoutSetElementInnerText16(table, L"", 0);
  if (HELEMENT kept = Clone(row_pattern)) {
    Append(kept, table);
    HTMLayout_UnuseElement(kept);
  }
  HELEMENT rebuilt = Clone(table);
  HTMLayoutDeleteElement(table);
  if (!rebuilt) {
    HTMLayout_UnuseElement(row_pattern);
    return;
  }
  for (const plx::log::HistoryRecord& entry : entries) {
    if (entry.level < minimum || (wanted && entry.component != *wanted)) continue;
    HELEMENT row = Clone(row_pattern);
    if (!row) continue;
    FillRow(row, entry);
    Append(row, rebuilt);
    HTMLayout_UnuseElement(row);
  }
  HTMLayout_UnuseElement(row_pattern);
  Append(rebuilt, parent);
  HTMLayout_UnuseElement(rebuilt);
  HTMLayoutUpdateElement(parent, TRUE);
}
