// The domain the machine is joined to, from the profile's "domain" object: its NetBIOS name, its controller, the
// computer's SAM-compatible account name, its unique id and the SID of that computer account. A machine whose
// profile has no "domain" name is in a workgroup.
//
// Thread safety: a pure function of the current machine's profile; any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/security/detail/security_token.h"

namespace plx::platform::detail {

struct domain_membership {
  std::wstring name;           // "CORP"
  std::wstring controller;     // "\\DC01"
  std::wstring sam_name;       // "CORP\DORAD-PC$" unless the profile says otherwise
  std::wstring unique_id;      // "{GUID}"; empty when the profile has none
  sid_image computer_sid;      // empty when the profile has none
};

std::optional<domain_membership> machine_domain();

}  // namespace plx::platform::detail
