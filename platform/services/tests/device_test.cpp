#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/services/detail/device_open.h"
#include "platform/files/detail/stream_object.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::register_device;
using plx::platform::scripted_device;
using plx::platform::unregister_device;
using plx::platform::detail::open_device;

constexpr DWORD k_get_version = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD k_get_list = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x801, METHOD_BUFFERED, FILE_READ_ACCESS);
constexpr DWORD k_broken = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x802, METHOD_BUFFERED, FILE_ANY_ACCESS);

class Devices : public plx::testing::machine_test {
 protected:
  HANDLE open(const std::wstring& name, DWORD& error) {
    auto obj = open_device(name, 0xC0000000, 0, error);
    return obj ? plx::platform::detail::insert_handle(obj) : nullptr;
  }
};

TEST_F(Devices, CtlCodeLayout) {
  EXPECT_EQ(k_get_version, 0x00222000u);
  EXPECT_EQ(k_get_list, 0x00226004u);
  EXPECT_EQ(DEVICE_TYPE_FROM_CTL_CODE(k_get_list), static_cast<DWORD>(FILE_DEVICE_UNKNOWN));
}

TEST_F(Devices, PresentAbsentAndRefused) {
  DWORD error = 0;
  EXPECT_EQ(open(L"Dorad", error), nullptr);
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);

  auto device = std::make_shared<scripted_device>();
  register_device(L"Dorad", device);
  HANDLE h = open(L"DORAD", error);
  ASSERT_NE(h, nullptr) << error;
  EXPECT_EQ(device->opens(), 1);

  device->refuse_open(ERROR_ACCESS_DENIED);
  EXPECT_EQ(open(L"dorad", error), nullptr);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);

  // An open handle keeps its device after the name goes away.
  EXPECT_TRUE(unregister_device(L"Dorad"));
  EXPECT_FALSE(unregister_device(L"Dorad"));
  EXPECT_EQ(open(L"Dorad", error), nullptr);
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  DWORD returned = 7;
  EXPECT_FALSE(DeviceIoControl(h, k_get_version, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(device->calls().size(), 1u);
  CloseHandle(h);
}

TEST_F(Devices, ScriptedAnswers) {
  auto device = std::make_shared<scripted_device>();
  device->answer(k_get_version, {1, 2, 3, 4});
  device->answer(k_get_list, {9, 8, 7, 6, 5, 4}, ERROR_MORE_DATA);
  device->answer(k_broken, {1}, ERROR_GEN_FAILURE);
  register_device(L"Dorad", device);
  DWORD error = 0;
  HANDLE h = open(L"Dorad", error);
  ASSERT_NE(h, nullptr);

  struct row {
    DWORD code;
    DWORD out_size;
    BOOL ok;
    DWORD error;
    std::vector<BYTE> output;
  };
  const row rows[] = {
      {k_get_version, 8, TRUE, ERROR_SUCCESS, {1, 2, 3, 4}},
      {k_get_version, 4, TRUE, ERROR_SUCCESS, {1, 2, 3, 4}},
      {k_get_version, 3, FALSE, ERROR_INSUFFICIENT_BUFFER, {}},
      {k_get_list, 4, FALSE, ERROR_MORE_DATA, {9, 8, 7, 6}},
      {k_broken, 4, FALSE, ERROR_GEN_FAILURE, {}},
      {0x9999, 4, FALSE, ERROR_INVALID_FUNCTION, {}},
  };
  BYTE input[2] = {0xAB, 0xCD};
  for (const auto& r : rows) {
    std::vector<BYTE> out(8, 0xEE);
    DWORD returned = 77;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(DeviceIoControl(h, r.code, input, sizeof input, out.data(), r.out_size, &returned, nullptr), r.ok)
        << std::hex << r.code;
    if (!r.ok) {
      EXPECT_EQ(GetLastError(), r.error) << std::hex << r.code;
    }
    ASSERT_EQ(returned, r.output.size()) << std::hex << r.code;
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + returned), r.output);
  }
  const auto calls = device->calls();
  ASSERT_EQ(calls.size(), std::size(rows));
  EXPECT_EQ(calls[0].code, k_get_version);
  EXPECT_EQ(calls[0].input, (std::vector<BYTE>{0xAB, 0xCD}));
  EXPECT_EQ(calls[2].output_size, 3u);
  CloseHandle(h);
}

TEST_F(Devices, BadHandlesAndPointers) {
  DWORD returned = 0;
  BYTE out[4];
  EXPECT_FALSE(DeviceIoControl(reinterpret_cast<HANDLE>(0x1230), k_get_version, nullptr, 0, out, 4, &returned,
                               nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(DeviceIoControl(INVALID_HANDLE_VALUE, k_get_version, nullptr, 0, out, 4, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  register_device(L"Dorad", std::make_shared<scripted_device>());
  DWORD error = 0;
  HANDLE h = open(L"Dorad", error);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(DeviceIoControl(h, k_get_version, nullptr, 0, out, 4, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(DeviceIoControl(h, k_get_version, nullptr, 0, nullptr, 4, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOACCESS);
  CloseHandle(h);
  EXPECT_FALSE(DeviceIoControl(h, k_get_version, nullptr, 0, out, 4, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Devices, NulReadsNothingAndSwallowsWrites) {
  DWORD error = 0;
  auto obj = open_device(L"NUL", 0xC0000000, 0, error);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->kind(), plx::platform::detail::object_kind::device);
  auto stream = std::dynamic_pointer_cast<plx::platform::detail::stream_object>(obj);
  ASSERT_NE(stream, nullptr);
  char buffer[16];
  DWORD n = 99;
  EXPECT_EQ(stream->read(buffer, sizeof buffer, n), ERROR_SUCCESS);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(stream->write("hello", 5, n), ERROR_SUCCESS);
  EXPECT_EQ(n, 5u);

  // A registered device that does not stream refuses reads.
  register_device(L"Dorad", std::make_shared<scripted_device>());
  auto other = std::dynamic_pointer_cast<plx::platform::detail::stream_object>(open_device(L"Dorad", 0, 0, error));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->read(buffer, sizeof buffer, n), ERROR_INVALID_FUNCTION);
}

}  // namespace
