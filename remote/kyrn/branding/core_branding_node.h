// A core branding node of instance data: the download URL and local file location of one branding file,
// both of which may hold the tokens "{brandingdatadir}" (the node product's branding data folder of the
// instance's type) and "{*URL*}" (the branding server address). A file location must lie inside one of the
// product's two branding data folders once expanded and made full; any other gives no location.
//
// Threading: any thread; the expanded values are cached under the registry's recursive mutex.
#pragma once

#include <optional>
#include <string>

#include <json/json.h>

#include "remote/kyrn/registry/kyrn_error.h"
#include "remote/kyrn/registry/object_base.h"

namespace plx::kyrn {

class ICoreBrandingNode {
 public:
  virtual ~ICoreBrandingNode() = default;
  // Full path of the node's file (made full); none when the document has none or it leaves the branding
  // folders.
  virtual std::optional<std::wstring> GetFileLocation() = 0;
  virtual std::optional<std::wstring> GetDownloadUrl() = 0;
};

// The two tokens replaced in `text`, in order; an empty value leaves its token.
std::wstring ExpandBrandingTokens(const std::wstring& text, const std::wstring& branding_data_dir,
                                  const std::wstring& server_url);

class CoreBrandingNodeImpl final : public ObjectBase<ICoreBrandingNode> {
 public:
  // `node` may be any JSON value: one that is no object has neither location nor URL.
  CoreBrandingNodeImpl(IObjectInstances& instances, const Json::Value& node, ProductInstanceType type,
                       std::wstring product_id);
  std::optional<std::wstring> GetFileLocation() override;
  std::optional<std::wstring> GetDownloadUrl() override;

 private:
  std::wstring Expand(const std::wstring& text);
  // The member's text expanded; none (with `failure` logged) when it is empty or no string.
  std::optional<std::wstring> ExpandMember(const char* member, const char* failure);

  std::wstring file_location_;
  bool file_location_cached_ = false;
  std::wstring download_url_;
  bool download_url_cached_ = false;
  ProductInstanceType type_;
  Json::Value node_;
  std::wstring product_id_;
};

}  // namespace plx::kyrn
