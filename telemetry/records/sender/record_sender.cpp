#include "telemetry/records/sender/record_sender.h"

#include <exception>

#include "base/files/operations/file_operations.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_adapters.h"
#include "framework/serialization/json/json_data.h"
#include "net/http/messages/http_streams.h"
#include "routing/client/client.h"
#include "telemetry/client/client_log.h"
#include "telemetry/client/client_settings.h"
#include "telemetry/client/sampling_key.h"
#include "telemetry/records/formats/fraction.h"
#include "telemetry/records/formats/record_registry.h"
#include "telemetry/records/formats/tolbin_record_data.h"
#include "telemetry/records/hardware/hardware_facts.h"
#include "telemetry/records/store/record_files.h"

namespace plx::tolbin_client {

namespace {

constexpr char k_connectivity_request[] = "app.nixo.global.get_connectivity";
constexpr char k_connectivity_event[] = "app.nixo.global.connectivity_changed";
constexpr std::uint32_t k_online_level = 500;
constexpr int k_failures_per_batch = 3;

// A level of the connectivity service; missing and non-numeric members count as 0.
std::uint32_t Level(const Json::Value& levels, const char* name) {
  const Json::Value& v = levels[name];
  if (v.isUInt64()) return static_cast<std::uint32_t>(v.asUInt64());
  if (v.isInt64()) return static_cast<std::uint32_t>(v.asInt64());
  return 0;
}

int CodeOf(const std::exception& e) {
  const auto* framework = dynamic_cast<const exceptions::detail::base*>(&e);
  return framework ? framework->code() : -1;
}

}  // namespace

std::shared_ptr<RecordSender> RecordSender::Create(const std::wstring& storage_path) {
  std::shared_ptr<RecordSender> sender(new RecordSender(storage_path));
  sender->RegisterConnectivityHandler();
  return sender;
}

RecordSender::RecordSender(const std::wstring& storage_path)
    : serial_queue_(tasklib::make_task_queue_single_consumer()),
      limits_(std::make_shared<const EventQueueLimits>()) {
  ClientLog().debug() << "plx::tolbin_client::RecordSender::RecordSender";
  if (storage_path.empty()) {
    ClientLog().info() << "Storage path was not set so neither stored events are read.";
    return;
  }
  CreateFolder(storage_path, L"");
  CreateFolder(storage_path, k_unused_folder);
  CreateFolder(storage_path, k_storage_folder);
  storage_folder_ = storage_path + L"\\" + k_storage_folder;
}

RecordSender::~RecordSender() { handlers_.clear(); }

void RecordSender::RegisterConnectivityHandler() {
  serialization::EnsureJsonDataTypeRegistered();
  const std::weak_ptr<RecordSender> weak = weak_from_this();
  handlers_.add(event_routing::RegisterEventHandler(
      k_connectivity_event,
      [weak](const std::string&, const event_routing::const_data_ptr& data,
             const event_routing::routing_parameters& parameters) {
        Json::Value content;
        const Json::Value* json = serialization::ToJsonValue(data, content, parameters);
        if (!json || !json->isObject() || !(*json)["connectivity"].isObject()) return;
        const Json::Value& levels = (*json)["connectivity"];
        if (Level(levels, "ipv4") < k_online_level && Level(levels, "ipv6") < k_online_level) return;
        const auto sender = weak.lock();
        if (!sender) return;
        ClientLog().debug() << "Internet connectivity event.";
        sender->TriggerSend();
      },
      "tolbin record sender"));
}

void RecordSender::TriggerSend(std::shared_ptr<tasklib::keep_registered> waiter) {
  if (waiter) {
    const std::lock_guard<std::mutex> guard(waiters_lock_);
    waiters_.push_back(std::move(waiter));
  }
  std::unique_lock<std::mutex> gate(gate_.lock);
  gate_.requested = true;
  // The running thread sees the request and makes another pass.
  if (gate_.running) return;
  gate_.running = true;
  std::exception_ptr failure;
  while (gate_.requested) {
    gate_.requested = false;
    gate.unlock();
    std::vector<std::shared_ptr<tasklib::keep_registered>> taken;
    {
      const std::lock_guard<std::mutex> guard(waiters_lock_);
      taken.swap(waiters_);
    }
    try {
      SendQueuedRecordsImpl();
    } catch (...) {
      failure = std::current_exception();
    }
    // Releasing the cookies tells their waiters that this pass has ended.
    taken.clear();
    gate.lock();
  }
  gate_.running = false;
  gate.unlock();
  if (failure) std::rethrow_exception(failure);
}

void RecordSender::SendQueuedRecordsImpl() {
  try {
    SendErrorsIfDue(false);
    if (IsOffline()) {
      ClientLog().debug() << "plx::tolbin_client::RecordSender::SendQueuedRecordsImpl: NOT on Internet. Nothing sent.";
      return;
    }
    static const settings::PropertyPath dump_setting(L"pxcfg://tolbin_client/Common/DumpSentData");
    dump_ = ReadBoolSetting(dump_setting).value_or(false);
    SendAllFormats();
  } catch (const std::exception&) {
    ClientLog().error() << "plx::tolbin_client::RecordSender::SendQueuedRecordsImpl failed.";
  }
}

bool RecordSender::IsOffline() {
  try {
    Json::Value answer;
    Json::Value error;
    if (!event_routing::SendJsonRequest(k_connectivity_request, Json::Value(), answer, error, {})) return false;
    if (!answer.isObject()) return false;
    return Level(answer, "ipv4") < k_online_level && Level(answer, "ipv6") < k_online_level;
  } catch (const std::exception&) {
    // Without the service the pass goes on.
    return false;
  }
}

void RecordSender::SendAllFormats() {
  std::vector<std::uint32_t> formats;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    for (const auto& [format, queue] : queues_) formats.push_back(format);
  }
  for (const std::uint32_t format : formats) {
    try {
      SendAllRecords(format);
    } catch (...) {
      // A cancelled task ends each format at its first request the same way.
      ClientLog().error() << "plx::tolbin_client::RecordSender::SendAllRecords";
    }
  }
}

