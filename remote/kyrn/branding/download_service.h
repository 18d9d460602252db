// The branding download service: fetches a core branding node's file for this product's version, checks the
// product's embedded signature block in the very bytes received and writes them to the node's location; for
// the "policy" node it keeps the bookkeeping settings that let a later task finish a write that failed.
// Beside it the product version text that replaces "{prodversion}" in download URLs.
//
// Threading: both objects are stateless; Download blocks its caller and holds no lock while it downloads or
// writes, so calls for different nodes may run at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "remote/kyrn/registry/object_base.h"

namespace plx::kyrn {

class ICoreBrandingNode;

// Any value other than 1 to 4 is Full.
enum class VersionTextFormat : std::int32_t { Full = 0, MajorMinor = 1, MajorZero = 2, Major = 3, Minor = 4 };

class IBrandingProductInfo {
 public:
  virtual ~IBrandingProductInfo() = default;
  // This product's recorded version: "major.minor", "major.0", "major", "minor" or "major.minor.build".
  virtual std::wstring GetVersionText(VersionTextFormat format) = 0;
};

class BrandingProductInfoImpl final : public ObjectBase<IBrandingProductInfo> {
 public:
  explicit BrandingProductInfoImpl(IObjectInstances& instances) : ObjectBase(instances, "kyrn_pinfo", "5E81C2A2") {}
  std::wstring GetVersionText(VersionTextFormat format) override;
};

// What came of the write of a downloaded file.
enum class DownloadOutcome {
  Written,     // verified and written to the node's location
  Pending,     // a "policy" write failed every time: the settings hold it for a later write
  Refused,     // the signature block did not verify: nothing written, no setting changed
  NotWritten,  // another failure (no location, a write of another kind failed): nothing kept
};

// The settings of a "policy" that could not be written: Result false, Data the Base64 text of the
// downloaded bytes, FileLocation its target.
inline constexpr const wchar_t* k_policy_result_path = L"pxcfg://Kyrn/Policy/Result";
inline constexpr const wchar_t* k_policy_data_path = L"pxcfg://Kyrn/Policy/Data";
inline constexpr const wchar_t* k_policy_location_path = L"pxcfg://Kyrn/Policy/FileLocation";

class IDownloadService {
 public:
  virtual ~IDownloadService() = default;
  // `kind` is the node's name. Download failures (no URL: KyrnError 87; HTTP failures; an empty body:
  // KyrnError 1168 "Empty Response") reach the caller after one attempt with the fallback version; write
  // and signature failures are logged and told by the outcome.
  virtual DownloadOutcome Download(const std::wstring& kind, const std::shared_ptr<ICoreBrandingNode>& node) = 0;
};

class DownloadServiceImpl final : public ObjectBase<IDownloadService> {
 public:
  explicit DownloadServiceImpl(IObjectInstances& instances) : ObjectBase(instances, "kyrn_dwnld", "5E81C2A3") {}
  DownloadOutcome Download(const std::wstring& kind, const std::shared_ptr<ICoreBrandingNode>& node) override;

  // `url` with every "{prodversion}" replaced by `version`.
  static std::wstring ExpandVersionToken(const std::wstring& url, const std::wstring& version);

 private:
  std::string GetNodeFile(const std::wstring& url);
  void SetPolicySettings(bool result, const std::wstring& data, const std::wstring& location);
};

}  // namespace plx::kyrn
