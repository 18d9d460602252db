// Downloads into memory and posts (see dld_wrapper.h).
#include <new>

#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "net/download/dld_wrapper.h"
#include "net/http/transfer/curl_http.h"
#include "platform/windows.h"

namespace plx::downloader {

namespace {

// Fetches a file into a byte vector and sends POST bodies for DldWrapper, turning each outcome
// into a result code. The fetch goes through Get with a temporary file and hands caught errors
// back as codes. The post copies the shared settings under lock_, transfers without the lock, and
// takes it again to update the statistics, so a slow server does not hold up other users of the
// lock.
log::LogSite site(int line) { return log::LogSite("dldwrap", "4A4B20A4", line); }

}  // namespace

std::uint32_t DldWrapper::HttpGetToMemory(const std::wstring& relativePath, std::vector<std::uint8_t>& out, bool,
                                          UpdateSrcType source, bool, const std::vector<std::uint8_t>& expected,
                                          std::uint64_t knownSize) {
  // The temporary file goes on every path, a raised error included.
  files::delete_file_guard temporary;
  try {
    temporary.set_path(files::get_unique_file_name(files::get_temp_folder(), L"plx", L"tmp"));
    std::vector<std::uint8_t> bytes;
    const std::uint32_t code = Get(relativePath, temporary.path(), false, source, false, expected, &bytes, knownSize);
    // The bytes are collected in a local vector and swapped in only on code 0, so a failed fetch
    // leaves the caller's `out` as it was.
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

std::uint32_t DldWrapper::HttpPost(const std::wstring& url, const std::vector<std::uint8_t>& body,
                                   std::vector<std::string>* headers, std::uint32_t* status, void*) {
  std::unique_lock<std::mutex> guard(lock_);
  if (status) *status = 0;
  const std::string bytes(body.begin(), body.end());
  http::Http http;
  http.Options = requestOptions;
  http.Proxy = proxySettings;
  http.FollowedProxy.reset();
  http::OutMemStream response;
  // A cancel flag that is already set is passed to the new request before it starts.
  if (CancelState()) http.Cancel();
  const DWORD t0 = GetTickCount();
  guard.unlock();

  std::uint32_t answered = 0;
  std::vector<std::string> none;
  const std::uint16_t port = 0;
  const std::uint32_t code = http.PostToUrl(url.c_str(), &response, &answered, headers ? headers : &none,
                                            body.empty() ? nullptr : &bytes, &port);

  guard.lock();
  const DWORD t1 = GetTickCount();
  std::uint32_t result = 0;
  if (code == 0) {
    if (status) *status = answered;
    // Code 0 means only that an answer arrived; its status still decides. 204 and 304 count as
    // success, 404 gives 404 / 100 = 4 and so AE_HTTP_STATUS, and 503 gives 5 and so
    // AE_TRANSFER_FAILED.
    if ((answered >= 200 && answered < 300) || answered == 304) {
      statistics.PostBytesOK += body.size();
      statistics.PostTspanOK = t1 - t0;
    } else {
      result = answered / 100 == 4 ? AE_HTTP_STATUS : AE_TRANSFER_FAILED;
    }
    log::Info(site(__LINE__), "HttpPost: ok with http status: {}", answered);
  } else if (code == ERROR_CANCELLED) {
    result = AE_CANCELLED;
    log::Info(site(__LINE__), "HttpPost: downloading cancelled by user.");
  } else if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) {
    result = AE_DLDWRAPPER_SYSTEM;
    log::Info(site(__LINE__), "HttpPost: disk is full.");
  } else {
    result = AE_NO_CONNECTION;
    log::Info(site(__LINE__), "HttpPost: win32 error {} (0x{:08X}).", code, code);
  }
  statistics.PostBytes += body.size();
  // Unsigned subtraction keeps the span right when the tick count wraps to zero between the two
  // readings.
  statistics.PostTspan = t1 - t0;
  return result;
}

}  // namespace plx::downloader
