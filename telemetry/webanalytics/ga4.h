// The measurement-protocol sender of the installation event: built at the end of a product installation from
// what the installer knows of the user's way to the product (installer cookie, tracking parameter, machine
// id), it posts one JSON document per SendEvent to the service's "/mp/collect" from a thread of its own, with
// up to ten attempts. The property (measurement id and API secret) follows the brand group and debug mode.
//
// Threading: one thread at a time uses a sender; each send thread owns copies of its URL and body, and the
// destructor joins them all.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plx::tasklib {
class thread;
}  // namespace plx::tasklib

class Ga4 {
 public:
  // `version`: major, minor and build joined by dots; `machine_id`: the hexadecimal machine fingerprint. A
  // session id or number of the tracking parameter that is no number is logged and left unset.
  Ga4(std::int32_t brand_code, std::string version, bool debug, std::string machine_id,
      const std::wstring& tracking_parameter, const std::wstring& installer_cookie);
  ~Ga4();
  Ga4(const Ga4&) = delete;
  Ga4& operator=(const Ga4&) = delete;

  bool HasClientId() const { return client_id_.has_value(); }
  void SetClientId(std::string client_id) { client_id_ = std::move(client_id); }

  // Builds the document and starts its send thread; returns at once. Nothing is sent for a brand outside both
  // groups or without a valid property (an error line). Throws the task library's error when no thread starts.
  void SendEvent(const std::wstring& name);

 private:
  std::vector<std::shared_ptr<plx::tasklib::thread>> threads_;
  std::int32_t brand_code_;
  std::string version_;
  bool debug_;
  std::string machine_id_;
  std::optional<std::string> client_id_;
  std::optional<std::string> screen_source_cookie_;
  std::optional<std::string> product_sku_;
  std::optional<std::uint64_t> session_id_;
  std::optional<std::uint64_t> session_number_;
};
