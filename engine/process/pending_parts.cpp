// Temporary: replaced by the parallel branches.
#include "engine/process/mervik_process.h"

namespace plx::mervik {

bool MervikProcess::DetectInstalledDorad(bool) { return false; }
const SetupLanguage* MervikProcess::FindSetupLanguage(std::uint16_t) { return nullptr; }
void MervikProcess::LogSystemInfo(const std::wstring&) {}
void MervikProcess::PrepareLogFiles() {}
bool MervikProcess::RemoveKestrinProduct() { return false; }

}  // namespace plx::mervik
