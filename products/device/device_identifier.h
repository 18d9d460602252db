// The device identity that the maker's products share: the fingerprint, 32 upper-case hexadecimal characters
// of the machine id, which stays the same while at most one hardware source changes between two calls; and the
// endpoint id, a random GUID text created once per machine. Both live in the permanent storage; the endpoint
// id also in the security brand's own "LC.INI", which wins when it holds another id.
//
// Thread safety: GetEndpointId and RenewEndpointId run under one lock; GetFingerprint computes without a lock
// and takes its own only for its cache, so two concurrent calls may both store (the last store wins).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/files_wrapper/files_wrapper.h"
#include "base/local_encryption/local_encryption.h"
#include "base/log/logger.h"
#include "products/device/midex.h"
#include "products/device/permanent_storage.h"

namespace plx {

class device_identifier_intf {
 public:
  virtual ~device_identifier_intf() = default;
  // `changed_sources` receives the hardware sources that changed, when that was checked.
  virtual std::wstring GetFingerprint(std::vector<std::string>& changed_sources) = 0;
  virtual std::wstring GetEndpointId() = 0;
  virtual void RenewEndpointId() = 0;
};

class device_identifier : public device_identifier_intf,
                          protected permanent_storage::factory,
                          protected utils::midex_factory,
                          protected files::CFilesWrapper::Factory {
 public:
  explicit device_identifier(std::shared_ptr<log::ILogger> logger);
  // Makes the components through the factories this object derives from (a derived object may replace them).
  void CreateComponents();

  std::wstring GetFingerprint(std::vector<std::string>& changed_sources) override;
  std::wstring GetEndpointId() override;
  void RenewEndpointId() override;

  // The security brand's file: <ProgramData>\Tolvar\{2B94E7C1-5A0D-4F38-9E6B-71C3D8A2F045}\LC.INI.
  static std::wstring sister_file_path();

  // The stored form of the source data: counted, length-prefixed names and values, in name order.
  static std::vector<std::uint8_t> serialize_sources(const utils::MidexComponents& sources);
  // Throws exceptions::error 232 "Not enough data in buffer" for input that ends early.
  static utils::MidexComponents parse_sources(const std::uint8_t* data, std::size_t size);

 private:
  void store_fingerprint(const std::wstring& fingerprint, const utils::MidexComponents& sources);
  void store_sources(const utils::MidexComponents& sources, const wchar_t* failure);
  utils::MidexComponents load_sources();
  std::wstring read_sister_id();
  void write_sister_id(const std::wstring& id);
  std::wstring new_endpoint_id();

  std::shared_ptr<log::ILogger> logger_;
  std::mutex fingerprint_lock_;
  std::wstring fingerprint_;
  std::mutex endpoint_lock_;
  std::wstring endpoint_id_;
  std::unique_ptr<framework::local_encryption::LocalEncryption> encryption_;
  std::unique_ptr<permanent_storage_intf> storage_;
  std::unique_ptr<utils::midex> midex_;
  std::shared_ptr<files::IFilesWrapper> files_;
};

class device_identifier_factory {
 public:
  virtual ~device_identifier_factory() = default;
  virtual std::unique_ptr<device_identifier> Create(std::shared_ptr<log::ILogger> logger) const;
};

// The storage keys of the device identity.
namespace device_keys {
inline constexpr permanent_storage_key kEndpointId = {L"144807F0-DE37-4C62-9C05-EB4CC64A7A2F",
                                                      L"56C7A9DA-4B11-406A-8B1A-EFF157C294D6",
                                                      L"F07D8C6A-04B6-4025-869C-70A788D7B5C0"};
inline constexpr permanent_storage_key kFingerprint = {L"5FD38555-4B16-40AE-9A09-E2C969CB74AF",
                                                       L"7CCD586D-2ABC-42FF-A23B-3731F4F183D9",
                                                       L"D566D7D7-DCD6-471C-8109-BE0AD33199E3"};
inline constexpr permanent_storage_key kSourceData = {L"8C5CFDF4-AB05-4EB0-8EF6-7B4620DC2CF3",
                                                      L"5E1D6A55-0134-486E-A166-38C2E4919BB1",
                                                      L"6358C710-B89F-46B9-93F2-F6CAC44F5286"};
}  // namespace device_keys

}  // namespace plx
