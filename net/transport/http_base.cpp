// The common request flow of the transports (see http_base.h).
#include "net/transport/http_base.h"

#include "net/http/proxy/global_proxy.h"
#include "net/transport/system_error_text.h"
#include "platform/windows.h"

namespace plx::downloader {

bool HttpBase::OutStream::Admits(std::uint64_t held, std::uint64_t count) {
  if (held <= limit_ && count <= limit_ - held) return true;
  overflowed_ = true;
  SetLastError(ERROR_FILE_TOO_LARGE);
  return false;
}

std::string HttpBase::ErrorText(std::uint32_t code) const { return SystemErrorText(code); }

HttpBase::Result HttpBase::Get(const std::wstring& url, const IpAddress& address, const Headers& headers,
                               const ProgressCallback& progress, const std::shared_ptr<OutStream>& out) {
  return Request(url, address, headers, progress, out, nullptr);
}

HttpBase::Result HttpBase::Request(const std::wstring& url, const IpAddress& address, const Headers& headers,
                                   const ProgressCallback& progress, const std::shared_ptr<OutStream>& out,
                                   const std::shared_ptr<InStream>& in) {
  if (global_proxy_snapshot_) {
    // Identity, not equality: a replaced object is new settings even when its values are the same.
    auto current = net::GlobalProxy::GetOrDefault();
    if (current && current != global_proxy_snapshot_) {
      global_proxy_snapshot_ = current;
      proxy_ = http::ProxySettings::FromNetProxySettings(*current);
    }
  }
  Result result = Download(url, address, headers, out, in, progress, true);
  if (!result.ok && proxy_.ProxyType != 0 && proxy_.Fallback) {
    if (out) out->Resize(0);
    result = Download(url, address, headers, out, in, progress, false);
  }
  return result;
}

HttpBase::Result HttpBase::head(const std::wstring& url, const IpAddress& address, const Headers& headers) {
  return Request(url, address, headers, [](std::uint32_t, std::uint32_t) {}, nullptr, nullptr);
}

void HttpBase::SetProxySettings(const http::ProxySettings& settings) {
  proxy_ = settings;
  global_proxy_snapshot_.reset();
}

}  // namespace plx::downloader
