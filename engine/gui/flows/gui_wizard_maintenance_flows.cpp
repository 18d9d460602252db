// The wizards of an installed product: the maintenance flow from the action page (change, update, repair,
// uninstall), the uninstallation with its survey, and the interactive change from the components page.
#include <cstdint>
#include <map>
#include <utility>

#include "engine/gui/flows/flow_walk.h"
#include "engine/gui/gui_wizard.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/setup_gui_wizard.h"
#include "offers/local_storage.h"

namespace plx::mervik {

namespace {

using flows::FlowWalk;
using Move = FlowWalk::Move;

constexpr std::int32_t kKindUpdate = 2;
constexpr std::int32_t kKindChange = 3;
constexpr std::int32_t kKindRepair = 4;
constexpr std::int32_t kKindUninstall = 5;
constexpr std::int32_t kNoEdition = -1;

// What a maintenance walk keeps besides the walk: the edition before the action page (restored when the
// consent is refused) and whether the uninstallation runs on its own progress page, which the user leaves.
class MaintenanceWalk {
 public:
  MaintenanceWalk(GuiWizard& host, ISetupGuiWizard& wizard, std::map<std::int32_t, std::int32_t> next,
                  std::int32_t start)
      : walk(host, std::move(next), start), host_(host), wizard_(wizard), store_(*host.storage()) {}

  void RememberEdition() { edition_ = store_.edition; }
  bool EditionUnchanged() const { return store_.edition == edition_; }

  // The survey page; false when the flow ends.
  bool Survey() {
    const Move move = walk.ShowPage(kPageSurvey);
    if (move == Move::cancelled) return false;
    if (move != Move::next) return true;
    if (EditionUnchanged() || store_.install_type != kKindChange) {
      walk.state = flows::kStepRun;
      return true;
    }
    walk.result = wizard_.SgwPreChange(&store_, &host_);
    walk.state = walk.result == flows::kResultDone ? flows::kStepRun : flows::kStepEnd;
    return true;
  }

  // The consent and the chosen operation on the progress page; false when the flow ends without the outro.
  // `refused_run_ends`: a refusal that pops the run state itself ends the flow.
  bool Run(bool refused_run_ends) {
    const std::int32_t kind = store_.install_type;
    if (store_.uninstall_survey_element == 0 && store_.new_uninstall_survey == 0 && kind == kKindUninstall) {
      uninstall_progress_ = true;
    }
    host_.ShowProgressPage(uninstall_progress_);
    const bool confirmed = kind == kKindUninstall ? host_.ConfirmUninstall() : host_.ConfirmProtectedAreaEntry();
    if (!confirmed) {
      if (edition_ != kNoEdition) store_.edition = edition_;
      walk.result = flows::kResultCancelled;
      if (!walk.Pop() || (refused_run_ends && walk.state == flows::kStepRun)) return false;
      // The survey is never on the stack of the action page's walk: back there means the action page.
      if (walk.state == kPageSurvey) walk.state = kPageAction;
      return true;
    }
    switch (kind) {
      case kKindChange: walk.result = wizard_.SgwChange(&store_, &host_); break;
      case kKindUpdate: walk.result = wizard_.SgwUpdate(&store_, &host_); break;
      case kKindRepair: walk.result = wizard_.SgwRepair(&store_, &host_); break;
      case kKindUninstall:
        walk.result = wizard_.SgwPreUninstall(&store_, &host_);
        if (walk.result == flows::kResultDone) walk.result = wizard_.SgwUninstall(&store_, &host_);
        // The uninstall progress page shows the end: the engine thread waits until the user leaves it.
        if (uninstall_progress_) host_.WaitForGuiResult();
        break;
      default: break;
    }
    if (kind != kKindChange &&
        (uninstall_progress_ || (kind != kKindUninstall && walk.result != flows::kResultNotStarted))) {
      return false;
    }
    walk.state = flows::kStepEnd;
    return true;
  }

  // The states both walks share (survey, run, outro and the plain pages); false when the flow ends.
  bool Step(bool refused_run_ends) {
    switch (walk.state) {
      case flows::kStepSurvey: return Survey();
      case flows::kStepRun: return Run(refused_run_ends);
      case flows::kStepEnd: host_.ShowOutro(); return false;
      default: return walk.ShowStep() != Move::cancelled;
    }
  }

  FlowWalk walk;

