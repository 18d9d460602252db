// Fixture of the record sender's tests: a fresh machine on which "collector.dorad.test" (the hosts file's
// 192.0.2.77) reaches the test's telemetry collector through the address map, over HTTPS with a certificate
// of the test authority or of the pinned root, both of which the machine trusts; config.def names that host
// for both formats. Helpers make
// records, read the client log and the storage folder.
//
// Thread safety: construct and destroy on the test's main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/files/directories/directory_enum.h"
#include "telemetry/client/sampling_key.h"
#include "telemetry/records/identity/identity_bundle.h"
#include "telemetry/records/sender/record_sender.h"
#include "telemetry/records/store/record_files.h"
#include "telemetry/records/tests/support/records_fixture.h"
#include "telemetry/records/tests/support/test_identity.h"
#include "tests/support/network/telemetry_collector.h"
#include "tests/support/network_fixture.h"

namespace plx::tolbin_client::testing {

namespace tn = plx::testing::net;

inline constexpr const char* k_collector_address = "192.0.2.77";
inline constexpr const char* k_collector_config =
    "[Analytics.Tolbin]\r\nHostName=collector.dorad.test\r\n"
    "[Analytics.Tolbin.v4]\r\nHostName=collector.dorad.test\r\n";

class sender_test : public records_test {
 protected:
  // The collector's certificate: of the test authority, or of the pinned root.
  explicit sender_test(const tn::tls_identity& identity = tn::test_certificates().good) : collector(identity) {}

  // Override to send the collector's address elsewhere (a refusing port).
  virtual std::string collector_endpoint() const { return "127.0.0.1:" + std::to_string(collector.port()); }
  virtual std::string config() const { return k_collector_config; }

  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = records_test::profile();
    p.document["network"]["endpoints"][k_collector_address] = collector_endpoint();
    p.document["network"]["trusted_roots"].append("roots/test-ca.pem");
    p.document["network"]["trusted_roots"].append("roots/pin-ca.pem");
    return p;
  }
  void SetUp() override {
    records_test::SetUp();
    tn::install_test_authority(machine().root(), "roots/test-ca.pem");
    tn::install_authority(machine().root(), "roots/pin-ca.pem", tn::test_certificates().pinned_authority_pem);
    const std::string hosts = std::string(k_collector_address) + " collector.dorad.test\r\n";
    files::set_file_content(L"C:\\Windows\\System32\\drivers\\etc\\hosts", hosts.data(), hosts.size(),
                            files::content_create_always);
    use_config(config());
    identity.hwid = L"HW-1";
    identity.guid = L"GUID-1";
    bundle = BuildIdentityBundle(identity);
  }
  void TearDown() override {
    senders_.clear();
    plx::testing::expect_server_satisfied(collector.server());
    records_test::TearDown();
  }

  std::shared_ptr<RecordSender> make_sender(const std::wstring& storage = L"C:\\Store") {
    auto sender = RecordSender::Create(storage);
    senders_.push_back(sender);
    return sender;
  }
  // A format-1 record of one event of `type` at the current time (or `time`).
  std::shared_ptr<RecordData> v3_record(EventType type = {1, 2}, std::int64_t time = 0) {
    return registry().CreateFromEvents(1, {event(type, time ? time : CurrentEventTime())}, bundle, 0);
  }
  static std::wstring storage_folder(const std::wstring& storage = L"C:\\Store") {
    return storage + L"\\" + RecordSender::k_storage_folder;
  }
  // The names in a folder, files only.
  static std::vector<std::wstring> files_in(const std::wstring& folder) {
    std::vector<std::wstring> paths;
    try {
      files::enum_directory(folder, paths, L"*", false, true);
    } catch (...) {
    }
    std::vector<std::wstring> names;
    for (const auto& p : paths) names.push_back(p.substr(p.find_last_of(L'\\') + 1));
    return names;
  }
  static int log_lines(int level, const std::string& text) {
    int n = 0;
    for (const auto& call : plx::log::testing::calls_snapshot()) {
      if (call.level == level && call.text == text) ++n;
    }
    return n;
  }
  static std::size_t queued(RecordSender& sender) {
    std::size_t n = 0;
    for (const auto& [format, records] : sender.QueuedRecords()) n += records.size();
    return n;
  }

  tn::telemetry_collector collector;
  test_identity identity;
  IdentityBundle bundle;

 private:
  std::vector<std::shared_ptr<RecordSender>> senders_;
};

}  // namespace plx::tolbin_client::testing
