// The pieces of the security family shared by its SID, token and privilege sources: SIDs as byte images,
// the token object behind token handles and its state, and the privilege table.
//
// Thread safety: a token_state's privileges are read and written under its lock; the rest is immutable or
// built per call.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objects/handles.h"
#include "platform/security/security.h"

namespace plx::platform {
struct machine_profile;
}  // namespace plx::platform

namespace plx::platform::detail {

using sid_image = std::vector<BYTE>;

sid_image make_sid(std::uint64_t authority, std::initializer_list<DWORD> sub_authorities);
// "S-1-..." only (no aliases); false for anything malformed.
bool parse_sid_string(std::wstring_view text, sid_image& out);
std::wstring sid_string(const SID* sid);
bool sid_is_valid(const void* sid);
inline const SID* as_sid(const sid_image& image) { return reinterpret_cast<const SID*>(image.data()); }
// A copy of the SID at `sid`; empty when it is not a valid SID.
sid_image sid_image_of(const void* sid);
// Whether the SID at `sid` is `image`, byte for byte (an invalid SID has length 0).
bool sid_equals(const sid_image& image, const void* sid);
// The account domain of the machine: the profile user's SID without its last sub-authority.
sid_image machine_domain_sid();
sid_image profile_user_sid();
sid_image profile_user_sid(const machine_profile& profile);
// `base` with one more sub-authority.
sid_image sid_with_rid(sid_image base, DWORD rid);

// The tokens an account of this machine can run with.
enum class token_kind {
  elevated,          // administrator with UAC, full token
  elevated_no_uac,   // administrator with UAC off: full token, default elevation type
  filtered,          // administrator with UAC, not elevated: Administrators for deny only
  standard,          // not an administrator
  system,            // LocalSystem
  service,           // LocalService or NetworkService
};
token_kind profile_token_kind();
// Whether a token of the kind has the full rights of an administrator: an elevated one or LocalSystem.
inline bool full_administrator(token_kind kind) {
  return kind == token_kind::elevated || kind == token_kind::elevated_no_uac || kind == token_kind::system;
}
// The kind an account's logon gets: `elevated` asks for the full token of an administrator under UAC.
token_kind account_token_kind(bool is_admin, bool elevated);

// Who a token speaks for. The user and session are fixed when the token is made; the privileges change.
struct token_identity {
  token_kind kind = token_kind::standard;
  sid_image user;
  DWORD session = 0;
  bool ui_access = false;
  bool linked_gone = false;  // the linked token's logon session has ended
};

struct token_state {
  token_kind kind = token_kind::standard;
  TOKEN_TYPE type = TokenPrimary;
  SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
  sid_image user;
  bool linked_gone = false;
  std::mutex lock;
  DWORD session = 0;                            // guarded by lock
  bool ui_access = false;                       // guarded by lock
  std::vector<LUID_AND_ATTRIBUTES> privileges;  // guarded by lock

  token_identity identity();
};

// A token of the profile's user in the profile's session.
std::shared_ptr<token_state> make_token(token_kind kind, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level);
std::shared_ptr<token_state> make_token(const token_identity& who, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level);
// A copy with its own privilege state.
std::shared_ptr<token_state> copy_token(token_state& from, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level);
// The primary token of this process on the current machine (dropped when another machine is attached): the
// one its creator recorded in the process table, else the one the profile's "run_as" names.
std::shared_ptr<token_state> process_token();
// The token a process without a recorded one runs with.
token_identity default_identity();
// The thread's impersonation token, or the process token.
std::shared_ptr<token_state> effective_token();
std::shared_ptr<token_state> thread_token();
// Whether `token` holds the privilege (`enabled`: and has it enabled).
bool token_has_privilege(token_state& token, DWORD value, bool enabled);
// The identity a process of the machine runs with (lock held), from its table entry.
struct shared_process;
token_identity process_identity_token(const shared_process& entry);
void record_token(shared_process& entry, const token_identity& who);
HANDLE open_token_handle(std::shared_ptr<token_state> state, DWORD access);

class token_object : public object {
 public:
  explicit token_object(std::shared_ptr<token_state> s) : state(std::move(s)) {}
  object_kind kind() const override { return object_kind::token; }
  std::shared_ptr<token_state> state;
};

// The token a handle names (a token handle or the process token pseudo handle), when the handle grants
// `needed`; nullptr with ERROR_INVALID_HANDLE or ERROR_ACCESS_DENIED in `error` otherwise.
std::shared_ptr<token_state> token_from_handle(HANDLE handle, DWORD needed, DWORD& error);
extern const HANDLE k_current_process_token;

// Privilege LUIDs are small numbers with HighPart 0; 0 when the name is unknown.
DWORD privilege_value(std::wstring_view name);
const wchar_t* privilege_name(DWORD value);
std::vector<LUID_AND_ATTRIBUTES> default_privileges(token_kind kind);

}  // namespace plx::platform::detail
