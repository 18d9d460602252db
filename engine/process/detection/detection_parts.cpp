// The run's records of the installed parts (see detection_steps.h).
#include <algorithm>
#include <exception>

#include "base/files/operations/file_info.h"
#include "engine/process/detection/detection_steps.h"
#include "products/identity/this_product.h"

namespace plx::mervik {

std::array<std::uint16_t, 4> PendingFileVersion(MervikState& state, const std::wstring& path) {
  std::wstring pending;
  const files::file_version version =
      files::get_version(state.mTransaction.FindInHelpers(path, false, pending) ? pending : path);
  std::array<std::uint16_t, 4> parts{};
  std::copy(std::begin(version.parts), std::end(version.parts), parts.begin());
  return parts;
}

void RecordDetectedParts(MervikState& state, const SetupIni& ini) {
  const std::int32_t installed_edition = ini.real_edition != -1 ? ini.real_edition : ini.edition;
  for (const std::wstring& part : ini.GetPartNames()) {
    PartVersion found;
    ini.GetPartInfo(part, found);
    PartTimeRecord& record = state.part_records[part];
    record.time = NowUnixSeconds();
    if (part == L"program" || part == L"setup") record.edition = installed_edition;
    record.version = static_cast<std::uint32_t>(found.version);
    record.file_version.reset();
    try {
      if (part == L"program") {
        record.file_version =
            PendingFileVersion(state, state.mSymbols.ExpandPath(L"%ROPATH%", branding::GetThisServiceExeName().c_str()));
      } else if (part == L"setup") {
        record.file_version = PendingFileVersion(state, state.mSymbols.ExpandPath(L"%SETUPPATH%", L"mervik.exe"));
      }
    } catch (const std::exception&) {
      // Statistics go without the file version of a part whose program cannot be read.
    }
  }
}

}  // namespace plx::mervik
