// The Kyrn object that decides whether data from outside may be trusted: JWS-signed JSON (branding and
// product-instance data) against the primary and then the legacy root certificate, and files or memory blocks
// that carry the product's embedded signature block (policy files, branding node files).
//
// The two root properties are read only from a config.def whose embedded signature holds, from the very bytes
// checked: whoever can edit an unsigned config.def cannot replace the trust anchor.
//
// Threading: no state of its own; any thread, concurrently.
#pragma once

#include <string>

#include "remote/kyrn/jv_holder.h"
#include "remote/kyrn/registry/object_base.h"

namespace plx::kyrn {

class IBrandingDataVerifier {
 public:
  virtual ~IBrandingDataVerifier() = default;
  // The payload of the JWS JSON `text`; KyrnError -1 "JWS verification failed using all available root
  // certificates." when no root verifies it.
  virtual json_utils::JvHolder VerifyJws(const std::string& text) = 0;
  // KyrnError 323 "Signature Verification Failed" unless the embedded signature block verifies.
  virtual void VerifyFile(const std::wstring& path) = 0;
  virtual void VerifyData(const void* data, std::size_t size) = 0;
};

class BrandingDataVerifierImpl final : public ObjectBase<IBrandingDataVerifier> {
 public:
  explicit BrandingDataVerifierImpl(IObjectInstances& instances);

  json_utils::JvHolder VerifyJws(const std::string& text) override;
  void VerifyFile(const std::wstring& path) override;
  void VerifyData(const void* data, std::size_t size) override;

  // Display name and certificate text of each root, in the order tried.
  struct Root {
    const char* name;
    std::wstring certificate;
  };
  std::vector<Root> RootCertificates() const;
};

}  // namespace plx::kyrn