 private:
  GuiWizard& host_;
  ISetupGuiWizard& wizard_;
  LocalStorage& store_;
  std::int32_t edition_ = kNoEdition;
  bool uninstall_progress_ = false;
};

// Writes every group state of `requested` into the product's map of `selection`: 1 selected, 0 deselected.
void WriteBackGroups(const LocalStorage::GroupMaps& requested, LocalStorage::GroupMaps& selection) {
  for (const auto& [product, groups] : requested) {
    ObjectMap& target = selection.try_emplace(product, groups.all_selected()).first->second;
    for (const auto& [group, value] : groups.entries()) target.Set(group, value != 0 ? 1 : 0);
  }
}

bool HoldsAGroup(const LocalStorage::GroupMaps& maps) {
  for (const auto& [product, groups] : maps) {
    if (!groups.entries().empty()) return true;
  }
  return false;
}

// The page-mark the interactive change sets for its whole walk, restored on every exit.
class HideBackForTheWalk {
 public:
  explicit HideBackForTheWalk(LocalStorage& store) : store_(store), saved_(store.hide_back) { store.hide_back = true; }
  ~HideBackForTheWalk() { store_.hide_back = saved_; }
  HideBackForTheWalk(const HideBackForTheWalk&) = delete;
  HideBackForTheWalk& operator=(const HideBackForTheWalk&) = delete;

 private:
  LocalStorage& store_;
  bool saved_;
};

}  // namespace

int GuiWizard::RunMaintenance(ISetupGuiWizard* wizard) {
  if (!wizard) return flows::kResultUnset;
  LocalStorage& store = *storage_;
  MaintenanceWalk maintenance(*this, *wizard,
                              {{flows::kStepStart, kPageAction},
                               {kPageAction, flows::kStepRun},
                               {kPageGroups, flows::kStepRun},
                               {flows::kStepRun, flows::kStepEnd},
                               {flows::kStepSurvey, flows::kStepRun}},
                              kPageAction);
  FlowWalk& walk = maintenance.walk;
  for (;;) {
    if (walk.state != kPageAction) {
      if (!maintenance.Step(false)) return walk.result;
      continue;
    }
    // The action page's commands may put the selections they ask for into the emptied map.
    store.selected_groups.clear();
    maintenance.RememberEdition();
    const Move move = walk.ShowPage(kPageAction);
    if (move == Move::cancelled) return walk.result;
    if (move != Move::next) continue;
    walk.back.push_back(kPageAction);
    if (store.install_type == kKindChange) {
      ShowProgressPage(false);
      const LocalStorage::GroupMaps requested = store.selected_groups;
      walk.result = wizard->SgwPreChange(&store, this);
      if (walk.result != flows::kResultDone) {
        walk.state = flows::kStepEnd;
        continue;
      }
      WriteBackGroups(requested, store.selected_groups);
      walk.state = maintenance.EditionUnchanged() && !HoldsAGroup(requested) ? kPageGroups : flows::kStepRun;
    } else if (store.install_type == kKindUninstall && store.new_uninstall_survey > 0) {
      walk.state = flows::kStepSurvey;
    } else {
      walk.state = flows::kStepRun;
    }
  }
}

int GuiWizard::RunUninstall(ISetupGuiWizard* wizard) {
  if (!wizard) return flows::kResultUnset;
  LocalStorage& store = *storage_;
  MaintenanceWalk uninstall(*this, *wizard,
                            {{flows::kStepStart, flows::kStepSurvey},
                             {flows::kStepRun, flows::kStepEnd},
                             {flows::kStepSurvey, flows::kStepRun}},
                            flows::kStepStart);
  uninstall.RememberEdition();
  FlowWalk& walk = uninstall.walk;
  for (;;) {
    if (walk.state == flows::kStepStart) {
      walk.state = store.new_uninstall_survey > 0 ? flows::kStepSurvey : flows::kStepRun;
      walk.back.push_back(walk.state);
    } else if (!uninstall.Step(true)) {
      return walk.result;
    }
  }
}

int GuiWizard::RunChangeInteractive(ISetupGuiWizard* wizard) {
  if (!wizard) return flows::kResultUnset;
  LocalStorage& store = *storage_;
  // The components page is the walk's first page.
  const HideBackForTheWalk hide_back(store);
  FlowWalk walk(*this,
                {{flows::kStepStart, kPageGroups}, {kPageGroups, flows::kStepRun}, {flows::kStepRun, flows::kStepEnd}},
                flows::kStepStart);
  for (;;) {
    switch (walk.state) {
      case flows::kStepStart:
        ShowProgressPage(false);
        walk.result = wizard->SgwPreChange(&store, this);
        if (walk.result == flows::kResultDone) {
          walk.PushAndGo(kPageGroups);
        } else {
          walk.state = flows::kStepEnd;
        }
        break;
      case flows::kStepRun:
        ShowProgressPage(false);
        if (ConfirmProtectedAreaEntry()) {
          walk.result = wizard->SgwChange(&store, this);
          walk.PushAndGo(flows::kStepEnd);
        } else {
          walk.result = flows::kResultCancelled;
          if (!walk.Pop()) return walk.result;
        }
        break;
      case flows::kStepEnd:
        ShowOutro();
        return walk.result;
      default:
        if (walk.ShowStep() == Move::cancelled) return walk.result;
        break;
    }
  }
}

}  // namespace plx::mervik
