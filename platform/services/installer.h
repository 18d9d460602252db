// The Windows Installer's product registrations as this machine keeps them: per-machine upgrade codes under
// HKLM\SOFTWARE\Classes\Installer\UpgradeCodes, one key per upgrade code in the packed GUID form, one value per
// related product code (packed too). Only the enumeration of related products is offered.
//
// Thread safety: any thread; every call reads the registry afresh.
#pragma once

#include <optional>
#include <string>

#include "platform/base/types.h"

// The product code ("{...}", 38 characters and a terminator in `product`, which holds at least 39) of the
// `index`th product related to `upgrade_code`. ERROR_NO_MORE_ITEMS past the last one (and for an upgrade
// code that nothing registered); ERROR_INVALID_PARAMETER for a malformed upgrade code, a null buffer or a
// non-zero `reserved`. Value names that are no packed GUID are no products.
UINT WINAPI MsiEnumRelatedProductsW(LPCWSTR upgrade_code, DWORD reserved, DWORD index, LPWSTR product);

namespace plx::platform {

// "{AAAAAAAA-BBBB-CCCC-DDEE-FFGGHHIIJJKK}" in the 32-character packed form the Installer's keys use (each
// field's hexadecimal digits reversed, the last eight bytes' digits pairwise swapped), upper case; nothing
// for text that is no braced GUID.
std::optional<std::wstring> pack_installer_guid(const std::wstring& guid);
// The reverse: the braced, upper-case GUID text of a packed name.
std::optional<std::wstring> unpack_installer_guid(const std::wstring& packed);

}  // namespace plx::platform
