// The synchronous part of the telemetry consumer: its translator tables and the work of each consumer call,
// run by EventConsumer's queue (event_consumer.h). Identities are adapted (identities.h), events translated
// through the pair table, then the first-number table, then the generic list (the Ostrel translator first)
// and handed to the telemetry client.
//
// Threading: registration and the stored value from any thread (under the translator and value locks); the
// other operations from the consumer's queue, one at a time. A translator runs with the translator lock held.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/log/component/component_logger.h"
#include "telemetry/tolbin/interfaces.h"

namespace plx::event_manager::tolbin {

class SyncEventConsumerImpl {
 public:
  SyncEventConsumerImpl(std::shared_ptr<tolbin_client::ITolbinClient> client,
                        std::shared_ptr<module_logger::logger> logger);
  SyncEventConsumerImpl(const SyncEventConsumerImpl&) = delete;
  SyncEventConsumerImpl& operator=(const SyncEventConsumerImpl&) = delete;

  void SetValue(std::int32_t value);
  std::int32_t GetValue() const;
  void AddTranslator(std::shared_ptr<IEventTranslator> translator);
  void AddTranslator(std::int32_t first, std::shared_ptr<IEventTranslator> translator);
  void AddTranslator(std::int32_t first, std::int32_t second, std::shared_ptr<IEventTranslator> translator);

  void OnNewProductIdentity(const std::shared_ptr<const IProductIdentity>& identity);
  void OnNewUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity);
  void OnCloseSession(std::int32_t session);
  // Sends the event's first counting translation; an untranslated event is logged at debug level.
  void OnNewEvent(const std::shared_ptr<const IEvent>& event);
  void OnFlush();
  void OnClose();

 private:
  // The first counting result of `range`'s translators; a throwing one is logged and skipped.
  template <class Range>
  TranslationResult Ask(const Range& translators, const std::shared_ptr<const IEvent>& event);
  TranslationResult Translate(const std::shared_ptr<const IEvent>& event);

  mutable std::mutex value_lock_;
  std::int32_t value_ = 0;
  std::mutex translator_lock_;
  std::multimap<std::pair<std::int32_t, std::int32_t>, std::shared_ptr<IEventTranslator>> by_pair_;
  std::multimap<std::int32_t, std::shared_ptr<IEventTranslator>> by_first_;
  std::vector<std::shared_ptr<IEventTranslator>> generic_;
  const std::shared_ptr<tolbin_client::ITolbinClient> client_;
  const std::shared_ptr<module_logger::logger> logger_;
};

}  // namespace plx::event_manager::tolbin
