// The transport over libcurl's easy interface. One easy handle per transport carries the fixed options set at
// creation; each Download sets the per-transfer ones and runs the transfer on the calling thread. libcurl
// never resolves a name itself: the chosen address, or the machine's own resolution of the host and of the
// proxy, is pinned (CURLOPT_RESOLVE), and any other lookup is refused. Redirects are followed here, not by
// libcurl, so that a host a redirect names is resolved and pinned the same way; one the machine does not
// know fails as unresolved and goes to the DNS-over-HTTPS retry. A resume asks for the rest with "Range"; a
// 200 answer restarts the stream from empty. TLS peers are checked against the machine's trusted roots only.
// Only HTTP and HTTPS are spoken, redirects included; at most 16 redirects are followed in all.
//
// Threading: one transfer at a time per object; the callbacks run on the calling thread.
#pragma once

#include <memory>
#include <string>

#include "net/transport/http_base.h"

namespace plx::downloader {

class Curl : public HttpBase {
 public:
  // The easy handle (a CURL*, none until created) and the result of curl_global_init (0 when started). The
  // DNS-over-HTTPS retry may replace the handle.
  struct Holder {
    void* easy = nullptr;
    int global_init = -1;
  };
  struct Transfer;

  // A ready transport, or empty with the failure logged; the thread's last error is 0 or the failure code.
  static std::shared_ptr<HttpBase> Create();
  ~Curl() override;

  // libcurl's text for 12000 to 12101, else the system's.
  std::string ErrorText(std::uint32_t code) const override;
  Result Download(const std::wstring& url, const IpAddress& address, const Headers& headers,
                  const std::shared_ptr<OutStream>& out, const std::shared_ptr<InStream>& in,
                  const ProgressCallback& progress, bool use_proxy) override;

 private:
  Curl() = default;
  Holder holder_;
};

}  // namespace plx::downloader
