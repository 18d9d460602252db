#include "guard/drivers/seam/windows_api.h"

#include "platform/files/file_notify.h"
#include "tasks/quorvix/ring.h"

namespace plx::driver_bridge::detail {

DWORD WindowsApi::GetLastError() { return ::GetLastError(); }

BOOL WindowsApi::GetOverlappedResult(HANDLE device, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
  return ::GetOverlappedResult(device, overlapped, transferred, wait);
}

BOOL WindowsApi::DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                                 LPDWORD returned, LPOVERLAPPED overlapped) {
  return ::DeviceIoControl(device, code, in, in_size, out, out_size, returned, overlapped);
}

HRESULT WindowsApi::FilterConnectCommunicationPort(LPCWSTR port_name, DWORD options, LPCVOID context,
                                                   WORD context_size, LPSECURITY_ATTRIBUTES security, HANDLE* port) {
  return ::FilterConnectCommunicationPort(port_name, options, context, context_size, security, port);
}

HRESULT WindowsApi::FilterLoad(LPCWSTR service_name) { return ::FilterLoad(service_name); }

HANDLE WindowsApi::CreateIoCompletionPort(HANDLE file, HANDLE existing, ULONG_PTR key, DWORD threads) {
  return ::CreateIoCompletionPort(file, existing, key, threads);
}

HRESULT WindowsApi::FilterSendMessage(HANDLE port, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                                      LPDWORD returned) {
  return ::FilterSendMessage(port, in, in_size, out, out_size, returned);
}

HRESULT WindowsApi::FilterGetMessage(HANDLE port, PFILTER_MESSAGE_HEADER buffer, DWORD size,
                                     LPOVERLAPPED overlapped) {
  return ::FilterGetMessage(port, buffer, size, overlapped);
}

HRESULT WindowsApi::FilterReplyMessage(HANDLE port, PFILTER_REPLY_HEADER reply, DWORD size) {
  return ::FilterReplyMessage(port, reply, size);
}

BOOL WindowsApi::PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, LPOVERLAPPED overlapped) {
  return ::PostQueuedCompletionStatus(port, bytes, key, overlapped);
}

BOOL WindowsApi::GetQueuedCompletionStatus(HANDLE port, LPDWORD bytes, ULONG_PTR* key, LPOVERLAPPED* overlapped,
                                           DWORD milliseconds) {
  return ::GetQueuedCompletionStatus(port, bytes, key, overlapped, milliseconds);
}

SharedFileHandle WindowsApi::CreateFile(LPCWSTR path, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                                        DWORD disposition, DWORD flags, HANDLE template_file) {
  return wrappers::make_shared_handle(
      wrappers::file_handle(::CreateFileW(path, access, share_mode, security, disposition, flags, template_file)));
}

SharedServiceHandle WindowsApi::OpenSCManager(LPCWSTR machine, LPCWSTR database, DWORD access) {
  return std::make_shared<SharedServiceHandle::element_type>(::OpenSCManagerW(machine, database, access));
}

SharedServiceHandle WindowsApi::OpenService(const SharedServiceHandle& manager, LPCWSTR name, DWORD access) {
  return std::make_shared<SharedServiceHandle::element_type>(::OpenServiceW(RawHandle(manager), name, access));
}

BOOL WindowsApi::QueryServiceStatus(const SharedServiceHandle& service, LPSERVICE_STATUS status) {
  return ::QueryServiceStatus(RawHandle(service), status);
}

BOOL WindowsApi::WriteFile(const SharedFileHandle& file, LPCVOID buffer, DWORD size, LPDWORD written,
                           LPOVERLAPPED overlapped) {
  return ::WriteFile(RawHandle(file), buffer, size, written, overlapped);
}

BOOL WindowsApi::ReadFile(const SharedFileHandle& file, LPVOID buffer, DWORD size, LPDWORD read,
                          LPOVERLAPPED overlapped) {
  return ::ReadFile(RawHandle(file), buffer, size, read, overlapped);
}

BOOL WindowsApi::CancelIoEx(const SharedFileHandle& file, LPOVERLAPPED overlapped) {
  return ::CancelIoEx(RawHandle(file), overlapped);
}

std::shared_ptr<IWindowsApi> GetWindowsApi() { return quorvix::GetInstance<IWindowsApi>(); }

}  // namespace plx::driver_bridge::detail
