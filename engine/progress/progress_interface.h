// The progress listener: an object that the progress hub tells of every new title, description, percentage
// and display switch (the engine's process object, the progress pages of the setup GUI), and the source of
// texts for string ids that the GUI host attaches to the hub.
//
// Threading: the hub calls listeners under its own lock, from whichever thread reports; a listener only
// stores what it receives and never waits for a thread that reports progress.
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
  virtual void Finished(std::int32_t value) = 0;
};

// Turns a string id into its text; true when it has one.
class IPmGuiConnector {
 public:
  virtual ~IPmGuiConnector() = default;
  virtual bool GetString(std::uint32_t id, std::wstring& text) = 0;
};

}  // namespace plx::mervik
