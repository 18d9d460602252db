// The progress listener: an object that the progress hub tells of every new title, description, percentage
// and display switch (the engine's process object, the progress pages of the setup GUI), and the engine's view
// of the setup GUI host: its string source, message boxes, consent prompts and progress page.
//
// Threading: the hub calls listeners under its own lock, from whichever thread reports; a listener only
// stores what it receives and never waits for a thread that reports progress. The GUI connector's operations
// are called on the engine thread and on the GUI thread.
#pragma once

#include <cstdint>
#include <string>

namespace plx::mervik {

class ProgressCallback;

class ProgressInterface {
 public:
  virtual ~ProgressInterface() = default;
  virtual void SetTitle(ProgressCallback* callback, const wchar_t* text) = 0;
  virtual void SetDescription(ProgressCallback* callback, const wchar_t* text) = 0;
  // Percentages 0 to 100 of the sub-step channel (1) and the main channel (0).
  virtual void SetProgress(ProgressCallback* callback, std::int32_t percent1, std::int32_t percent0) = 0;
  virtual void ShowProgress(ProgressCallback* callback, bool show) = 0;
  virtual void SetIndeterminate(ProgressCallback* callback, bool indeterminate, std::int32_t value) = 0;
  virtual void EnableCancel(ProgressCallback* callback, bool enable) = 0;
  // A per-step notification, without sender.
  virtual void Notify(std::int32_t value) = 0;
};

// The setup GUI host as the engine holds it. The slot order is part of the interface. Answers are the GUI's
// answer codes (0 none, 1 cancel, 4 yes, 5 no, 6 OK and any other button, 7 retry, 8 ignore, 9 continue,
// 10 abort).
class IPmGuiConnector {
 public:
  // The setup string `id` in the setup data's language (falling back to 1033); true when it has one.
  virtual bool GetString(std::uint32_t id, std::wstring& text) = 0;
  // The setup text of a result code.
  virtual bool GetErrorString(std::uint32_t code, std::wstring& text) = 0;
  virtual ~IPmGuiConnector() = default;
  // String `id` into `buffer` of *size characters in `language` (0: the setup data's), else in 1033; without
  // a buffer *size becomes the needed size.
  virtual bool LoadString(std::uint32_t id, wchar_t* buffer, std::uint32_t* size, std::uint16_t language) = 0;
  virtual std::int32_t MessageBoxById(std::uint32_t text_id, std::uint32_t caption_id, std::uint32_t style,
                                      std::uint32_t reserved, std::uint32_t second_text_id) = 0;
  // `second_text` may be null.
  virtual std::int32_t MessageBox(const wchar_t* text, const wchar_t* caption, std::uint32_t style,
                                  std::uint32_t reserved, const wchar_t* second_text) = 0;
  // Caption id 0: the product's display name.
  virtual std::int32_t ConsentById(std::uint32_t text_id, std::uint32_t caption_id, std::uint32_t countdown) = 0;
  virtual std::int32_t Consent(const wchar_t* text, const wchar_t* caption, std::uint32_t countdown) = 0;
  // True: go on.
  virtual bool ConfirmUninstall() = 0;
  virtual bool ConfirmProtectedAreaEntry() = 0;
  virtual void ShowProgressPage(bool uninstall) = 0;
};

}  // namespace plx::mervik
