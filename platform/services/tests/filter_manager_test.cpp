// "fltlib.dll" and I/O completion ports: loading a minifilter, its port, messages each way, completions.
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/objects/io_completion.h"
#include "platform/services/devices/filter_manager.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/token_privileges.h"

namespace {

using plx::platform::minifilter_port;

void set_load_driver_privilege(bool enabled) { plx::testing::set_process_privilege(SE_LOAD_DRIVER_NAME, enabled); }

class FilterManager : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    for (auto [name, type] : {std::pair{L"plxZud", SERVICE_FILE_SYSTEM_DRIVER}, std::pair{L"plxKernel", SERVICE_KERNEL_DRIVER}}) {
      SC_HANDLE s = CreateServiceW(manager, name, name, SERVICE_ALL_ACCESS, type, SERVICE_DEMAND_START,
                                   SERVICE_ERROR_NORMAL, L"system32\\drivers\\plxzud.sys", nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
      ASSERT_NE(s, nullptr) << GetLastError();
      CloseServiceHandle(s);
    }
    CloseServiceHandle(manager);
    port_ = std::make_shared<minifilter_port>();
    plx::platform::register_minifilter_port(L"\\ZudCommPort", L"plxZud", port_);
  }
  DWORD State(const wchar_t* name) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE s = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    QueryServiceStatus(s, &status);
    CloseServiceHandle(s);
    CloseServiceHandle(manager);
    return status.dwCurrentState;
  }
  std::shared_ptr<minifilter_port> port_;
};

TEST_F(FilterManager, LoadNeedsThePrivilegeAndAFileSystemDriver) {
  set_load_driver_privilege(false);
  EXPECT_EQ(FilterLoad(L"plxZud"), static_cast<HRESULT>(0x80070522));
  EXPECT_EQ(State(L"plxZud"), static_cast<DWORD>(SERVICE_STOPPED));
  set_load_driver_privilege(true);
  EXPECT_EQ(FilterLoad(L"plxMissing"), static_cast<HRESULT>(0x80070002));
  EXPECT_EQ(FilterLoad(L"plxKernel"), static_cast<HRESULT>(0x80070002)) << "not a minifilter";
  EXPECT_EQ(FilterLoad(L"plxZud"), S_OK);
  EXPECT_EQ(State(L"plxZud"), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(FilterLoad(L"PLXZUD"), static_cast<HRESULT>(0x800700B7));
}

TEST_F(FilterManager, PortOfARunningMinifilterCarriesMessagesBothWays) {
  HANDLE port = nullptr;
  EXPECT_EQ(FilterConnectCommunicationPort(L"\\ZudCommPort", 0, nullptr, 0, nullptr, &port),
            static_cast<HRESULT>(0x80070002))
      << "the minifilter is stopped";
  EXPECT_EQ(FilterConnectCommunicationPort(L"\\Other", 0, nullptr, 0, nullptr, &port), static_cast<HRESULT>(0x80070002));
  set_load_driver_privilege(true);
  ASSERT_EQ(FilterLoad(L"plxZud"), S_OK);
  ASSERT_EQ(FilterConnectCommunicationPort(L"\\zudcommport", 0, nullptr, 0, nullptr, &port), S_OK);
  EXPECT_EQ(port_->connections(), 1);

  // Client to minifilter.
  port_->answer({7, 8, 9});
  BYTE question[2] = {1, 2};
  BYTE answer[2] = {};
  DWORD returned = 0;
  EXPECT_EQ(FilterSendMessage(port, question, sizeof question, answer, sizeof answer, &returned), S_OK);
  EXPECT_EQ(returned, 2u);
  EXPECT_EQ(answer[1], 8);
  ASSERT_EQ(port_->messages().size(), 1u);
  EXPECT_EQ(port_->messages()[0], (std::vector<BYTE>{1, 2}));

  // Minifilter to client, pending until it sends, completed through the associated port.
  HANDLE completion = CreateIoCompletionPort(port, nullptr, 77, 2);
  ASSERT_NE(completion, nullptr);
  struct {
    FILTER_MESSAGE_HEADER header;
    BYTE body[4];
  } message{};
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(FilterGetMessage(port, &message.header, sizeof message, &ov), static_cast<HRESULT>(0x800703E5));
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  port_->send({0xA, 0xB, 0xC});
  DWORD bytes = 0;
  ULONG_PTR key = 0;
  LPOVERLAPPED done = nullptr;
  ASSERT_TRUE(GetQueuedCompletionStatus(completion, &bytes, &key, &done, 1000));
  EXPECT_EQ(key, 77u);
  EXPECT_EQ(done, &ov);
  EXPECT_EQ(bytes, sizeof(FILTER_MESSAGE_HEADER) + 3);
  EXPECT_EQ(message.body[2], 0xC);
  EXPECT_EQ(message.header.MessageId, 1u);
  FILTER_REPLY_HEADER reply{0, message.header.MessageId};
  EXPECT_EQ(FilterReplyMessage(port, &reply, sizeof reply), S_OK);
  EXPECT_EQ(port_->replies().size(), 1u);
  CloseHandle(ov.hEvent);
  CloseHandle(completion);
  CloseHandle(port);
}

TEST_F(FilterManager, CompletionPortPostsTimeOutsAndDevices) {
  HANDLE completion = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 4);
  ASSERT_NE(completion, nullptr);
  DWORD bytes = 0;
  ULONG_PTR key = 0;
  LPOVERLAPPED done = reinterpret_cast<LPOVERLAPPED>(1);
  EXPECT_FALSE(GetQueuedCompletionStatus(completion, &bytes, &key, &done, 10));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(done, nullptr);

  for (int i = 0; i < 4; ++i) EXPECT_TRUE(PostQueuedCompletionStatus(completion, 0, 1223, nullptr));
  std::vector<std::thread> takers;
  std::vector<ULONG_PTR> keys(4);
  for (int i = 0; i < 4; ++i) {
    takers.emplace_back([&, i] {
      DWORD b = 0;
      LPOVERLAPPED o = nullptr;
      GetQueuedCompletionStatus(completion, &b, &keys[i], &o, INFINITE);
    });
  }
  for (auto& t : takers) t.join();
  EXPECT_EQ(keys, std::vector<ULONG_PTR>(4, 1223));

  // A device handle's completions are queued with its key.
  auto device = std::make_shared<plx::platform::scripted_device>();
  device->hold(0x9BB9C004);
  plx::platform::register_device(L"PLXPort", device);
  HANDLE h = CreateFileW(L"\\\\.\\PLXPort", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_EQ(CreateIoCompletionPort(h, completion, 5, 1), completion);
  OVERLAPPED ov{};
  BYTE out[4];
  EXPECT_FALSE(DeviceIoControl(h, 0x9BB9C004, nullptr, 0, out, sizeof out, nullptr, &ov));
  const BYTE answer[3] = {1, 2, 3};
  device->held()[0]->complete(ERROR_SUCCESS, answer, sizeof answer);
  ASSERT_TRUE(GetQueuedCompletionStatus(completion, &bytes, &key, &done, 1000));
  EXPECT_EQ(key, 5u);
  EXPECT_EQ(bytes, 3u);
  EXPECT_EQ(done, &ov);
  EXPECT_EQ(CreateIoCompletionPort(completion, nullptr, 0, 1), nullptr) << "a port completes no I/O of its own";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(h);
  CloseHandle(completion);
}

}  // namespace
