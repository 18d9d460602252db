// The record sender, the last stage of the telemetry client: finished records wait in one queue per record
// format, each backed by a DPAPI-protected file of the storage folder, and a send pass posts them one by one
// to the collector over HTTPS while the connectivity service says the machine is online. The reply decides
// whether a record is finished (sent or given up) or kept for a later pass; the sender reports its own
// failures as an error record, reports the machine's hardware once per identity, and can dump what it sent.
//
// Threading: any thread may call every operation. A pass runs on the thread that triggers it, one pass at a
// time (the send gate); the main lock guards the queues, the identity and the client address and is never
// held during network or file work; the settings pointers are copied under the task library's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/registrations/registrations.h"
#include "net/http/client/http_client.h"
#include "tasks/processor/workers/task_queue.h"
#include "tasks/threading/atomic_shared_ptr.h"
#include "telemetry/records/formats/record_data.h"
#include "telemetry/records/identity/identity_bundle.h"
#include "telemetry/records/sender/event_queue_limits.h"
#include "telemetry/records/sender/send_errors.h"
#include "telemetry/records/store/stored_items.h"

namespace plx::tolbin_client {

// Unexpected: a 1xx or 3xx answer, which did not come from the collector; the record is kept.
enum class SendResultKind : std::int32_t { Completed = 0, BadReply = 1, Exception = 2, ServerError = 3, Unexpected = 4 };

struct SendResult {
  SendResultKind kind = SendResultKind::Completed;
  std::int32_t status = 0;
  std::int32_t code = -1;
  std::string text;
};

class RecordSender : public std::enable_shared_from_this<RecordSender> {
 public:
  using RecordPtr = std::shared_ptr<RecordData>;
  using Queue = std::deque<RecordPtr>;

  static constexpr const wchar_t* k_unused_folder = L"825E3DD4-926B-4EB9-A66E-9F88AAD28A0F";
  static constexpr const wchar_t* k_storage_folder = L"8866F8A9-70C9-43A2-BFBE-EE00AA2DC417";
  static constexpr const wchar_t* k_hardware_facts_file = L"44ED97C8-2D40-4A50-913D-673F6858B9AF";
  static constexpr std::int32_t k_protocol_https = 2;

  // Made only as a shared object: the connectivity handler holds a weak reference to it.
  static std::shared_ptr<RecordSender> Create(const std::wstring& storage_path);
  ~RecordSender();
  RecordSender(const RecordSender&) = delete;
  RecordSender& operator=(const RecordSender&) = delete;

  // Runs a pass now on this thread, or makes the running one do another; the waiter's cookie is released
  // once a pass that started after this call has ended. An error of a pass's bookkeeping is raised here.
  void TriggerSend(std::shared_ptr<tasklib::keep_registered> waiter = nullptr);
  // Saves the record to the disk queue and appends it to its format's queue, then applies the stored-record
  // limit; an empty pointer is ignored.
  void Enqueue(RecordPtr record);
  // Keeps the bundle's v3 product and identity; the first call that finds a storage folder reports the
  // hardware facts when they differ from the last report's.
  void SetIdentity(const IdentityBundle& bundle);
  // 0 bytes clear the address, 4 are an IPv4 and 16 an IPv6 address; any other size raises
  // plx::exceptions::error and keeps the address.
  void SetClientIpAddress(const std::uint8_t* bytes, std::size_t size);
  // Loads the record files left in the storage folder.
  void LoadStoredItems();
  // The final step at close: the error report is made due and enqueued.
  void Finish();
  void SetClosed() { closed_.store(1); }

  void SetLimits(std::shared_ptr<const EventQueueLimits> limits) { limits_.store(std::move(limits)); }
  EventQueueLimits GetLimits() const;
  void SetProxySettings(std::shared_ptr<const net::ProxySettings> proxy) { proxy_.store(std::move(proxy)); }
  void SetHttpSettings(std::shared_ptr<const net::HttpSettings> settings) { http_.store(std::move(settings)); }
  std::shared_ptr<const net::ProxySettings> GetProxySettings() const { return proxy_.load(); }
  std::shared_ptr<const net::HttpSettings> GetHttpSettings() const { return http_.load(); }
  // Kept for the client's options; nothing else reads it.
  void SetAuxValue(std::int32_t value) { aux_value_.store(value); }
  std::int32_t GetAuxValue() const { return aux_value_.load(); }
  const std::shared_ptr<tasklib::task_queue_single_consumer>& SerialQueue() const { return serial_queue_; }
  const std::wstring& StorageFolder() const { return storage_folder_; }

  // The records waiting, per format, oldest first (copies of the pointers).
  std::map<std::uint32_t, std::vector<RecordPtr>> QueuedRecords();
  SendErrorCollector& Errors() { return errors_; }

  // One record's posting (record_posting.cpp), public for the posting's own tests.
  void ConfigureHttpClient(net::HttpClient& client, bool pin);
  bool SendRecord(const RecordPtr& record, net::HttpClient& client, std::shared_ptr<net::HttpMessageHandlerHint>& hint);

 private:
  explicit RecordSender(const std::wstring& storage_path);
  void RegisterConnectivityHandler();

  void SendQueuedRecordsImpl();
  bool IsOffline();
  void SendAllFormats();
  Queue TakeQueuedRecords(std::uint32_t format);
  void SendAllRecords(std::uint32_t format);
  void SendPinningTest(const RecordPtr& first);
  void SendErrorsIfDue(bool force);

  SendResult Send(const RecordPtr& record, net::HttpClient& client, std::int32_t protocol,
                  std::shared_ptr<net::HttpMessageHandlerHint>& hint);
  SendResult SendHttps(const RecordPtr& record, net::HttpClient& client,
                       std::shared_ptr<net::HttpMessageHandlerHint>& hint);
  SendResult EvaluateResponse(const RecordPtr& record, const Bytes& body, const net::HttpResponse& response,
                              const Bytes& reply);
  void DumpSentData(const RecordPtr& record, const Bytes& body, const net::HttpResponse& response,
                    const Bytes& reply);

  // The disk queue (stored_records.cpp).
  void SaveItem(const RecordPtr& record);
  void LoadStoredItem(const std::wstring& path);
  void LoadStoredEvents(const std::vector<StoredItem>& items, const std::wstring& path);
  void LoadStoredEnvelope(const Bytes& envelope, const std::wstring& path);
  void EnforceStoredRecordLimit();

  std::mutex lock_;
  std::atomic<int> closed_{0};
  std::atomic<std::int32_t> aux_value_{0};
  std::wstring storage_folder_;
  std::shared_ptr<tasklib::task_queue_single_consumer> serial_queue_;
  struct {
    std::mutex lock;
    bool running = false;
    bool requested = false;
  } gate_;
  Bytes client_address_;
  tasklib::atomic_shared_ptr<const EventQueueLimits> limits_;
  std::map<std::uint32_t, Queue> queues_;
  tasklib::atomic_shared_ptr<const net::ProxySettings> proxy_;
  tasklib::atomic_shared_ptr<const net::HttpSettings> http_;
  SendErrorCollector errors_;
  IdentityBundle identity_;
  bool dump_ = false;
  bool text_dump_ = true;
  std::atomic<int> hardware_facts_reported_{0};
  tasklib::registrations handlers_;
  std::mutex waiters_lock_;
  std::vector<std::shared_ptr<tasklib::keep_registered>> waiters_;
};

}  // namespace plx::tolbin_client
