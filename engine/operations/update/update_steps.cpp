// The update operation's table, part choice and blocker look-up (see update_steps.h).
#include "engine/operations/update/update_steps.h"

#include <cwctype>
#include <exception>
#include <string>

#include "engine/process/mervik_process.h"
#include "engine/state/mervik_state.h"
#include "framework/exceptions/exceptions.h"
#include "system/processes/processes.h"

namespace plx::mervik::update {

namespace {

bool IsBlockerImage(const wchar_t* image) {
  static constexpr wchar_t kBlocker[] = L"haltrun.exe";
  std::size_t i = 0;
  for (; image[i] && kBlocker[i]; ++i) {
    if (static_cast<wchar_t>(std::towlower(image[i])) != kBlocker[i]) return false;
  }
  return image[i] == 0 && kBlocker[i] == 0;
}

}  // namespace

Operation OperationOf(int code) {
  switch (code) {
    case kVps:
      return {kVps, {L"vps", L"vusk2"}, 3, 3, "Vps update has started.", 1, 1, 40, 41};
    case kSetup:
      return {kSetup, {L"setup"}, 3, 0, "Setup update has started.", 1, 2, 0, 0};
    case kSetupAndVps:
      return {kSetupAndVps, {L"setup", L"vps", L"vusk2"}, 3, 3, "Setup and Vps update has started.", 1, 2, 0, 0};
    case kProgram:
      return {kProgram, {L"program", L"vps", L"vusk2"}, 3, 3, "Program and Vps update has started.", 2, 2, 50, 51};
    default: {
      Operation none;
      none.code = code;
      return none;
    }
  }
}

bool IsForced(MervikProcess& process, int code) {
  if (code == kProgram) return true;
  if (code != kSetup && code != kSetupAndVps) return false;
  const std::int32_t current = process.GetCurrentEdition();
  const std::int32_t new_edition = process.setup_state().setup_ini.GetNewEdition();
  if (new_edition != -1 && new_edition != current) return true;
  const std::int32_t requested = process.state().edition;
  if (requested != -1 && requested != current) return true;
  const PartInfo* setup = process.pkg_engine()->GetPart(L"setup");
  const PartInfo* program = process.pkg_engine()->GetPart(L"program");
  return setup && program && program->installed.version < setup->installed.version;
}

void FilterParts(const PkgEngine& engine, PartRequest& request, bool forced, bool few_components) {
  for (auto name = request.partTypes.begin(); name != request.partTypes.end();) {
    const PartInfo* part = engine.GetPart(*name);
    // A refused latest record leaves the part as it is, forced or not.
    const bool stays = part && !part->refused &&
                       (forced || few_components || part->installed.version == kUnknownPackedVersion ||
                        part->installed.version < part->latest.version);
    name = stays ? std::next(name) : request.partTypes.erase(name);
  }
}

bool BlockerRunning() {
  bool running = false;
  try {
    systools::ForEachProcess([&](const PROCESSENTRY32W& entry) {
      if (IsBlockerImage(entry.szExeFile)) running = true;
    });
  } catch (const std::exception&) {
    // Processes that cannot be listed may hide a blocker: a second one is never started over it.
    return true;
  }
  return running;
}

}  // namespace plx::mervik::update
