#include "telemetry/tolbin/sync_event_consumer.h"

#include <exception>
#include <string>

#include "tasks/cancel/cancellation.h"
#include "telemetry/tolbin/identities.h"
#include "telemetry/tolbin/translators.h"

namespace plx::event_manager::tolbin {

namespace {

const log::LogSite kSite("evnt_tolbin", "5B7E3A01", __LINE__);

template <class Pair>
const std::shared_ptr<IEventTranslator>& TranslatorOf(const Pair& entry) {
  return entry.second;
}
const std::shared_ptr<IEventTranslator>& TranslatorOf(const std::shared_ptr<IEventTranslator>& entry) {
  return entry;
}

}  // namespace

SyncEventConsumerImpl::SyncEventConsumerImpl(std::shared_ptr<tolbin_client::ITolbinClient> client,
                                             std::shared_ptr<module_logger::logger> logger)
    : generic_{std::make_shared<OstrelEventTranslator>()}, client_(std::move(client)), logger_(std::move(logger)) {}

void SyncEventConsumerImpl::SetValue(std::int32_t value) {
  const std::lock_guard<std::mutex> guard(value_lock_);
  value_ = value;
}

std::int32_t SyncEventConsumerImpl::GetValue() const {
  const std::lock_guard<std::mutex> guard(value_lock_);
  return value_;
}

void SyncEventConsumerImpl::AddTranslator(std::shared_ptr<IEventTranslator> translator) {
  const std::lock_guard<std::mutex> guard(translator_lock_);
  generic_.push_back(std::move(translator));
}

void SyncEventConsumerImpl::AddTranslator(std::int32_t first, std::shared_ptr<IEventTranslator> translator) {
  const std::lock_guard<std::mutex> guard(translator_lock_);
  // A multimap inserts after the entries of an equal key: registration order is asking order.
  by_first_.emplace(first, std::move(translator));
}

void SyncEventConsumerImpl::AddTranslator(std::int32_t first, std::int32_t second,
                                          std::shared_ptr<IEventTranslator> translator) {
  const std::lock_guard<std::mutex> guard(translator_lock_);
  by_pair_.emplace(std::make_pair(first, second), std::move(translator));
}

void SyncEventConsumerImpl::OnNewProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) {
  const auto adapted = std::make_shared<TolbinProductIdentityImpl>(identity);
  client_->GetProductClient(adapted->GetProductCode())->SetIdentity(adapted);
}

void SyncEventConsumerImpl::OnNewUserIdentity(std::int32_t session,
                                              const std::shared_ptr<const IUserIdentity>& identity) {
  client_->RegisterUser(session, std::make_shared<TolbinUserIdentityImpl>(identity));
}

void SyncEventConsumerImpl::OnCloseSession(std::int32_t session) { client_->CloseSession(session); }

void SyncEventConsumerImpl::OnNewEvent(const std::shared_ptr<const IEvent>& event) {
  const TranslationResult found = Translate(event);
  if (!found.Counts()) {
    const EventType type = event->GetType();
    logger_->debug() << "Event " << type.first << "." << type.second << "." << type.third
                     << " dropped. It was not translated.";
    return;
  }
  if (event->GetDataType() == -1) found.event->SetRecordFormat(3);
  client_->GetProductClient(found.product_code)->SendEvent(event->GetSessionId(), found.event);
}

void SyncEventConsumerImpl::OnFlush() { client_->Flush(); }

void SyncEventConsumerImpl::OnClose() { client_->Close(); }

template <class Range>
TranslationResult SyncEventConsumerImpl::Ask(const Range& translators, const std::shared_ptr<const IEvent>& event) {
  for (auto at = translators.first; at != translators.second; ++at) {
    try {
      TranslationResult result = TranslatorOf(*at)->Translate(event);
      if (result.Counts()) return result;
    } catch (const tasklib::canceled_exception&) {
      throw;
    } catch (const std::exception& failure) {
      logger_->error() << failure;
    }
  }
  return {};
}

TranslationResult SyncEventConsumerImpl::Translate(const std::shared_ptr<const IEvent>& event) {
  const EventType type = event->GetType();
  {
    const std::lock_guard<std::mutex> guard(translator_lock_);
    if (TranslationResult r = Ask(by_pair_.equal_range({type.first, type.second}), event); r.Counts()) return r;
  }
  {
    const std::lock_guard<std::mutex> guard(translator_lock_);
    if (TranslationResult r = Ask(by_first_.equal_range(type.first), event); r.Counts()) return r;
  }
  const std::lock_guard<std::mutex> guard(translator_lock_);
  return Ask(std::make_pair(generic_.begin(), generic_.end()), event);
}

}  // namespace plx::event_manager::tolbin
