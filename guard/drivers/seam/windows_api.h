// The driver bridge's seam to Windows: every device, file, filter-port, completion-port and service-manager
// call of the bridge goes
// through IWindowsApi, so that the selector, the ports and the driver objects can run against a replacement
// that plays the driver's part. WindowsApi forwards each operation unchanged to the Windows function of the
// same name. The instance is a singleton of the object-instance framework; callers fetch it anew for each
// call (GetWindowsApi).
//
// Thread safety: stateless; any thread.
#pragma once

#include <memory>

#include "framework/wrappers/basic_handle.h"
#include "platform/objects/io_completion.h"
#include "platform/services/devices/filter_manager.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "tasks/quorvix/single.h"

namespace plx::driver_bridge::detail {

struct traits_service_handle {
  static SC_HANDLE invalid() noexcept { return nullptr; }
  static void close(SC_HANDLE handle) noexcept { CloseServiceHandle(handle); }
};

// A file or device handle shared by its holders, closed by the last; invalid when it holds
// INVALID_HANDLE_VALUE or is empty.
using SharedFileHandle = wrappers::shared_handle<HANDLE, wrappers::detail::traits_file_handle>;
// A service-manager or service handle, closed with CloseServiceHandle; invalid when null or empty.
using SharedServiceHandle = wrappers::shared_handle<SC_HANDLE, traits_service_handle>;

inline HANDLE RawHandle(const SharedFileHandle& handle) { return handle ? handle->get() : INVALID_HANDLE_VALUE; }
inline bool IsValid(const SharedFileHandle& handle) { return handle && handle->valid(); }
inline SC_HANDLE RawHandle(const SharedServiceHandle& handle) { return handle ? handle->get() : nullptr; }

class IWindowsApi {
 public:
  virtual ~IWindowsApi() = default;
  virtual DWORD GetLastError() = 0;
  virtual BOOL GetOverlappedResult(HANDLE device, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) = 0;
  virtual BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                               LPDWORD returned, LPOVERLAPPED overlapped) = 0;
  virtual HRESULT FilterConnectCommunicationPort(LPCWSTR port_name, DWORD options, LPCVOID context,
                                                 WORD context_size, LPSECURITY_ATTRIBUTES security,
                                                 HANDLE* port) = 0;
  virtual HRESULT FilterLoad(LPCWSTR service_name) = 0;
  virtual HANDLE CreateIoCompletionPort(HANDLE file, HANDLE existing, ULONG_PTR key, DWORD threads) = 0;
  virtual HRESULT FilterSendMessage(HANDLE port, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                                    LPDWORD returned) = 0;
  virtual HRESULT FilterGetMessage(HANDLE port, PFILTER_MESSAGE_HEADER buffer, DWORD size,
                                   LPOVERLAPPED overlapped) = 0;
  virtual HRESULT FilterReplyMessage(HANDLE port, PFILTER_REPLY_HEADER reply, DWORD size) = 0;
  virtual BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, LPOVERLAPPED overlapped) = 0;
  virtual BOOL GetQueuedCompletionStatus(HANDLE port, LPDWORD bytes, ULONG_PTR* key, LPOVERLAPPED* overlapped,
                                         DWORD milliseconds) = 0;
  virtual SharedFileHandle CreateFile(LPCWSTR path, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                                      DWORD disposition, DWORD flags, HANDLE template_file) = 0;
  virtual SharedServiceHandle OpenSCManager(LPCWSTR machine, LPCWSTR database, DWORD access) = 0;
  virtual SharedServiceHandle OpenService(const SharedServiceHandle& manager, LPCWSTR name, DWORD access) = 0;
  virtual BOOL QueryServiceStatus(const SharedServiceHandle& service, LPSERVICE_STATUS status) = 0;
  virtual BOOL WriteFile(const SharedFileHandle& file, LPCVOID buffer, DWORD size, LPDWORD written,
                         LPOVERLAPPED overlapped) = 0;
  virtual BOOL ReadFile(const SharedFileHandle& file, LPVOID buffer, DWORD size, LPDWORD read,
                        LPOVERLAPPED overlapped) = 0;
  virtual BOOL CancelIoEx(const SharedFileHandle& file, LPOVERLAPPED overlapped) = 0;
};

class WindowsApi final : public quorvix::Single<IWindowsApi, WindowsApi> {
 public:
  DWORD GetLastError() override;
  BOOL GetOverlappedResult(HANDLE device, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) override;
  BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                       LPDWORD returned, LPOVERLAPPED overlapped) override;
  HRESULT FilterConnectCommunicationPort(LPCWSTR port_name, DWORD options, LPCVOID context, WORD context_size,
                                         LPSECURITY_ATTRIBUTES security, HANDLE* port) override;
  HRESULT FilterLoad(LPCWSTR service_name) override;
  HANDLE CreateIoCompletionPort(HANDLE file, HANDLE existing, ULONG_PTR key, DWORD threads) override;
  HRESULT FilterSendMessage(HANDLE port, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                            LPDWORD returned) override;
  HRESULT FilterGetMessage(HANDLE port, PFILTER_MESSAGE_HEADER buffer, DWORD size, LPOVERLAPPED overlapped) override;
  HRESULT FilterReplyMessage(HANDLE port, PFILTER_REPLY_HEADER reply, DWORD size) override;
  BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, LPOVERLAPPED overlapped) override;
  BOOL GetQueuedCompletionStatus(HANDLE port, LPDWORD bytes, ULONG_PTR* key, LPOVERLAPPED* overlapped,
                                 DWORD milliseconds) override;
  SharedFileHandle CreateFile(LPCWSTR path, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE template_file) override;
  SharedServiceHandle OpenSCManager(LPCWSTR machine, LPCWSTR database, DWORD access) override;
  SharedServiceHandle OpenService(const SharedServiceHandle& manager, LPCWSTR name, DWORD access) override;
  BOOL QueryServiceStatus(const SharedServiceHandle& service, LPSERVICE_STATUS status) override;
  BOOL WriteFile(const SharedFileHandle& file, LPCVOID buffer, DWORD size, LPDWORD written,
                 LPOVERLAPPED overlapped) override;
  BOOL ReadFile(const SharedFileHandle& file, LPVOID buffer, DWORD size, LPDWORD read,
                LPOVERLAPPED overlapped) override;
  BOOL CancelIoEx(const SharedFileHandle& file, LPOVERLAPPED overlapped) override;
};

// The seam's instance from the object-instance framework; its errors ("Instance cannot be found", ...) pass.
std::shared_ptr<IWindowsApi> GetWindowsApi();

}  // namespace plx::driver_bridge::detail