RecordSender::Queue RecordSender::TakeQueuedRecords(std::uint32_t format) {
  Queue batch;
  const std::lock_guard<std::mutex> guard(lock_);
  const auto found = queues_.find(format);
  if (found != queues_.end()) batch.swap(found->second);
  return batch;
}

void RecordSender::SendPinningTest(const RecordPtr& first) {
  try {
    net::HttpClient client;
    ConfigureHttpClient(client, true);
    auto output = std::make_shared<net::MemoryOutputStream>();
    auto request = net::HttpRequest::CreateGet(first->GetEndpoint(true), net::HttpHeaders::Create(),
                                               net::HttpHeaders::Create(), output, nullptr);
    client.PerformAsync(request).get();
  } catch (const std::exception& e) {
    errors_.AddExceptionError(CodeOf(e), e.what());
  }
}

void RecordSender::SendAllRecords(std::uint32_t format) {
  Queue batch = TakeQueuedRecords(format);
  if (batch.empty()) return;
  ClientLog().debug() << "plx::tolbin_client::RecordSender::SendAllRecords(" << format << ", " << k_protocol_https
                      << ") - " << batch.size() << " record(s)";
  const settings::PropertyPath fraction_path(L"pxdef://config/Analytics.Tolbin/CertPinningFraction." +
                                             std::to_wstring(format));
  const std::wstring fraction_text = ReadTextSetting(fraction_path).value_or(L"");
  const Fraction fraction = fraction_text.empty() ? Fraction{0, 0} : ParseFraction(fraction_text);
  const bool sampled = IsSelectedByFraction(fraction, GetSamplingKey());
  static const settings::PropertyPath test_only_path(L"pxdef://config/Analytics.Tolbin/CertPinningTestOnly");
  const bool test_only = ReadBoolSetting(test_only_path).value_or(true);
  Queue failed;
  // However the batch ends, what was not finished goes back: the untried records before the failed ones.
  struct put_back {
    RecordSender& sender;
    std::uint32_t format;
    Queue& batch;
    Queue& failed;
    ~put_back() {
      const std::lock_guard<std::mutex> guard(sender.lock_);
      Queue& queue = sender.queues_[format];
      queue.insert(queue.end(), batch.begin(), batch.end());
      queue.insert(queue.end(), failed.begin(), failed.end());
    }
  } restore{*this, format, batch, failed};
  if (sampled && test_only) SendPinningTest(batch.front());

  net::HttpClient main;
  ConfigureHttpClient(main, sampled && !test_only);
  int failures = 0;
  std::shared_ptr<net::HttpMessageHandlerHint> hint;
  while (!batch.empty()) {
    const RecordPtr record = batch.front();
    batch.pop_front();
    bool finished = false;
    if (record->GetFlags() & ErrorRecord) {
      // The error report never depends on the pinning it may be reporting on.
      hint.reset();
      net::HttpClient own;
      ConfigureHttpClient(own, false);
      finished = SendRecord(record, own, hint);
    } else {
      finished = SendRecord(record, main, hint);
    }
    if (finished) {
      if (!record->GetStorageFileName().empty()) files::delete_file(record->GetStorageFileName(), 1);
      continue;
    }
    failed.push_back(record);
    if (closed_.load() != 0 || ++failures >= k_failures_per_batch) break;
  }
}

