#include "engine/process/mervik_process.h"

namespace plx::mervik {

PkgEngine& MervikProcess::CreatePkgEngine() {
  pkg_engine_ = std::make_unique<PkgEngine>(state_, nullptr, nullptr);
  return *pkg_engine_;
}

LocalStorage& MervikProcess::CreateLocalStorage() {
  local_storage_ = std::make_unique<LocalStorage>();
  return *local_storage_;
}

std::int32_t MervikProcess::GetEffectiveEdition() const {
  const SetupIni& ini = setup_state_.setup_ini;
  for (const std::int32_t edition : {state_.edition, ini.new_edition, ini.real_edition}) {
    if (edition != -1) return edition;
  }
  return ini.edition;
}

std::int32_t MervikProcess::GetInstalledEdition() const {
  const SetupIni& ini = setup_state_.setup_ini;
  return ini.real_edition != -1 ? ini.real_edition : ini.edition;
}

}  // namespace plx::mervik
