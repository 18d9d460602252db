#include "remote/kyrn/branding/core_branding_node.h"

#include <mutex>
#include <vector>

#include "framework/strings/conversions.h"
#include "remote/kyrn/json_members.h"
#include "remote/kyrn/paths/folder_confinement.h"
#include "remote/kyrn/paths/paths.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/text_tokens.h"

namespace plx::kyrn {

std::wstring ExpandBrandingTokens(const std::wstring& text, const std::wstring& branding_data_dir,
                                  const std::wstring& server_url) {
  std::wstring expanded = text;
  if (!branding_data_dir.empty()) expanded = ReplaceEveryToken(std::move(expanded), L"{brandingdatadir}", branding_data_dir);
  if (!server_url.empty()) expanded = ReplaceEveryToken(std::move(expanded), L"{*URL*}", server_url);
  return expanded;
}

CoreBrandingNodeImpl::CoreBrandingNodeImpl(IObjectInstances& instances, const Json::Value& node,
                                           ProductInstanceType type, std::wstring product_id)
    : ObjectBase(instances, "kyrn_cbrnd", "5E81C2A6"), type_(type), node_(node), product_id_(std::move(product_id)) {}

std::wstring CoreBrandingNodeImpl::Expand(const std::wstring& text) {
  // Both values are computed for every text: a product whose folder cannot be resolved fails here.
  IPaths& paths = Instances().GetPaths();
  const std::wstring folder = type_ == ProductInstanceType::Installer ? paths.GetInstallBrandingDataFolder(product_id_)
                                                                      : paths.GetProductBrandingDataFolder(product_id_);
  return ExpandBrandingTokens(text, folder, paths.GetBrandingServerUrl());
}

std::optional<std::wstring> CoreBrandingNodeImpl::ExpandMember(const char* member, const char* failure) {
  const std::wstring text = strings::to_wide_utf8(JsonString(node_, {member}));
  if (text.empty()) {
    // Nothing is cached: the next call reads the document again.
    Log(log::debug, __LINE__, "{}", failure);
    return std::nullopt;
  }
  return Expand(text);
}

std::optional<std::wstring> CoreBrandingNodeImpl::GetFileLocation() {
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  if (file_location_cached_) return file_location_;
  const std::optional<std::wstring> location =
      ExpandMember("fileLocation", "Failed to get fileLocation from core branding node");
  if (!location) return std::nullopt;
  std::vector<std::wstring> folders;
  IPaths& paths = Instances().GetPaths();
  for (const auto folder : {&IPaths::GetInstallBrandingDataFolder, &IPaths::GetProductBrandingDataFolder}) {
    try {
      folders.push_back((paths.*folder)(product_id_));
    } catch (const plx::exceptions::detail::base&) {
      // A folder that cannot be resolved holds no file.
    }
  }
  std::wstring full;
  if (!IsInsideFolders(*location, folders, &full)) {
    Log(log::warning, __LINE__, "File location '{}' of {} is outside its branding data folders: ignored", *location,
        product_id_);
    return std::nullopt;
  }
  file_location_ = full;
  file_location_cached_ = true;
  return file_location_;
}

std::optional<std::wstring> CoreBrandingNodeImpl::GetDownloadUrl() {
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  if (download_url_cached_) return download_url_;
  const std::optional<std::wstring> url = ExpandMember("downloadUrl", "Failed to get downloadUrl from core branding node");
  if (!url) return std::nullopt;
  download_url_ = *url;
  download_url_cached_ = true;
  return download_url_;
}

}  // namespace plx::kyrn
