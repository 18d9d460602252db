#include "guard/drivers/io/device_io_observer.h"

#include <algorithm>
#include <stdexcept>

#include "guard/drivers/io/observed_answer.h"
#include "platform/objects/objects.h"

namespace plx::driver_bridge::detail {

namespace {

constexpr DWORD kFirstPauseMs = 10;
constexpr DWORD kLongestPauseMs = 1000;

}  // namespace

DeviceIoControlObserverThread::DeviceIoControlObserverThread(DWORD code, IDeviceIoObserver::InputProvider input,
                                                             IDeviceIoObserver::OutputHandler output,
                                                             std::int32_t output_size,
                                                             std::shared_ptr<IDeviceIoCommunication> communication)
    : thread(""), code_(code), output_size_(output_size), stop_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      communication_(std::move(communication)), input_(std::move(input)), output_(std::move(output)) {}

bool DeviceIoControlObserverThread::cancel() {
  running_ = false;
  if (stop_event_) SetEvent(stop_event_.get());
  return thread::cancel();
}

void DeviceIoControlObserverThread::do_run() {
  if (output_size_ < 0) throw std::length_error("negative output size of an observed control");
  DWORD pause = 0;
  while (running_) {
    const std::vector<std::uint8_t> input = input_ ? input_() : std::vector<std::uint8_t>{};
    std::vector<std::uint8_t> output(static_cast<std::size_t>(output_size_));
    DWORD returned = 0;
    const std::uint32_t result =
        communication_->SendOverlapped(code_, input.empty() ? nullptr : input.data(),
                                       static_cast<DWORD>(input.size()), output.empty() ? nullptr : output.data(),
                                       static_cast<DWORD>(output.size()), &returned, {stop_event_.get()});
    if (result == ERROR_SUCCESS) {
      pause = 0;
      CutToReturned(output, returned);
      output_(output);
      continue;
    }
    if (!running_) break;
    pause = pause == 0 ? kFirstPauseMs : std::min(pause * 2, kLongestPauseMs);
    WaitForSingleObject(stop_event_.get(), pause);
  }
}

DeviceIoObserver::DeviceIoObserver(std::shared_ptr<IDeviceIoCommunication> communication)
    : communication_(std::move(communication)) {}

DeviceIoObserver::~DeviceIoObserver() {
  std::map<DWORD, std::shared_ptr<DeviceIoControlObserverThread>> threads;
  {
    std::lock_guard<std::mutex> guard(lock_);
    threads.swap(threads_);
  }
  for (auto& [code, observer] : threads) observer->stop(threading::infinite);
}

void DeviceIoObserver::Observe(DWORD code, InputProvider input, OutputHandler output, std::int32_t output_size) {
  std::lock_guard<std::mutex> guard(lock_);
  if (threads_.count(code)) return;
  auto observer = std::make_shared<DeviceIoControlObserverThread>(code, std::move(input), std::move(output),
                                                                  output_size, communication_);
  threads_.emplace(code, observer);
  observer->start();
}

void DeviceIoObserver::Observe(DWORD code, OutputHandler output, std::int32_t output_size) {
  Observe(code, InputProvider{}, std::move(output), output_size);
}

}  // namespace plx::driver_bridge::detail
