// A second process of the machine that receives a typed value in its frame and answers with another:
//   typed_value_peer IN OUT
// reads the frame in IN, creates the value's holder by its type name, and writes to OUT the frame of the
// answer: an "int32" doubled, a "wstring" with "!" appended. Exit code 0; 2 for a type it cannot make, 3 for
// a frame it cannot read.
#include <exception>
#include <vector>

#include "framework/serialization/binary/bin_serialization_module.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"

namespace {

using namespace plx::serialization;

blob read_file(const wchar_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  blob bytes;
  std::uint8_t chunk[512];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.insert(bytes.end(), chunk, chunk + read);
  CloseHandle(file);
  return bytes;
}

void write_file(const wchar_t* path, const blob& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 1;
  const blob input = read_file(argv[1]);
  in_blob_ref_stream in(input);
  unknown_data frame;
  try {
    Deserialize(in, frame);
  } catch (const std::exception&) {
    return 3;
  }

  const std::shared_ptr<IDataHolder> holder = BinSerialization()->CreateData(frame.type_name);
  if (!holder) return 2;
  holder->GetData().SetSerializedData(frame.data.data(), frame.data.size());
  if (auto* number = DataAs<IntegerData<int>>(*holder)) {
    number->SetValue(number->Value() * 2);
  } else if (auto* text = DataAs<wstring_data_t>(*holder)) {
    text->SetValue(text->Value() + L"!");
  } else {
    return 2;
  }
  const std::uint8_t* bytes = nullptr;
  const std::size_t count = holder->GetData().GetSerializedData(&bytes);
  out_blob_stream out;
  Serialize(out, unknown_data{holder->GetData().GetTypeName(), blob(bytes, bytes + count)});
  write_file(argv[2], out.TakeBlob());
  return 0;
}
