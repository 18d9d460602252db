// AssocQueryStringW over the classes root's verb commands.
#include "platform/shell/shell_associations.h"

#include <string>

#include "platform/base/errors.h"
#include "platform/com/com.h"
#include "platform/shell/detail/url_commands.h"

HRESULT WINAPI AssocQueryStringW(ASSOCF flags, ASSOCSTR str, LPCWSTR assoc, LPCWSTR extra, LPWSTR out,
                                 DWORD* out_chars) {
  if (flags != ASSOCF_NONE || str != ASSOCSTR_COMMAND || !assoc || !*assoc || !out_chars) return E_INVALIDARG;
  // An empty verb is treated like a null one.
  const std::wstring verb = extra && *extra ? extra : L"open";
  const std::wstring command = plx::platform::detail::class_verb_command(assoc, verb);
  if (command.empty()) return HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);
  // Counts the terminator: a command of 20 characters needs 21.
  const DWORD needed = static_cast<DWORD>(command.size() + 1);
  // A null or short buffer gets the needed size stored before the return, so the caller can
  // allocate it and call again.
  if (!out) {
    *out_chars = needed;
    return S_FALSE;
  }
  if (*out_chars < needed) {
    *out_chars = needed;
    return E_POINTER;
  }
  // copy adds no terminator of its own.
  command.copy(out, command.size());
  out[command.size()] = L'\0';
  *out_chars = needed;
  return S_OK;
}
