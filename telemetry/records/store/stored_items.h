// The byte layout of a stored record file: a 28-byte magic, a 32-bit version (1 an envelope, 2 an item list,
// 3 an item list protected by DPAPI for the current user) and the content; an item list is a count followed
// by (format, flags, time in seconds, payload) per item, all little-endian.
//
// Threading: pure functions, any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/serialization/binary/blob_streams.h"

namespace plx::tolbin_client {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t k_stored_file_version = 3;
constexpr std::size_t k_stored_magic_size = 28;

struct StoredItem {
  std::uint32_t format = 0;
  std::uint32_t flags = 0;
  std::int64_t time_seconds = 0;
  Bytes payload;
};

void Serialize(serialization::out_stream_ifc& out, const StoredItem& item);
void Deserialize(serialization::in_stream_ifc& in, StoredItem& item);

Bytes WriteItemList(const std::vector<StoredItem>& items);
// plx::exceptions::error for a count or payload length beyond the stream; missing bytes throw as the stream does.
std::vector<StoredItem> ReadItemList(serialization::in_stream_ifc& in);

// The file as written: magic, version 3 and the protected bytes.
Bytes MakeStoredFileImage(const Bytes& protected_content);
// "tolbindata" and 18 zero bytes.
const std::uint8_t* StoredFileMagic();

// DPAPI of the current user with the store's fixed entropy and no user interface; empty on failure.
Bytes ProtectStoredContent(const Bytes& plain);
Bytes UnprotectStoredContent(const Bytes& protected_content);

// What LoadStoredItem reads of a file: the magic compared, the version, and by version the rest of the file
// (1 and 3) or the item list (2); nothing more for another version.
struct StoredFile {
  bool magic_matches = false;
  std::uint32_t version = 0;
  Bytes content;
  std::vector<StoredItem> items;
};
StoredFile ReadStoredFile(serialization::in_stream_ifc& in);

}  // namespace plx::tolbin_client
