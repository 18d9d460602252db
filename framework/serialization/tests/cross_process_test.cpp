#include <gtest/gtest.h>

#include <string>

#include "base/lifetime/exit_actions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::serialization;

class CrossProcess : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Dorad Test/peer.exe"), "typed_value_peer");
  }
  void TearDown() override {
    plx::lifetime::impl::at_exit_actions::run_actions_down_to(201007);
    machine_test::TearDown();
  }

  // Sends `frame` to the peer and returns its exit code; `answer` gets the frame it wrote.
  static DWORD exchange(const blob& frame, blob& answer) {
    write(L"C:\\Temp\\in.bin", frame);
    std::wstring line = L"\"C:\\Program Files\\Dorad Test\\peer.exe\" C:\\Temp\\in.bin C:\\Temp\\out.bin";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    answer = read(L"C:\\Temp\\out.bin");
    return code;
  }
  static void write(const wchar_t* path, const blob& bytes) {
    CreateDirectoryW(L"C:\\Temp", nullptr);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(file);
  }
  static blob read(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    blob bytes(4096);
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
  }
  static blob frame_of(IDataHolder& holder) {
    const std::uint8_t* bytes = nullptr;
    const std::size_t count = holder.GetData().GetSerializedData(&bytes);
    out_blob_stream out;
    Serialize(out, unknown_data{holder.GetData().GetTypeName(), blob(bytes, bytes + count)});
    return out.TakeBlob();
  }
  static unknown_data unframe(const blob& bytes) {
    in_blob_ref_stream in(bytes);
    unknown_data frame;
    Deserialize(in, frame);
    return frame;
  }
};

TEST_F(CrossProcess, TypedValuesGoThereAndBack) {
  const auto module = BinSerialization();
  const auto text = module->CreateData("wstring");
  DataAs<wstring_data_t>(*text)->SetValue(L"caf\u00e9 \U0001F600");
  blob answer;
  ASSERT_EQ(exchange(frame_of(*text), answer), 0u);
  const unknown_data reply = unframe(answer);
  EXPECT_EQ(reply.type_name, "wstring");
  const auto received = module->CreateData(reply.type_name);
  received->GetData().SetSerializedData(reply.data.data(), reply.data.size());
  EXPECT_EQ(DataAs<wstring_data_t>(*received)->Value(), L"caf\u00e9 \U0001F600!");

  const auto number = module->CreateData("int32");
  DataAs<IntegerData<int>>(*number)->SetValue(-21);
  ASSERT_EQ(exchange(frame_of(*number), answer), 0u);
  EXPECT_EQ(answer, (blob{0x05, 0, 0, 0, 'i', 'n', 't', '3', '2', 0x04, 0, 0, 0, 0xD6, 0xFF, 0xFF, 0xFF}));
}

TEST_F(CrossProcess, TheReceiverRefusesWhatItCannotMake) {
  blob answer;
  EXPECT_EQ(exchange({0x04, 0, 0, 0, 'n', 'o', 'n', 'e', 0, 0, 0, 0}, answer), 2u);
  EXPECT_EQ(exchange({0xFF, 0, 0, 0, 'x'}, answer), 3u);
}

}  // namespace
