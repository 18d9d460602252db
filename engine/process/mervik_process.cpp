// The process object's life and the slots of its interfaces (see MervikProcess).
#include "engine/process/mervik_process.h"

#include <algorithm>

#include "engine/progress/progress_callback.h"
#include "net/download/dld_wrapper.h"
#include "offers/local_storage.h"
#include "telemetry/stats/mervik_stats.h"
#include "telemetry/installer/tolbin_json_reporter_ex.h"

namespace plx::mervik {

namespace {

// What a wizard operation answers when it fails.
constexpr int kFailed = 50;

// A stored signature of another length than the record's is not a signature of it: the record keeps its own.
void CopyToRecord(const PartVersion& version, PartRecord& record) {
  record.name = version.name;
  record.version = static_cast<std::uint32_t>(version.version);
  record.time = static_cast<std::uint64_t>(version.time);
  if (version.dsa.size() == record.signature.size()) {
    std::copy(version.dsa.begin(), version.dsa.end(), record.signature.begin());
  }
}

PartVersion ToVersion(const PartRecord& record) {
  PartVersion version;
  version.name = record.name;
  version.version = static_cast<std::int32_t>(record.version);
  version.time = static_cast<std::int64_t>(record.time);
  if (std::any_of(record.signature.begin(), record.signature.end(), [](std::uint8_t b) { return b != 0; })) {
    version.dsa.assign(record.signature.begin(), record.signature.end());
  }
  return version;
}

}  // namespace

MervikProcess::MervikProcess() = default;

MervikProcess::~MervikProcess() {
  // The package engine refers to the run state; Shutdown has freed it on every path of a run.
  pkg_engine_.reset();
  group_definitions_.reset();
  operation_summary_ = Json::Value();
  result_text_.clear();
  telemetry_.reset();
  statistics_.reset();
  download_wrapper_.reset();
  // The run state, the setup state and the endpoints follow as members, in that order.
}

PkgEngine& MervikProcess::CreatePkgEngine() {
  pkg_engine_ = std::make_unique<PkgEngine>(state_, static_cast<IPkgEngine*>(this), download_wrapper_);
  return *pkg_engine_;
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

// ISetupGuiWizard


// ISetupGuiNotify

// The collection has no result of its own: the GUI is told 0 once it ran.
int MervikProcess::SgnCollectZ4Stats(LocalStorage* storage) {
  if (storage) storage->CollectZ4Statistics();
  return 0;
}

// IPkgEngine

bool MervikProcess::PkgGetPartNames(std::vector<std::wstring>& part_types) {
  part_types = setup_state_.setup_ini.GetPartNames();
  return true;
}

bool MervikProcess::PkgGetCurrentPartInfo(PartRecord& record) { return ReadPart(record, &PartState::current); }
bool MervikProcess::PkgSetCurrentPartInfo(const PartRecord& record) { return WritePart(record, &PartState::current); }
bool MervikProcess::PkgGetLatestPartInfo(PartRecord& record) { return ReadPart(record, &PartState::latest); }
bool MervikProcess::PkgSetLatestPartInfo(const PartRecord& record) { return WritePart(record, &PartState::latest); }

bool MervikProcess::ReadPart(PartRecord& record, PartVersion PartState::*which) const {
  const auto found = setup_state_.setup_ini.parts.find(record.type);
  if (found == setup_state_.setup_ini.parts.end()) return false;
  CopyToRecord(found->second.*which, record);
  return true;
}

bool MervikProcess::WritePart(const PartRecord& record, PartVersion PartState::*which) {
  setup_state_.setup_ini.parts[record.type].*which = ToVersion(record);
  return true;
}

usn::UsnCache* MervikProcess::PkgGetUsnCache() { return &state_.usn_cache; }


}  // namespace plx::mervik
