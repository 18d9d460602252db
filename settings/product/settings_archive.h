// The product settings plug-in's import of a settings archive: unpacking the archive with its manifest, and
// the conversion of the configurations it holds into the product's settings. The sibling products' files go
// through convert/external_settings.h; the operations declared here are not part of this build yet: each
// raises plx::exceptions::error 50 (ERROR_NOT_SUPPORTED).
//
// Threading: the operations work on the caller's thread and share no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/product/convert/categories.h"
#include "settings/product/convert/external_settings.h"

namespace plx::projects::dorad::settings_convert {

// The configurations of the groups in `mask`, as "settings.manifest" at `manifest` lists them.
ConfigInfos GetConfigInfos(const std::wstring& manifest, std::uint32_t mask);
// Imports each configuration file of `folder` that `configs` lists.
void ImportConfigInfos(const std::wstring& folder, const ConfigInfos& configs);
// The steps that belong to the whole mask.
void ApplyImportFlags(std::uint32_t mask);
// Writes the default values of `configs` into `folder`; the files written.
ConfigInfos GetDefaultConfigInfos(const ConfigInfos& configs, const std::wstring& folder);

}  // namespace plx::projects::dorad::settings_convert

// Creates `target`, extracts `archive` into it and sets one bit of `mask` per group of its manifest.
void unpackSettingsArchive(const std::wstring& archive, const std::wstring& target, std::uint32_t& mask);
