// The steps of detecting the installed product that each work on one record: the guesses that complete a
// setup state read from disk, the state of a Lumic build read from its own files, and the run's part records
// (see MervikProcess::DetectInstalledDorad).
//
// Threading: the run's main thread, like the records they change.
#pragma once

#include <array>

#include <cstdint>
#include <string>

#include "engine/state/mervik_state.h"
#include "offers/local_storage.h"
#include "packages/setup_state/installed_folders.h"
#include "packages/setup_state/setup_ini/setup_ini.h"
#include "products/identity/brands.h"

namespace plx::mervik {

// Names, versions, product id and edition that `ini` lacks, guessed from the installation's folders and
// files, each guess logged as a warning. True when anything was guessed.
bool GuessMissingSetupState(SetupIni& ini, const InstalledProductFolders& folders, branding::Brand brand);
// The edition of an installation whose setup state names no valid one, by brand and the service programs of
// the program folder: for Xal 16 with the firewall service, else 15; for the others 14 with the business
// client's service, 12 with the firewall service, else 1.
std::int32_t GuessEdition(branding::Brand brand, const std::wstring& program_folder);
// Fewer than ten install groups in the program part (logged as a warning): the state must not be merged.
bool HasFewComponents(const SetupIni& ini);

// A Lumic build keeps its identity in lumic.ini of the company's data folder and its version in
// product-info.xml of the common program files; the version goes to `storage` (when there is one).
void LoadLumicSetupState(SetupIni& ini, MervikState& state, LocalStorage* storage, const std::wstring& setup_folder);

// The file version of `path`, or of the file a pending file transaction puts in its place; raises the file
// layer's error when it cannot be read.
std::array<std::uint16_t, 4> PendingFileVersion(MervikState& state, const std::wstring& path);

// The run's record of every part of `ini`: detection time, version, the installed edition of the program
// and setup parts, and the file version of their main program (read from the file a pending rename puts in
// its place). A file version that cannot be read is left out.
void RecordDetectedParts(MervikState& state, const SetupIni& ini);

}  // namespace plx::mervik
