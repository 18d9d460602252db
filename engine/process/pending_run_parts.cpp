// Temporary: replaced by the parallel branches.
#include "engine/process/local_storage_operations.h"
#include "engine/process/mervik_process.h"

namespace plx::mervik {

std::optional<std::uint32_t> MervikProcess::PrepareOperation() {
  state_.product_installed = DetectInstalledDorad(true);
  return std::nullopt;
}

std::uint32_t MervikProcess::EndOfRun(std::uint32_t result) { return result; }

void ChangeProgramUpdateMode(LocalStorage*) {}
void MoveDataFolder(LocalStorage&) {}
void ApplyStoredSettings(LocalStorage&) {}
void SendOffersHeartbeat(LocalStorage&, MervikState&) {}
void SendOffersHeartbeat(LocalStorage&, MervikState&, std::int64_t) {}

}  // namespace plx::mervik
