// LoadStringW into a fixed buffer; a full buffer is reported, since the text may have been cut.
#include "ui/languages/language_strings.h"

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"

#define LANGUAGE_STRINGS_SITE ::plx::log::LogSite("languages", "6B0E4F27", __LINE__)

namespace plx::languages {

std::wstring GetString(UINT id, HMODULE module) {
  if (!module) throw exceptions::error("language dll param missing");
  wchar_t buffer[kStringBufferUnits] = {};
  const int length = LoadStringW(module, id, buffer, kStringBufferUnits);
  if (length == 0) {
    const DWORD error = GetLastError();
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                            "Unable to retrieve string(id: {}) from language dll.", id);
  }
  if (length >= kStringBufferUnits - 1)
    plx::log::Warning(LANGUAGE_STRINGS_SITE, "Buffer filled. plx::languages::GetString id: {}, size: {}", id,
                      kStringBufferUnits);
  return std::wstring(buffer);
}

}  // namespace plx::languages
