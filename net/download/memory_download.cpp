// Downloads into memory (see dld_wrapper.h).
#include <new>

#include "base/files/file_operations.h"
#include "base/files/folders.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "net/download/dld_wrapper.h"
#include "platform/windows.h"

namespace plx::downloader {

namespace {

log::LogSite site(int line) { return log::LogSite("dldwrap", "4A4B20A4", line); }

}  // namespace

std::uint32_t DldWrapper::HttpGetToMemory(const std::wstring& relativePath, std::vector<std::uint8_t>& out, bool,
                                          UpdateSrcType source, bool, const std::vector<std::uint8_t>& expected) {
  // The temporary file goes on every path, a raised error included.
  files::delete_file_guard temporary;
  try {
    temporary.set_path(files::get_unique_file_name(files::get_temp_folder(), L"plx", L"tmp"));
    std::vector<std::uint8_t> bytes;
    const std::uint32_t code = Get(relativePath, temporary.path(), false, source, false, expected, &bytes);
    if (code == 0) out.swap(bytes);
    return code;
  } catch (const exceptions::detail::base& e) {
    log::Error(site(__LINE__), "{}", e.what());
    return static_cast<std::uint32_t>(e.code());
  } catch (const std::bad_alloc&) {
    log::Error(site(__LINE__), "CMemoryException was thrown!");
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace plx::downloader
