// What the download wrapper needs of the engine's progress hub and of the setup GUI, declared here because
// both live in higher subsystems: the hub shows a description and the byte progress of channel 1 and keeps
// the cancel flag; its string source (the GUI connector, which may be absent) gives the setup strings and the
// texts of result codes. The engine's progress callback and the GUI wizard implement them.
//
// Threading: the hub is called from the downloading thread and locks inside itself; the string source is
// read-only for the wrapper.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace plx::downloader {

class IDownloadStrings {
 public:
  virtual ~IDownloadStrings() = default;
  // The setup string of `id` in the setup language (falling back to English); false when it has no text.
  virtual bool GetString(std::uint32_t id, std::wstring& text) = 0;
  // The text of a result code: 0xA001 → 10045, 0xA002 → 10046, 0xA004 → 10078, 0xA105 → 10034, 0xA106 and
  // 0xA107 → 10043, 0xA108 → 10044, 0xA109 → 10036, 0xA10A → 10112, any other → 10042.
  virtual bool GetErrorString(std::uint32_t code, std::wstring& text) = 0;
};

class IDownloadProgress {
 public:
  virtual ~IDownloadProgress() = default;
  // The GUI connector, or null while there is none.
  virtual IDownloadStrings* Strings() = 0;
  // Shows the text (null: the empty text); each operation answers the cancel flag.
  virtual bool SetDescription(const wchar_t* text) = 0;
  virtual bool SetRange1(std::uint64_t total) = 0;
  virtual bool SetPosition1(std::uint64_t position) = 0;
  // The cancel flag, set first when the hub's cancel event is signalled; never cleared by the wrapper.
  virtual bool IsCancelled() = 0;
  // The hub's cancel event (null when it has none): pauses of the wrapper end when it is signalled.
  virtual HANDLE CancelEvent() = 0;
};

}  // namespace plx::downloader
