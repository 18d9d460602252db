// The Filter Manager's user-mode library "fltlib.dll": loading a minifilter and the communication ports that
// minifilters open for user-mode clients. A simulated minifilter (minifilter_port) is registered by a test
// under its port name and its service; the port accepts connections only while that service runs in the
// machine's service database. Messages go both ways: a client's FilterSendMessage reaches the minifilter,
// which answers with prepared bytes; the minifilter's send() completes a client's FilterGetMessage (pending
// until then: through its OVERLAPPED, or the completion port the connection is associated with), and the
// client's FilterReplyMessage is recorded.
//
// Results are HRESULTs (HRESULT_FROM_WIN32 of the Windows error). Ports are per process, as devices.
//
// Thread safety: every function and member may be called from any thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/types.h"

struct FILTER_MESSAGE_HEADER {
  ULONG ReplyLength;
  ULONGLONG MessageId;
};
using PFILTER_MESSAGE_HEADER = FILTER_MESSAGE_HEADER*;

struct FILTER_REPLY_HEADER {
  LONG Status;
  ULONGLONG MessageId;
};
using PFILTER_REPLY_HEADER = FILTER_REPLY_HEADER*;

// The calling thread's token must hold SeLoadDriverPrivilege enabled (else 0x80070522). The service must be a
// file-system driver service of the machine (else 0x80070002): a stopped one is started (0), a running one
// answers 0x800700B7.
HRESULT WINAPI FilterLoad(LPCWSTR service_name);
// 0x80070002 when no minifilter has the port open (none registered, or its service not running).
HRESULT WINAPI FilterConnectCommunicationPort(LPCWSTR port_name, DWORD options, LPCVOID context, WORD context_size,
                                              LPSECURITY_ATTRIBUTES security, HANDLE* port);
HRESULT WINAPI FilterSendMessage(HANDLE port, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                                 LPDWORD returned);
// With `overlapped`: 0x800703E5 (ERROR_IO_PENDING) while no message is there; the completion writes the header
// and the message into `buffer`. Without: waits for the message.
HRESULT WINAPI FilterGetMessage(HANDLE port, PFILTER_MESSAGE_HEADER buffer, DWORD size, LPOVERLAPPED overlapped);
HRESULT WINAPI FilterReplyMessage(HANDLE port, PFILTER_REPLY_HEADER reply, DWORD size);

namespace plx::platform {

namespace detail {
class filter_connection;
}

class minifilter_port {
 public:
  // FilterSendMessage answers `output` (cut to the client's buffer).
  void answer(std::vector<BYTE> output);
  // Hands a message to a connected client; it completes a pending FilterGetMessage or waits for the next.
  void send(std::vector<BYTE> message);
  std::vector<std::vector<BYTE>> messages() const;  // what clients sent, in order
  std::vector<std::vector<BYTE>> replies() const;   // what clients replied (the reply header included)
  int connections() const;

  // Used by the library: a new client, its message and its reply.
  void connected(const std::shared_ptr<detail::filter_connection>& connection);
  std::vector<BYTE> message(const void* in, DWORD in_size);
  void reply(const void* reply, DWORD size);
  // The next message for a client that asks; false when none waits.
  bool next(std::vector<BYTE>& message, ULONGLONG& id);

 private:
  mutable std::mutex lock_;
  std::vector<BYTE> answer_;
  std::vector<std::vector<BYTE>> messages_;
  std::vector<std::vector<BYTE>> replies_;
  std::deque<std::vector<BYTE>> outgoing_;
  std::vector<std::weak_ptr<detail::filter_connection>> clients_;
  ULONGLONG next_id_ = 1;
  int connections_ = 0;
};

// Registers (or replaces) the minifilter port `port_name` of the service `service`; names ignore case.
void register_minifilter_port(const std::wstring& port_name, const std::wstring& service,
                              std::shared_ptr<minifilter_port> port);

}  // namespace plx::platform
