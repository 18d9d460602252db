// The shared body of CreateProcessW and CreateProcessAsUserW, and the attribute lists it reads.
//
// Thread safety: any thread.
#pragma once

#include <optional>

#include "platform/security/detail/security_token.h"
#include "platform/processes/processes.h"

namespace plx::platform::detail {

struct creation_extras {
  // The child's token; none: the parent's primary token (this process's, or the attribute list's parent's).
  std::optional<token_identity> token;
};

BOOL create_process_from(LPCWSTR application_name, LPWSTR command_line, LPSECURITY_ATTRIBUTES process_sa,
                         LPSECURITY_ATTRIBUTES thread_sa, BOOL inherit_handles, DWORD flags, LPVOID environment,
                         LPCWSTR current_directory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION information,
                         const creation_extras& extras);

const void* find_process_attribute(const PROC_THREAD_ATTRIBUTE_LIST* list, DWORD_PTR attribute, SIZE_T* size);
bool valid_attribute_list(const PROC_THREAD_ATTRIBUTE_LIST* list);

}  // namespace plx::platform::detail
