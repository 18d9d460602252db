// The components page's behaviour (res:groups, page 5): the destination folder with its check and picker, the
// install type and the component check boxes in up to four columns, every click evaluated by the engine.
// The page keeps no selection of its own beyond two snapshots: the recommended selection (taken at every
// attach) and the user's custom one (taken at the first attach, then following every click).
//
// Threading: GUI thread only; the engine's selection calls are synchronous calls on it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "packages/descriptions/object_map.h"
#include "ui/setup/pages/px_behav_setup.h"

namespace plx::mervik {
struct SelectionNode;
}  // namespace plx::mervik

class PxBehav_Groups : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x112;
  // The one-shot start timer on "body" that focuses the page's question.
  static constexpr UINT_PTR kStartTimer = 123456;
  static constexpr UINT kStartTimerMs = 1000;

  using Snapshot = std::map<std::wstring, plx::mervik::ObjectMap>;

  PxBehav_Groups();
  ~PxBehav_Groups() override;

  void attached(HELEMENT element) override;
  void init() override;
  BOOL handle_event(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params) override;
  BOOL handle_key(HELEMENT element, HL_KEY_PARAMS& params) override;
  BOOL handle_timer(HELEMENT element, HL_TIMER_PARAMS& params) override;
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override;

  // What one list build carries from leaf to leaf.
  struct BuildContext {
    std::wstring html;         // the current column's markup
    std::wstring last_parent;  // the code of the last leaf that is not indented
    std::uint32_t count = 0;   // leaves emitted
    std::uint32_t limits[4] = {8, 16, 24, 32};
  };

  // Fills the four columns with a check box per listed leaf of the setup data's group trees.
  void BuildComponentList();
  // Appends the markup of `entry` (a leaf that is listed) and writes the column when it is full.
  void EmitComponent(BuildContext& context, const std::wstring& product, const plx::mervik::SelectionNode& entry);
  // Hands the check box's state for `code` (and its sub-features) to the engine and makes the type custom.
  bool ToggleComponent(const wchar_t* checkbox_id, const std::wstring& product, const std::wstring& code,
                       bool evaluate);
  // Redraws every check box from the setup data's selected, hidden and enabled maps.
  void RefreshComponents();

  const std::wstring& InstallType() const { return install_type_; }
  const Snapshot& RecommendedSnapshot() const { return recommended_; }
  const Snapshot& CustomSnapshot() const { return custom_; }
  const std::map<std::wstring, std::set<std::wstring>>& SubFeatures() const { return sub_features_; }

 private:
  // Reads "combo_type" and applies the install type it names.
  void ApplyInstallType();
  // Writes the context's markup into the column `id` and empties it.
  void WriteColumn(BuildContext& context, const char* id);
  // The check of "dest_path": its text, whether it is valid, and the mark on the field.
  bool CheckFolder(std::wstring& folder, bool* not_absolute, bool* forbidden, bool* not_empty, bool mark);
  // The folder check of "next": stores a valid folder, shows the folder error for an invalid one.
  bool OnNext();
  void OnBack();
  void OnChoosePath();
  // A click on the group check box "gen_node_<n>": its state goes to every leaf of "gen_subtree_<n>".
  void OnNodeClicked(const std::wstring& number, HELEMENT checkbox);

  Snapshot recommended_;
  Snapshot custom_;
  std::wstring install_type_ = L"recommended";
  std::map<std::wstring, std::set<std::wstring>> sub_features_;
};
