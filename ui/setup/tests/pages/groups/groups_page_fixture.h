// The components page under test: res:groups in the running setup window over a group tree the test writes
// into the store, the page's behaviour, its columns and check boxes read on the GUI thread, and an engine
// double that records every selection call and applies its flag as the engine's first step does.
//
// Thread safety: the test's thread is the engine thread; the double's calls happen on the GUI thread and are
// read under its lock once the GUI has finished the call that made them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/definitions/product_definition.h"
#include "engine/gui/setup_gui_messages.h"
#include "ui/setup/pages/groups/px_behav_groups.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"
#include "ui/window/element_lookup.h"

namespace plx::setup_testing {

struct selection_call {
  std::wstring part;
  std::wstring group;
  bool select = false;
  bool evaluate = false;
  bool operator==(const selection_call&) const = default;
};

inline void PrintTo(const selection_call& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.part) << "/" << ::testing::PrintToString(c.group) << (c.select ? " on" : " off")
       << (c.evaluate ? " evaluated" : "");
}

class selection_recorder : public recording_notify {
 public:
  void SgnRefreshObjectMap(plx::mervik::ObjectMap& map, const std::wstring& part, const std::wstring& group, bool select,
                           bool evaluate) override {
    if (select) map.Select(group);
    else map.Deselect(group);
    const std::lock_guard guard(lock_);
    calls_.push_back({part, group, select, evaluate});
  }
  // The calls since the last take.
  std::vector<selection_call> take() {
    const std::lock_guard guard(lock_);
    return std::exchange(calls_, {});
  }

 private:
  std::mutex lock_;
  std::vector<selection_call> calls_;
};

// A leaf of a group tree: its code and its texts in 1033.
inline plx::mervik::SelectionNode leaf(const std::wstring& code, const std::wstring& name = L"",
                                       const std::wstring& description = L"") {
  plx::mervik::SelectionNode node;
  node.name = code;
  if (!name.empty()) node.names[1033] = name;
  if (!description.empty()) node.descriptions[1033] = description;
  return node;
}

class groups_page_test : public frame_page_test {
 protected:
  void SetUp() override {
    frame_page_test::SetUp();
    if (HasFatalFailure()) return;
    LocalStorage& s = store();
    if (&s == &storage) s.notify = &engine;  // a real engine's store keeps the engine
    s.edition = 1;
    s.install_type = 1;
    s.program_folder = L"C:\\Program Files\\Dorad Product";  // not there yet: the folder check accepts it
  }

  // The store the page reads.
  LocalStorage& store() { return *gui_storage(); }

  // The part's tree of `entries` (top-level entries), every code in its index.
  void define(const std::vector<plx::mervik::SelectionNode>& entries, const std::wstring& part = L"program") {
    auto trees = store().selection_trees ? std::make_shared<LocalStorage::SelectionTrees>(*store().selection_trees)
                                         : std::make_shared<LocalStorage::SelectionTrees>();
    plx::mervik::SelectionNode root;
    root.children = entries;
    for (const auto& entry : entries) {
      root.nodeNames.insert(entry.name);
      for (const auto& child : entry.children) root.nodeNames.insert(child.name);
    }
    (*trees)[part] = root;
    store().selection_trees = trees;
  }
  // `count` leaves "leaf_1" … named "Leaf 1" …
  static std::vector<plx::mervik::SelectionNode> numbered(int count) {
    std::vector<plx::mervik::SelectionNode> leaves;
    for (int i = 1; i <= count; ++i) leaves.push_back(leaf(L"leaf_" + std::to_wstring(i), L"Leaf " + std::to_wstring(i)));
    return leaves;
  }

  // Shows the components page as the window's reload does (nothing waits) and answers its attached behaviour.
  PxBehav_Groups* show_groups() {
    show(plx::mervik::kPageGroups);
    return attached_groups();
  }
  PxBehav_Groups* attached_groups() {
    PxBehav_Groups* found = nullptr;
    gui([&] {
      found = dynamic_cast<PxBehav_Groups*>(app()->FindBehaviour("PxBehav_Groups"));
      if (found && !found->IsAttached()) found = nullptr;
    });
    EXPECT_NE(found, nullptr) << "the components page's behaviour is not attached";
    return found;
  }

  // The check boxes' ids under the element `id`, in document order.
  std::vector<std::wstring> leaves_in(const wchar_t* id) {
    std::vector<std::wstring> ids;
    gui([&] {
      HELEMENT under = window()->GetElementById(id);
      if (!under) return;
      HTMLayoutSelectElementsW(
          under, L"widget.comp_sel",
          [](HELEMENT e, LPVOID out) {
            static_cast<std::vector<std::wstring>*>(out)->push_back(plx::ui::window::AttributeText(e, "id"));
            return FALSE;
          },
          &ids);
    });
    return ids;
  }
  // The number of check boxes in each of the four columns.
  std::vector<std::size_t> column_counts() {
    std::vector<std::size_t> counts;
    for (const wchar_t* column : {L"tree_column_1", L"tree_column_2", L"tree_column_3", L"tree_column_4"})
      counts.push_back(leaves_in(column).size());
    return counts;
  }
  // A flag of the store's map of `part`, read on the GUI thread that writes it.
  bool flag(const LocalStorage::GroupMaps LocalStorage::*maps, const std::wstring& code,
            const std::wstring& part = L"program") {
    bool on = false;
    gui([&] {
      const auto& all = store().*maps;
      const auto found = all.find(part);
      on = found != all.end() && found->second.IsSelected(code);
    });
    return on;
  }
  std::wstring value(const wchar_t* id) { return frame_page_test::value(id); }
  void set_value(const wchar_t* id, const std::wstring& text) {
    gui([&] {
      const HL_VALUE v{HL_T_STRING, 0, 0, text.c_str()};
      if (HELEMENT e = window()->GetElementById(id)) HTMLayoutControlSetValue(e, &v);
    });
  }
  bool checked(const std::wstring& id) {
    bool on = false;
    gui([&] {
      HL_VALUE v{};
      if (HELEMENT e = window()->GetElementById(id.c_str()); e && HTMLayoutControlGetValue(e, &v) == HL_OK)
        on = v.int_value != 0;
    });
    return on;
  }
  // Chooses the install type in the selector as the user does: its value, then the selector's event.
  void choose_type(const wchar_t* type) {
    gui([&] {
      HELEMENT combo = window()->GetElementById(L"combo_type");
      ASSERT_NE(combo, nullptr);
      const HL_VALUE v{HL_T_STRING, 0, 0, type};
      HTMLayoutControlSetValue(combo, &v);
      BOOL handled = FALSE;
      HTMLayoutSendEvent(combo, SELECT_SELECTION_CHANGED, combo, 0, &handled);
    });
  }

  selection_recorder engine;
};

}  // namespace plx::setup_testing
