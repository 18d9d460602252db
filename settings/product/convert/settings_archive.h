// The import of a stored settings archive (docs/formats/settings-archive.md): unpacking it into a staging
// folder and reading its manifest's categories, listing the files of those categories, putting each at its
// place (an INI file as the product's registry store of its name while the product keeps its settings in
// the registry), the steps of the whole set (the download proxy, the password mask), and resetting each file
// with a default copy that was not imported. The engine runs them in this order, with the sibling products'
// files (external_settings.h) handed over before ImportConfigs.
//
// Every file reaches its target through a copy beside it that is renamed over the target, so that a target
// is at every moment whole, the old bytes or the new.
//
// Threading: the caller's thread; the operations keep no state. GetConfigFolder may impersonate the session's
// user while it computes a per-user folder.
#pragma once

#include <cstdint>
#include <string>

#include "settings/product/convert/categories.h"

namespace plx::projects::dorad::settings_convert {

inline constexpr std::uint32_t k_passwords_category = 0x8000;
inline constexpr std::uint32_t k_proxy_category = 0x100000;
inline constexpr std::uint32_t k_external_category = 0x10000000;

std::wstring GetManifestPath(const std::wstring& folder);
std::wstring GetDefaultsFolder(const std::wstring& folder);
std::wstring GetStagedPath(const std::wstring& folder, const std::wstring& location, const std::wstring& file);
std::wstring GetSetupProxyIniPath(const std::wstring& programFolder);
std::wstring GetTempProxyIniPath(const std::wstring& dataFolder);
std::wstring GetResponseFilePath(const std::wstring& folder);

// Unpacks `archive` into `staging` (made with its parents when missing) and sets `categories` to the
// categories its manifest marks present. An archive that does not unpack whole (damaged, an entry that would
// leave the folder or is a link, two entries of one name) leaves `categories` as it was; nothing is thrown.
void ExtractSettingsArchive(const std::wstring& archive, const std::wstring& staging, std::uint32_t& categories);
// The files of each category of `categories` that the manifest marks present, by bit, duplicates kept.
ConfigInfos GetConfigsToImport(const std::wstring& manifestPath, std::uint32_t categories);
// Puts each listed file of `sourceFolder` at its place; a listed file that is missing there removes its
// target. A store that cannot be written is logged and the rest still imported.
void ImportConfigs(const std::wstring& sourceFolder, const ConfigInfos& configs);
// The download proxy becomes the setup folder's Proxy.ini (only when the archive brought one) and the
// password mask loses bit 11 (only when it could be read).
void FinishImport(std::uint32_t categories);
// The files with a default copy that `imported` does not hold, staged by StageDefaults.
ConfigInfos CollectMissingDefaults(const ConfigInfos& imported, const std::wstring& defaultsFolder);
// Copies each listed file's default copy into `defaultsFolder` at its staged path; the listed files that
// have a default copy, whether their copy succeeded or not (a missing copy then removes the file).
ConfigInfos StageDefaults(const ConfigInfos& list, const std::wstring& defaultsFolder);

}  // namespace plx::projects::dorad::settings_convert
