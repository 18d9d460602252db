#include "telemetry/client/module/client/tolbin_client.h"

#include <exception>

#include "framework/exceptions/exceptions.h"
#include "telemetry/client/client_log.h"
#include "telemetry/client/module/client/client_options.h"
#include "telemetry/client/module/sender/standalone_sender.h"

namespace plx::tolbin_client {

TolbinClient::~TolbinClient() {
  if (!standalone_) return;
  try {
    // No wait on an open sender: its periodic task would never end.
    if (!standalone_->IsClosed()) standalone_->Close(true);
    standalone_->WaitForAllCurrentlyRunningTasks(threading::infinite);
  } catch (const std::exception& e) {
    ClientLog().error() << "plx::tolbin_client::TolbinClient::~TolbinClient: " << e.what();
  }
}

void TolbinClient::InitializeStandAlone(const std::wstring& storage_folder) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (standalone_) return;
  if (sender_) throw exceptions::error(-1, "Tolbin client was already initialized as event_routing sender");
  storage_folder_ = storage_folder;
  standalone_ = TolbinStandAloneSender::Create(storage_folder);
  sender_ = standalone_;
}

void TolbinClient::InitializeAsEventRoutingSender() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (standalone_) throw exceptions::error(-1, "Tolbin client was already initialized as standalone");
  if (sender_) return;
  sender_ = CreateEventRoutingSender();
}

std::shared_ptr<TolbinStandAloneSender> TolbinClient::StandAloneSender() {
  const std::lock_guard<std::mutex> guard(lock_);
  return standalone_;
}

std::shared_ptr<ITolbinEventSender> TolbinClient::InitializedSender() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (!sender_) throw exceptions::error(-1, "Tolbin client was not initialized.");
  return sender_;
}

void TolbinClient::SetOptions(const std::shared_ptr<ITolbinClientOptions>& options) {
  const auto standalone = StandAloneSender();
  if (standalone && options) standalone->SetOptions(*options);
}

std::shared_ptr<ITolbinClientOptions> TolbinClient::GetOptions() {
  const auto standalone = StandAloneSender();
  if (!standalone) return nullptr;
  auto options = std::make_shared<TolbinClientOptions>();
  const auto& records = standalone->GetRecordSender();
  options->SetProxySettings(records->GetProxySettings());
  if (const auto http = records->GetHttpSettings()) options->SetHttpSettings(std::make_shared<net::HttpSettings>(*http));
  options->SetAuxValue(records->GetAuxValue());
  const EventQueueLimits limits = standalone->Limits();
  options->SetMaxEventsPerRecord(static_cast<std::int32_t>(limits.MaxEventsPerRecord));
  options->SetMaxRecordSize(static_cast<std::int32_t>(limits.MaxRecordSize));
  return options;
}

void TolbinClient::SetClientIpAddress(const std::uint8_t* bytes, std::size_t size) {
  if (const auto standalone = StandAloneSender()) standalone->GetRecordSender()->SetClientIpAddress(bytes, size);
}

void TolbinClient::Flush() {
  std::map<std::int32_t, std::shared_ptr<ProductTolbinClient>> products;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    products = products_;
  }
  for (const auto& [code, product] : products) product->Flush();
  if (const auto standalone = StandAloneSender()) standalone->FlushAll(false);
}

void TolbinClient::CloseWithoutSending() {
  if (const auto standalone = StandAloneSender()) standalone->Close(false);
}

void TolbinClient::Close() {
  std::map<std::int32_t, std::shared_ptr<ProductTolbinClient>> products;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    products = products_;
  }
  for (const auto& [code, product] : products) product->MarkClosed();
  if (const auto standalone = StandAloneSender()) standalone->Close(true);
}

bool TolbinClient::WaitForAllCurrentlyRunningTasks(threading::duration limit) {
  const auto standalone = StandAloneSender();
  return !standalone || standalone->WaitForAllCurrentlyRunningTasks(limit);
}

void TolbinClient::CancelAllPendingOperations() {
  if (const auto standalone = StandAloneSender()) standalone->CancelAllPendingOperations();
}

std::shared_ptr<IProductTolbinClient> TolbinClient::GetProductClient(std::int32_t product) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (!sender_) throw exceptions::error(-1, "Tolbin client was not initialized.");
  auto& client = products_[product];
  if (!client) client = std::make_shared<ProductTolbinClient>(product, sender_);
  return client;
}

void TolbinClient::RegisterUser(std::int32_t user, const std::shared_ptr<ITolbinUserIdentity>& identity) {
  InitializedSender()->RegisterUser(user, identity);
}

void TolbinClient::CloseSession(std::int32_t user) { InitializedSender()->CloseSession(user); }

}  // namespace plx::tolbin_client
