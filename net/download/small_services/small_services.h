// Three small services that live with the download wrapper: whether a folder path can serve as an
// installation folder (CanUseFolder), the writing of the embedded clean-up tool to a file
// (WriteResourceToFile) and a number with two decimals in the user's number format (FormatNumberLocale).
//
// Threading: stateless; any thread. CanUseFolder creates and removes folders while it runs.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

namespace plx::downloader {

// A drive-rooted path ("X:\..."), no level of it a junction or symbolic link, that exists as a folder or can
// be created (denied access counts as usable); what the check creates, it removes again.
bool CanUseFolder(const wchar_t* path);
// The FILE resource 54869 of `module` as the whole file at `path` (parent folders created); false on any error.
bool WriteResourceToFile(HMODULE module, const wchar_t* path);
// `value` with two decimals in the user's number format; the characters written (terminator included), or,
// when the locale formatting fails, the plain text's length without terminator; 0 when nothing fits.
int FormatNumberLocale(double value, wchar_t* buffer, int size);

}  // namespace plx::downloader
