#include "telemetry/records/store/stored_items.h"

#include <cstring>
#include <stdexcept>

#include "framework/serialization/binary/binary_encodings.h"
#include "platform/windows.h"

namespace plx::tolbin_client {

namespace {

constexpr std::uint8_t k_magic[k_stored_magic_size] = {'t', 'o', 'l', 'b', 'i', 'n', 'd', 'a', 't', 'a'};

// The store's DPAPI entropy: the same for every writer and reader of the files.
constexpr std::uint8_t k_entropy[22] = {0x3a, 0x91, 0x5e, 0x07, 0xc4, 0x28, 0xb6, 0x6d, 0x12, 0xf0, 0x8b,
                                        0x49, 0xe5, 0x73, 0x1c, 0xaa, 0x56, 0x0d, 0x9f, 0x34, 0x62, 0xc8};

Bytes run_dpapi(const Bytes& input, bool protect) {
  DATA_BLOB in{static_cast<DWORD>(input.size()), const_cast<BYTE*>(input.data())};
  DATA_BLOB entropy{sizeof k_entropy, const_cast<BYTE*>(k_entropy)};
  DATA_BLOB out{};
  const BOOL done = protect
                        ? CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
                        : CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
  if (!done) return {};
  Bytes result(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return result;
}

Bytes rest_of(serialization::in_stream_ifc& in) {
  // A stream that cannot tell its position bounds nothing.
  if (in.Remaining() > in.Size()) throw std::runtime_error("plx::tolbin_client::ReadStoredFile: unknown size");
  Bytes rest(in.Remaining());
  in.Read(rest.data(), rest.size());
  return rest;
}

}  // namespace

void Serialize(serialization::out_stream_ifc& out, const StoredItem& item) {
  serialization::Serialize(out, item.format);
  serialization::Serialize(out, item.flags);
  serialization::Serialize(out, item.time_seconds);
  serialization::SerializeSeqContainer(out, item.payload);
}

void Deserialize(serialization::in_stream_ifc& in, StoredItem& item) {
  serialization::Deserialize(in, item.format);
  serialization::Deserialize(in, item.flags);
  serialization::Deserialize(in, item.time_seconds);
  serialization::DeserializeSeqContainer(in, item.payload);
}

Bytes WriteItemList(const std::vector<StoredItem>& items) {
  serialization::out_blob_stream out;
  serialization::SerializeSeqContainer(out, items);
  return out.TakeBlob();
}

std::vector<StoredItem> ReadItemList(serialization::in_stream_ifc& in) {
  std::vector<StoredItem> items;
  serialization::DeserializeSeqContainer(in, items);
  return items;
}

const std::uint8_t* StoredFileMagic() { return k_magic; }

Bytes MakeStoredFileImage(const Bytes& protected_content) {
  serialization::out_blob_stream out;
  out.Write(k_magic, sizeof k_magic);
  serialization::Serialize(out, k_stored_file_version);
  if (!protected_content.empty()) out.Write(protected_content.data(), protected_content.size());
  return out.TakeBlob();
}

Bytes ProtectStoredContent(const Bytes& plain) { return run_dpapi(plain, true); }
Bytes UnprotectStoredContent(const Bytes& protected_content) { return run_dpapi(protected_content, false); }

StoredFile ReadStoredFile(serialization::in_stream_ifc& in) {
  StoredFile file;
  std::uint8_t magic[k_stored_magic_size];
  in.Read(magic, sizeof magic);
  serialization::Deserialize(in, file.version);
  file.magic_matches = std::memcmp(magic, k_magic, sizeof magic) == 0;
  if (file.version == 1 || file.version == 3) {
    file.content = rest_of(in);
  } else if (file.version == 2) {
    file.items = ReadItemList(in);
  }
  return file;
}

}  // namespace plx::tolbin_client
