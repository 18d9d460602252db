// The transport over the system's WinHTTP, loaded at run time ("winhttp" through LoadLibraryA and thirteen entry
// points). Each Download opens its own synchronous session, connection and request, points the connection at
// the chosen address while "Host" carries the URL's host, resumes with "Range", reads the body in 64 KiB
// pieces into a stream presized to the expected length and ends with the log line of transfer_outcome.h.
// Without a chosen address, hosts-file entries are removed first, but only for hosts of the server lists
// (registered with RegisterServerListHost), never for a host that an install script names.
//
// Threading: one transfer at a time per object, on the calling thread; the status callback and the progress
// callback run there too. The server-list host registry may be used from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/transport/http_base.h"
#include "platform/network/winhttp/winhttp.h"

namespace plx::downloader {

// Hosts of the server lists whose hosts-file entries the WinHTTP transport may remove (case-insensitive).
void RegisterServerListHost(const std::wstring& host);
bool IsServerListHost(const std::wstring& host);

class WinHttp : public HttpBase {
 public:
  struct Transfer {
    bool secure = false;
    std::wstring server_name;
    std::uint16_t port = 0;
    std::wstring object_path;
    const wchar_t* verb = nullptr;  // "POST", "HEAD" or null for GET
    Headers headers;                // the request's, then the response's
    std::vector<std::uint8_t> body;
    bool has_body = false;
    std::uint32_t status = 0;
    std::shared_ptr<InStream> in;
    std::shared_ptr<OutStream> out;
    std::atomic<std::uint32_t>* received = nullptr;
    ProgressCallback progress;
    IpAddress connected;
    bool use_proxy = false;
  };

  // A ready transport, or empty with the failure logged; the thread's last error is 0 or the failure code.
  static std::shared_ptr<HttpBase> Create();
  ~WinHttp() override;

  // WinHTTP's own text for 12000 to 24193, else the system's.
  std::string ErrorText(std::uint32_t code) const override;
  Result Download(const std::wstring& url, const IpAddress& address, const Headers& headers,
                  const std::shared_ptr<OutStream>& out, const std::shared_ptr<InStream>& in,
                  const ProgressCallback& progress, bool use_proxy) override;

 private:
  WinHttp() = default;
  bool Perform(Transfer& t);
  static void WINAPI OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length);

  HMODULE module_ = nullptr;
  decltype(&::WinHttpOpen) open_ = nullptr;
  decltype(&::WinHttpConnect) connect_ = nullptr;
  decltype(&::WinHttpOpenRequest) open_request_ = nullptr;
  decltype(&::WinHttpSetOption) set_option_ = nullptr;
  decltype(&::WinHttpSendRequest) send_request_ = nullptr;
  decltype(&::WinHttpReceiveResponse) receive_response_ = nullptr;
  decltype(&::WinHttpQueryHeaders) query_headers_ = nullptr;
  decltype(&::WinHttpReadData) read_data_ = nullptr;
  decltype(&::WinHttpCloseHandle) close_handle_ = nullptr;
  decltype(&::WinHttpCrackUrl) crack_url_ = nullptr;
  decltype(&::WinHttpSetCredentials) set_credentials_ = nullptr;
  decltype(&::WinHttpSetStatusCallback) set_status_callback_ = nullptr;
  decltype(&::WinHttpQueryDataAvailable) query_data_available_ = nullptr;
};

}  // namespace plx::downloader
