// Fuzz target: the settings interface's reply readers over arbitrary bytes (the first byte picks the reader and
// the buffer's count, the rest is the reply after its result). A read either raises, leaving the outputs as
// they were, or fills them; a text for the buffer never passes its count.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/rpc/rpc.h"
#include "settings/product/service/settings_rpc_replies.h"

namespace replies = plx::projects::settings_av::rpc::replies;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t pick = data[0];
  plx::platform::rpc::wire_reader in(data + 1, size - 1);
  std::int32_t status = -7;
  const unsigned long raised = plx::platform::rpc_try_except([&] {
    switch (pick % 6) {
      case 0: {
        plx::platform::rpc::context_wire handle;
        replies::ReadContext(in, handle);
        break;
      }
      case 1: {
        std::int32_t value = 0;
        replies::ReadInt32(in, &value, &status);
        break;
      }
      case 2: {
        std::int64_t value = 0;
        replies::ReadInt64(in, &value, &status);
        break;
      }
      case 3: {
        const std::int32_t count = pick / 6 % 16;
        wchar_t buffer[17 + 4];
        std::wmemset(buffer, L'#', 21);
        replies::ReadTextIntoBuffer(in, buffer, count, &status);
        if (std::wcslen(buffer) > static_cast<std::size_t>(count)) std::abort();
        for (int i = count + 1; i < 21; ++i) {
          if (buffer[i] != L'#') std::abort();
        }
        break;
      }
      case 4: {
        wchar_t* text = nullptr;
        replies::ReadText(in, &text, &status);
        std::free(text);
        break;
      }
      default:
        replies::ReadStatus(in, &status);
    }
  });
  if (raised && status != -7) std::abort();  // a failed read wrote an output
  return 0;
}
