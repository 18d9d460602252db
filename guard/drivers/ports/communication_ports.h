// The message ports of the suite's drivers as callers see them. ICommunicationPort is a Filter Manager
// communication port of a minifilter (results are HRESULTs); ILegacyCommunicationPort gives drivers that are
// not minifilters the same message-pump shape over an open device handle: a completion port on the handle
// and controls whose one buffer carries question and answer (results are Windows error codes).
//
// Thread safety: neither port locks; the message and completion operations may run on several threads at
// once, as the Windows functions allow. Connect and Disconnect belong to the port's owner.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/mi/interfaces.h"
#include "framework/wrappers/basic_handle.h"
#include "platform/base/types.h"

namespace plx::driver_bridge {

// A completion port shared by its holders, closed by the last; invalid when null.
using SharedHandle = wrappers::shared_handle<HANDLE, wrappers::detail::traits_basic_win_handle>;

class ICommunicationPort : public virtual mi::IExportable {
 public:
  virtual HRESULT Connect() = 0;
  virtual bool LoadDriver() = 0;
  // Empty on a port that is not connected.
  virtual SharedHandle CreateCompletionPort(DWORD concurrent_threads) = 0;
  virtual HRESULT SendMessage(void* buffer, DWORD size) = 0;
  // A buffer of kShortMessageSize bytes.
  virtual HRESULT SendMessage(void* buffer) = 0;
  virtual HRESULT GetMessage(void* message, DWORD size, LPOVERLAPPED overlapped) = 0;
  virtual HRESULT ReplyMessage(void* reply, DWORD size) = 0;
  // One wake-up (0 bytes, key kStopCompletionKey) per thread given to CreateCompletionPort.
  virtual HRESULT StopCompletionThreads() = 0;
  virtual bool IsConnected() = 0;

  static constexpr DWORD kShortMessageSize = 11888;
  static constexpr ULONG_PTR kStopCompletionKey = 1223;
};

class ILegacyCommunicationPort : public virtual mi::IExportable {
 public:
  // The fourth value is not used.
  virtual std::uint32_t Connect(HANDLE device, DWORD concurrent_threads, ULONG_PTR key, DWORD unused) = 0;
  virtual std::uint32_t Connect(HANDLE device, DWORD concurrent_threads) = 0;
  virtual std::uint32_t SendControl(DWORD code, void* buffer, DWORD size, LPOVERLAPPED overlapped) = 0;
  virtual std::uint32_t GetCompletion(DWORD* bytes, std::uint64_t* key, LPOVERLAPPED* overlapped,
                                      DWORD milliseconds) = 0;
  virtual std::uint32_t PostCompletion(DWORD bytes, ULONG_PTR key, LPOVERLAPPED overlapped) = 0;
  virtual std::uint32_t Disconnect() = 0;
  virtual bool IsConnected() = 0;
};

}  // namespace plx::driver_bridge
