// Temporary: replaced by the parallel branches.
#include "engine/process/mervik_process.h"

namespace plx::mervik {

void MervikProcess::LogSystemInfo(const std::wstring&) {}
void MervikProcess::PrepareLogFiles() {}
bool MervikProcess::RemoveKestrinProduct() { return false; }

}  // namespace plx::mervik
