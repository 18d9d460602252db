// The copy of the setup binaries (MervikProcess::CopySetupBinaries): the install actions of the "setup" part
// alone, run inside another operation with the progress muted, after an update of its packages when the latest
// ones are asked for. The package engine's part source is the caller's again afterwards, whatever failed.
#include "base/log/front_end.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);
constexpr const wchar_t* kSetup = L"setup";

// Restores the package engine's part source however the copy ends.
class PartSourceScope {
 public:
  PartSourceScope(PkgEngine& engine, int source) : engine_(engine), saved_(engine.source) { engine.source = source; }
  ~PartSourceScope() { engine_.source = saved_; }
  PartSourceScope(const PartSourceScope&) = delete;
  PartSourceScope& operator=(const PartSourceScope&) = delete;

 private:
  PkgEngine& engine_;
  int saved_;
};

}  // namespace

std::uint32_t MervikProcess::CopySetupBinaries(int part_source, bool merge, MervikProcess*) {
  log::Info(kSite, "CopySetupBinaries has started.");
  const std::set<std::wstring> parts{kSetup};
  PartNameSet names;
  names.programProduct = 2;
  names.vpsProduct = 0;
  names.partTypes = parts;
  // With the installed packages no part is handed to the update at all: nothing of "setup" is downloaded or
  // applied, and only the actions run.
  PartNameSet to_update = names;
  if (part_source != PkgEngine::ModeLatest) to_update.partTypes.clear();
  ActionCollection install;
  ActionCollection uninstall;
  SelectionMap groups;

  PkgEngine& engine = pkg_engine() ? *pkg_engine() : CreatePkgEngine();
  const PartSourceScope source(engine, part_source);
  std::uint32_t result = InitAllGroups(parts, merge);
  if (result != 0) return result;
  result = InitAllActions(parts, parts, uninstall, install, false);
  if (result != 0) return result;
  BuildPartSelection(parts, groups);

  ProgressCallback* progress_callback = progress();
  if (progress_callback) progress_callback->SetMuted(true);
  result = engine.UpdateParts(groups, to_update, to_update.partTypes);
  if (result == 0) result = PerformUpdate(parts, uninstall, install);
  if (progress_callback) progress_callback->SetMuted(false);
  return result;
}

}  // namespace plx::mervik
