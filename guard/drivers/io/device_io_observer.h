// DeviceIoObserver: one observer thread per control code on a communication object. Each thread
// (DeviceIoControlObserverThread) keeps one overlapped control of its code pending at the driver and hands
// every successful answer, cut to the bytes returned, to its output handler. A control that fails is retried
// after a pause on the thread's stop event, from 10 ms doubling to one second, back to none after a success,
// so that a driver failing every control is not flooded. Destroying the observer stops each thread (its
// pending control is cancelled, the handler is not called) and waits for it.
//
// Thread safety: Observe from any thread; handlers run on their observer thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "guard/drivers/io/device_io.h"
#include "framework/wrappers/basic_handle.h"
#include "tasks/runnable/thread.h"

namespace plx::driver_bridge::detail {

class DeviceIoControlObserverThread final : public tasklib::thread {
 public:
  DeviceIoControlObserverThread(DWORD code, IDeviceIoObserver::InputProvider input,
                                IDeviceIoObserver::OutputHandler output, std::int32_t output_size,
                                std::shared_ptr<IDeviceIoCommunication> communication);

  // Clears the running flag and sets the stop event: the pending control ends with 1235.
  bool cancel() override;

 private:
  void do_run() override;

  const DWORD code_;
  const std::int32_t output_size_;
  std::atomic<bool> running_{true};
  wrappers::win_handle stop_event_;
  std::shared_ptr<IDeviceIoCommunication> communication_;
  IDeviceIoObserver::InputProvider input_;
  IDeviceIoObserver::OutputHandler output_;
};

class DeviceIoObserver final : public IDeviceIoObserver {
 public:
  explicit DeviceIoObserver(std::shared_ptr<IDeviceIoCommunication> communication);
  ~DeviceIoObserver() override;
  DeviceIoObserver(const DeviceIoObserver&) = delete;
  DeviceIoObserver& operator=(const DeviceIoObserver&) = delete;

  const char* ImplementationTypeName() const noexcept override {
    return "plx::driver_bridge::detail::DeviceIoObserver";
  }
  void Observe(DWORD code, InputProvider input, OutputHandler output, std::int32_t output_size) override;
  void Observe(DWORD code, OutputHandler output, std::int32_t output_size) override;

 private:
  std::shared_ptr<IDeviceIoCommunication> communication_;
  std::mutex lock_;
  std::map<DWORD, std::shared_ptr<DeviceIoControlObserverThread>> threads_;
};

}  // namespace plx::driver_bridge::detail
