// The installation's wizard: pre-install and the compatibility checks, the intro, the components page, the
// offer decision, the installation on the progress page and its end (outro or analytics).
#include <cstdint>
#include <exception>
#include <memory>
#include <set>

#include "base/log/front_end.h"
#include "engine/gui/flows/flow_walk.h"
#include "engine/gui/gui_wizard.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/setup_gui_notify.h"
#include "engine/gui/setup_gui_wizard.h"
#include "offers/ga_installation.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "offers/products/kelvane.h"
#include "offers/products/product.h"
#include "services/compat/comp_checker.h"

namespace plx::mervik {

namespace {

using flows::FlowWalk;
using Move = FlowWalk::Move;

const log::LogSite kSite("wizard", "3D7A90C4", __LINE__);

constexpr std::int32_t kInformationSeverity = 1;
constexpr std::int32_t kFullWizard = 1;
constexpr std::int32_t kRestartShowsOutro = 3;
constexpr wchar_t kProgramPart[] = L"program";
constexpr wchar_t kKelvaneComponent[] = L"qis_cmp_kelvane";

// The compatibility checks of one walk. Once the compatibility page has answered next after a check of one
// type, that type's later checks bring the page back only for issues above information level: an
// acknowledged notice would otherwise return the page each time the check repeats.
class CompatibilityGate {
 public:
  explicit CompatibilityGate(CompChecker* checker) : checker_(checker) {}

  void Start(std::int32_t type) {
    if (!checker_) return;
    type_ = type;
    checker_->Start(type);
  }
  // Waits for the check started last; true when it found issues the page is to show.
  bool WaitFindsIssues() {
    if (!checker_) return false;
    checker_->Wait();
    const std::int32_t above = acknowledged_.count(type_) ? kInformationSeverity : 0;
    if (checker_->GetMaxSeverity() <= above) return false;
    shown_type_ = type_;
    return true;
  }
  // The page answered next for the issues last found.
  void Acknowledge() { acknowledged_.insert(shown_type_); }

 private:
  CompChecker* checker_;
  std::int32_t type_ = 0;
  std::int32_t shown_type_ = 0;
  std::set<std::int32_t> acknowledged_;
};

// Deselects the browser component in `maps`' program map, where the run has one.
void DeselectKelvane(ISetupGuiNotify& notify, LocalStorage::GroupMaps& maps) {
  const auto program = maps.find(kProgramPart);
  if (program == maps.end()) return;
  notify.SgnRefreshObjectMap(program->second, kProgramPart, kKelvaneComponent, false, true);
}

// The offer decision: true when the remote offer page is to show. A screen reader's user is offered nothing:
// every offer is declined and the browser component is left out.
bool DecideOffers(LocalStorage& store) {
  ISetupGuiNotify* notify = store.notify;
  const bool screen_reader = notify && notify->SgnIsScreenReaderActive(nullptr);
  bool showable = false;
  if (store.offer_manager) {
    for (const auto& [id, product] : store.offer_manager->products()) {
      if (!product) continue;
      const auto options = store.offer_options.find(product->GetName());
      if (options != store.offer_options.end() && options->second.show_in_intro > 1 &&
          (product->offered || product->try_offer)) {
        showable = true;
      }
      if (!screen_reader) continue;
      product->state = 0;
      if (id == offering::Kelvane::kId) {
        DeselectKelvane(*notify, store.selected_groups);
        DeselectKelvane(*notify, store.initial_selected_groups);
      }
    }
  }
  if (screen_reader) log::Info(kSite, "A screen reader runs: no offer is shown.");
  return showable && !screen_reader;
}

// The result page's analytics of an installation that ended without the outro.
void SendInstallationAnalytics(const LocalStorage& store) {
  if (!store.GetEventManager()) return;
  try {
    store.SendEvent(CreateGaInstallationHit(kGaPageResult, store));
    if (!store.result_failed) store.SendEvent(CreateGaInstallationEvent(kGaPageResult, store));
  } catch (const std::exception& e) {
    log::Error(kSite, e, "Unable to send the installation's analytics.");
  }
}

}  // namespace

int GuiWizard::RunInstall(ISetupGuiWizard* wizard) {
  if (!IsGuiRunning(true) || !wizard) return flows::kResultUnset;
  LocalStorage& store = *storage_;
  store.result_failed = true;
  store.result_kind = 1;
  FlowWalk walk(*this, {{kPageGroups, flows::kStepOffers}, {flows::kStepOffers, flows::kStepRun}}, flows::kStepStart);
  CompatibilityGate compatibility(store.compatibility_checker.get());
  // Where the compatibility page leaves to on next.
  std::int32_t after_compatibility = flows::kStepStart;

  for (;;) {
    switch (walk.state) {
      case flows::kStepStart:
        walk.result = wizard->SgwPreInstall(&store, this);
        if (walk.result == flows::kResultNotStarted) {
          walk.state = flows::kStepEnd;
          break;
        }
        compatibility.Start(CompChecker::kPreIntro);
        if (compatibility.WaitFindsIssues()) {
          store.hide_back = true;
          after_compatibility = flows::kStepStart;
          walk.state = kPageCompatibility;
        } else if (store.start_type == kFullWizard) {
          walk.state = kPageIntro;
        } else {
          if (store.notify) store.notify->SgnGuiShown();
          walk.state = flows::kStepRun;
        }
        break;

      case kPageIntro: {
        compatibility.Start(CompChecker::kIntro);
        const Move move = walk.ShowPage(kPageIntro);
        const bool issues = compatibility.WaitFindsIssues();
        if (move == Move::cancelled) return walk.result;
        if (move != Move::next) break;
        const std::int32_t following = store.express_install ? flows::kStepOffers : kPageGroups;
        walk.PushAndGo(following);
        if (issues) {
          after_compatibility = following;
          walk.state = kPageCompatibility;
        }
        break;
      }

      case kPageCompatibility: {
        wizard->SgwRunBugReporter(&store, this);
        const Move move = walk.ShowPage(kPageCompatibility);
        if (move == Move::cancelled) return walk.result;
        if (move == Move::next) {
          compatibility.Acknowledge();
          walk.state = after_compatibility;
        }
        break;
      }

      case flows::kStepOffers:
        if (!DecideOffers(store)) {
          walk.state = flows::kStepRun;
        } else if (walk.ShowStep() == Move::cancelled) {
          return walk.result;
        }
        break;

      case flows::kStepRun:
        compatibility.Start(CompChecker::kInstall);
        if (compatibility.WaitFindsIssues()) {
          after_compatibility = flows::kStepRun;
          walk.state = kPageCompatibility;
          break;
        }
        ShowProgressPage(false);
        walk.result = wizard->SgwInstall(&store, this);
        // The operation marks only its failures: the mark set at the start must not outlive a success.
        if (walk.result == flows::kResultDone) store.result_failed = false;
        walk.state = flows::kStepEnd;
        break;

      case flows::kStepEnd:
        if (walk.result == flows::kResultNotStarted ||
            (walk.result == flows::kResultDone && store.result_kind == kRestartShowsOutro)) {
          ShowOutro();
        } else if (walk.result == flows::kResultDone) {
          SendInstallationAnalytics(store);
        }
        return walk.result;

      default:
        if (walk.ShowStep() == Move::cancelled) return walk.result;
        break;
    }
  }
}

}  // namespace plx::mervik
