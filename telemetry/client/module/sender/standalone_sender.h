// The standalone sender: the event sender of a client that sends its records itself. It filters each event
// by its record format's lists, collects the kept ones per product, user and format, packs full queues into
// records and drives the record sender: stored records loaded at start, a first send 30 seconds later, the
// periodic send (filters refreshed, every queue moved, a send), a send when a queue fills, on flush, and at
// close the final move followed by the record sender's Finish and one more send pass. Events forwarded by
// other processes over the event bus arrive through its handlers. One per process: the record-format
// registry refuses a second.
//
// Threading: any thread. The registration lock guards the two maps only and is never held while an entry is
// called; the filter table and every queue lock for themselves; tasks run on the task library's threads and
// are all registered in the shared task container.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "framework/registrations/registrations.h"
#include "tasks/processor/tasks/task.h"
#include "telemetry/client/module/client/client_interfaces.h"
#include "telemetry/client/module/filters/filter_table.h"
#include "telemetry/client/module/sender/product_event_queue.h"
#include "telemetry/client/module/sender/sending_schedule.h"

namespace plx::tolbin_client {

class TolbinStandAloneSender final : public ITolbinEventSender,
                                     public std::enable_shared_from_this<TolbinStandAloneSender> {
 public:
  // An empty folder makes a record sender without stored records. The record formats are registered when
  // the process has none yet.
  static std::shared_ptr<TolbinStandAloneSender> Create(const std::wstring& storage_folder);
  ~TolbinStandAloneSender();
  TolbinStandAloneSender(const TolbinStandAloneSender&) = delete;
  TolbinStandAloneSender& operator=(const TolbinStandAloneSender&) = delete;

  std::int32_t RegisterProduct(const std::shared_ptr<ITolbinProductIdentity>& identity) override;
  void RegisterUser(std::int32_t user, const std::shared_ptr<ITolbinUserIdentity>& identity) override;
  void CloseSession(std::int32_t user) override;
  void SendEvent(std::int32_t product, std::int32_t user, const ITolbinEvent& event) override;
  void Flush(std::int32_t product) override;

  void SetOptions(const ITolbinClientOptions& options);
  // `final` moves every queue's events into records first.
  void Close(bool final);
  bool IsClosed() const { return closed_.load() != 0; }
  // plx::exceptions::error "Tolbin client is not closed." before Close.
  bool WaitForAllCurrentlyRunningTasks(threading::duration limit);
  void CancelAllPendingOperations();
  // Every identified queue moved, then a send; with `wait`, returns once that send has ended.
  void FlushAll(bool wait);

  EventQueueLimits Limits() const { return shared_->Limits(); }
  const std::shared_ptr<RecordSender>& GetRecordSender() const { return shared_->record_sender; }
  const std::shared_ptr<RecordSendingSchedulingParams>& SchedulingParams() const { return schedule_; }
  // The periodic runs that have ended (for tests).
  std::uint64_t PeriodicRunsEnded() const { return periodic_runs_.load(); }
  // The product's registration, empty when there is none (for tests).
  std::shared_ptr<TolbinProductEventQueue> Registration(std::int32_t product);

 private:
  explicit TolbinStandAloneSender(const std::wstring& storage_folder);
  void InitializeRecordSending();
  // The body of the start-up task: stored records loaded, the delayed and the periodic sends scheduled.
  void StartSending();
  void InitializeEventRouting();
  bool PeriodicRun();
  void FinishSending();
  std::shared_ptr<TolbinProductEventQueue> RegisterProduct(std::int32_t code, const IdentityBundle& bundle);
  void ApplyUsers(TolbinProductEventQueue& entry);
  std::map<std::int32_t, std::shared_ptr<TolbinProductEventQueue>> Registrations();
  void ThrowIfClosed() const;

  std::atomic<int> closed_{0};
  std::atomic<std::uint64_t> periodic_runs_{0};
  std::mutex registration_lock_;
  std::map<std::int32_t, std::shared_ptr<TolbinProductEventQueue>> products_;
  std::map<std::int32_t, std::shared_ptr<ITolbinUserIdentity>> users_;
  FilterTable filters_;
  tasklib::registrations handlers_;
  std::mutex delayed_lock_;
  std::shared_ptr<tasklib::basic_task> delayed_send_;
  std::shared_ptr<RecordSendingSchedulingParams> schedule_;
  std::shared_ptr<EventSenderSharedData> shared_;
};

}  // namespace plx::tolbin_client
