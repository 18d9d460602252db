// The client of the maker's sample servers: the metadata of a sample goes to "/V1/MD" and the server answers
// with a resolution (nothing more, keep it for later, or upload a byte range to the server it names); the
// upload posts that range to "/V1/PD/<id>" at the named address under the configured host's name, whose
// certificate the address must present (docs/formats/streamback.md).
//
// Both requests throw plx::exceptions::error on failure (the HTTP status as the code for an answer other than
// 200). Thread safety: one client serves one run on one thread; requests are synchronous.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "net/http/url.h"
#include "services/submission/submission_identity.h"

namespace plx::net {
class WinHttpSyncMessageHandler;
}  // namespace plx::net

namespace plx::services::submission {

enum class StreambackResolutionKind { None, Done, Later, Upload };

struct StreambackResolution {
  StreambackResolutionKind kind = StreambackResolutionKind::None;
  std::string uploadId;  // lower-case hexadecimal of the id bytes
  std::array<std::uint8_t, 4> serverAddress{};
  std::int64_t offset = 0;
  std::int64_t size = -1;  // -1: to the end of the file
};

// The deployment's sample servers by client id; the setting
// "pxcfg://settings/StreamBack/dorad_streamback_<id, 3 digits>" overrides them.
net::Url ResolveStreambackUrl(std::int32_t client_id);

// The resolution of a metadata answer's body; a body that does not parse yields what could be read.
StreambackResolution ReadStreambackResolution(const std::string& body);

class StreambackClient {
 public:
  StreambackClient(std::int32_t client_id, SubmissionIdentity identity);
  ~StreambackClient();
  StreambackClient(const StreambackClient&) = delete;
  StreambackClient& operator=(const StreambackClient&) = delete;

  StreambackResolution SubmitMetadata(const std::string& metadata);
  void SubmitRaw(const StreambackResolution& resolution, const std::uint8_t* data, std::uint64_t size);

  const net::Url& ServerUrl() const { return url_; }

 private:
  std::int32_t client_id_;
  net::Url url_;
  SubmissionIdentity identity_;
  std::shared_ptr<net::WinHttpSyncMessageHandler> handler_;
};

}  // namespace plx::services::submission
