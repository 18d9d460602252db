// The settings archive import until the product settings plug-in lands (see settings_archive.h).
#include "settings/product/settings_archive.h"

#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"

namespace {

[[noreturn]] void not_available() { throw plx::exceptions::error(static_cast<int>(ERROR_NOT_SUPPORTED)); }

}  // namespace

namespace plx::projects::dorad::settings_convert {

ConfigInfos GetConfigInfos(const std::wstring&, std::uint32_t) { not_available(); }
void ImportConfigInfos(const std::wstring&, const ConfigInfos&) { not_available(); }
void ApplyImportFlags(std::uint32_t) { not_available(); }
ConfigInfos GetDefaultConfigInfos(const ConfigInfos&, const std::wstring&) { not_available(); }

}  // namespace plx::projects::dorad::settings_convert

void unpackSettingsArchive(const std::wstring&, const std::wstring&, std::uint32_t&) { not_available(); }