void RecordSender::Enqueue(RecordPtr record) {
  if (!record) return;
  SaveItem(record);
  {
    const std::lock_guard<std::mutex> guard(lock_);
    queues_[static_cast<std::uint32_t>(record->GetDataFormat())].push_back(std::move(record));
  }
  EnforceStoredRecordLimit();
}

void RecordSender::SetIdentity(const IdentityBundle& bundle) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    identity_.v3_product = bundle.v3_product;
    identity_.v3_identity = bundle.v3_identity;
  }
  if (storage_folder_.empty()) return;
  if (hardware_facts_reported_.exchange(1) != 0) return;
  const auto event = MakeHardwareFactsEvent();
  if (ReadWholeFile(storage_folder_, k_hardware_facts_file) == event->GetBlob()) return;
  WriteWholeFile(storage_folder_, k_hardware_facts_file, event->GetBlob());
  Enqueue(RecordData_Impl::creator_map::instance().CreateFromEvents(TolbinRecordData::format_id, {event}, bundle, 0));
}

void RecordSender::SetClientIpAddress(const std::uint8_t* bytes, std::size_t size) {
  if (size != 0 && size != 4 && size != 16) {
    throw exceptions::error(-1,
                            "plx::tolbin_client::RecordSender::SetClientIpAddress: Invalid client IP/IP6 address size.");
  }
  const std::lock_guard<std::mutex> guard(lock_);
  client_address_.assign(bytes, bytes + size);
}

void RecordSender::Finish() {
  ClientLog().debug() << "plx::tolbin_client::RecordSender::Finish";
  SendErrorsIfDue(true);
}

void RecordSender::SendErrorsIfDue(bool force) {
  const EventQueueLimits limits = GetLimits();
  IdentityBundle bundle;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    bundle = identity_;
  }
  if (!errors_.IsReportDue(bundle, limits, force)) return;
  Enqueue(errors_.MakeReport(bundle));
}

EventQueueLimits RecordSender::GetLimits() const {
  const auto limits = limits_.load();
  return limits ? *limits : EventQueueLimits{};
}

std::map<std::uint32_t, std::vector<RecordSender::RecordPtr>> RecordSender::QueuedRecords() {
  std::map<std::uint32_t, std::vector<RecordPtr>> copy;
  const std::lock_guard<std::mutex> guard(lock_);
  for (const auto& [format, queue] : queues_) copy[format].assign(queue.begin(), queue.end());
  return copy;
}

}  // namespace plx::tolbin_client
