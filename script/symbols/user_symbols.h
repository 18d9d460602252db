// The per-user symbols that loops over the machine's users publish: the user's shell folders read from the
// user's hive, the account name, the SID and (for actions) the local groups, and their clearing afterwards.
// A folder value is a path a user can write into their own hive, so the actions take it only when it lies
// inside that user's profile folder and passes through no reparse point there.
//
// Threading: the symbol table's (one thread).
#pragma once

#include <string>

#include "script/symbols/sym_hlp.h"
#include "system/processes/security/user_profiles.h"

namespace plx::repository {

struct UserSymbolOptions {
  bool groups = false;          // "%USER_GROUPS%" too
  bool confine_folders = false;  // folder values outside the profile give empty symbols
};

void SetUserSymbols(SymHlp& symbols, const systools::UserProfile& user, UserSymbolOptions options);
void ClearUserSymbols(SymHlp& symbols, UserSymbolOptions options);

// True when `path` is the profile folder or lies below it, names no "." or ".." component, and neither the
// profile folder nor any existing folder or file on the way down to `path` is a reparse point.
bool LiesInProfile(const std::wstring& path, const std::wstring& profile_folder);

}  // namespace plx::repository
